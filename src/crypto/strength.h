#pragma once
// Rates a clear-text password 0..100 and maps the score to the five-bar meter.
#include <QString>
#include <cstdint>

namespace qg {

int getPasswordStrength(const QString &password);

// The score the user dialog and the list use: 1 when the password equals the user name exactly.
int userPasswordScore(const QString &username, const QString &password);

struct StrengthMeter {
    int bars;       // bars lit from the left, 1..5
    uint32_t color; // 0xRRGGBB of the lit bars
};
constexpr uint32_t kMeterIdleColor = 0xB9B9B9; // unlit bars, and every bar before any typing
StrengthMeter strengthMeter(int score);

// Background of a password cell in the list, by score band, for the light or the dark theme.
uint32_t passwordBandColor(int score, bool dark);

} // namespace qg
