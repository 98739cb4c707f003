#pragma once
// The keyed substitution that keeps stored passwords from being read off the project file by
// eye. Not encryption: the key is built into the program and is part of the file format.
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
QString Scramble(QStringView Text, QStringView Key, int MinPad, int MaxPad);
// The clear text, "" for a form without key characters, or U+0001 on any failure.
QString Unscramble(QStringView Text, QStringView Key);
// Count characters drawn from Source without replacement, in the order drawn.
QString PickRandomChars(QStringView Source, int Count);

// The largest scrambled text a 255-byte field holds.
inline constexpr int ScrambleFieldLimit = 255;
// Clear texts up to this length fit the field (with padding shrunk to the minimum).
inline constexpr int MaxStorablePasswordLength = (ScrambleFieldLimit - 1) / 2;

// True when a password can be kept in a project file: every character U+00FF or below and
// at most MaxStorablePasswordLength characters.
bool IsStorablePassword(QStringView password);
// Scramble(password, ScrambleKey, 0, 5), with the padding lowered for long passwords so that
// even the longest possible result fits the field. Nothing when the password is not storable.
std::optional<QString> ScramblePasswordField(QStringView password);

} // namespace qg
