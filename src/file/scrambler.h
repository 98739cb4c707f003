#pragma once
// The keyed substitution that keeps stored passwords from being read off the project file by
// eye. Not encryption: the key is built into the program and is part of the file format.
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace qg {

// 64 characters: digits, capitals, small letters, '.' and '_'. Membership test and filler pool.
extern const QString ScrambleAlphabet;
// The one key of the project file format: 16 distinct members of ScrambleAlphabet. Changing it
// makes every existing project file's passwords unreadable.
extern const QString ScrambleKey;

// The one-character text Unscramble returns for every failure.
inline constexpr char16_t ScrambleFailure = 0x0001;

// Scrambled form of Text: 1 + Random(padding) filler characters, then two key characters per
// clear character (low half-byte first), each followed by filler. Empty when the key is
// unusable or when Text holds a character above U+00FF (two half-bytes cannot carry it).
QString scramble(QStringView text, QStringView key, int minPad, int maxPad);
// The clear text, "" for a form without key characters, or U+0001 on any failure.
QString unscramble(QStringView text, QStringView key);
// Unscramble(Text, ScrambleKey) of a field's stored 8-bit text, without decoding it first (the
// key's characters are ASCII, so no other byte can be a digit).
QString unscrambleField(QByteArrayView stored);
// Count characters drawn from Source without replacement, in the order drawn.
QString pickRandomChars(QStringView source, int Count);

// The largest scrambled text a 255-byte field holds.
inline constexpr int ScrambleFieldLimit = 255;
// Clear texts up to this length fit the field (with padding shrunk to the minimum).
inline constexpr int MaxStorablePasswordLength = (ScrambleFieldLimit - 1) / 2;

// True when a password can be kept in a project file: every character U+00FF or below and
// at most MaxStorablePasswordLength characters.
bool isStorablePassword(QStringView password);
// Scramble(password, ScrambleKey, 0, 5), with the padding lowered for long passwords so that
// even the longest possible result fits the field. Nothing when the password is not storable.
std::optional<QString> scramblePasswordField(QStringView password);

} // namespace qg
