#pragma once
// How a project file's entry is protected by the file password.

namespace qg {

// The traditional cipher is kept because other copies of the program read only it; its keys can
// be recovered from a few known bytes, AES's cannot.
enum class FileProtection {
    None,
    Legacy, // traditional PKWARE encryption (ZipCrypto)
    Aes256, // WinZip AES-256 (AE-2), see zipaes.h
};

} // namespace qg
