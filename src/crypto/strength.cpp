/*
 * Scores a password by adding points for length and variety, taking points off for repeats,
 * neighbours of one class and well-known sequences, and clamping the sum to 0..100. One pass over
 * the UTF-16 units gathers the counts, a lowered copy is searched for sequences, and the sum is
 * formed at the end. The colour functions then sort a score into five bands with shared thresholds
 * of 20, 40, 60 and 80.
 */
#include "crypto/strength.h"

#include <cmath>
#include <vector>

namespace qg {

namespace {

enum CharClass { Capital, Small, Digit, Symbol };

CharClass classOf(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return Capital;
    if (c >= u'a' && c <= u'z')
        return Small;
    if (c >= u'0' && c <= u'9')
        return Digit;
    // Everything outside ASCII letters and digits lands here, so an accented letter is a symbol
    // and a surrogate pair counts as two.
    return Symbol;
}

// Counts the fixed three-character runs of source found, forwards or backwards, in text.
// Runs on every row the list paints, so nothing is allocated here.
int countRuns(const QString &text, const char *source, qsizetype sourceLen)
{
    int found = 0;
    for (qsizetype s = 0; s + 3 <= sourceLen; ++s) {
        // A run is counted once however often it occurs, but overlapping runs count separately:
        // "abcd" holds abc and bcd, which makes 2.
        const char reversed[3] = {source[s + 2], source[s + 1], source[s]};
        if (text.contains(QLatin1String(source + s, 3)) || text.contains(QLatin1String(reversed, 3)))
            ++found;
    }
    return found;
}

} // namespace

int getPasswordStrength(const QString &password)
{
    const qsizetype len = password.size();
    const char16_t *pw = reinterpret_cast<const char16_t *>(password.constData());

    int count[4] = {};
    int consecutive[4] = {};
    // Must start below -1: at i = 0 the test compares with -1, and a match would count the first
    // character as following one of its class.
    qsizetype lastPos[4] = {-2, -2, -2, -2};
    int middle = 0;
    int repeated = 0;
    // The repeat deduction is carried in extended precision and rounded up after every twin, so
    // long passwords with many repeats are rated the same way on every build.
    long double repeatIncrement = 0.0L;

    for (qsizetype i = 0; i < len; ++i) {
        const char16_t c = pw[i];
        const CharClass cls = classOf(c);
        // Only digits and symbols with a character on both sides earn the middle bonus.
        if ((cls == Digit || cls == Symbol) && i > 0 && i < len - 1)
            ++middle;
        if (lastPos[cls] == i - 1)
            ++consecutive[cls];
        lastPos[cls] = i;
        ++count[cls];

        bool twin = false;
        for (qsizetype j = 0; j < len; ++j) {
            if (j != i && pw[j] == c) {
                twin = true;
                // Closer twins cost more, since each adds the length divided by the distance.
                // Comparing every pair makes the cost grow with the square of the length.
                repeatIncrement += static_cast<long double>(len) / static_cast<long double>(j > i ? j - i : i - j);
            }
        }
        if (twin) {
            ++repeated;
            // The running total is divided again at each repeated character, so the order of steps
            // affects the result. For "aab" it goes 3, halved and rounded up to 2, then 2 + 3 = 5
            // divided by 1. When every character has a twin, unique reaches 0 and the division is
            // left out.
            const qsizetype unique = len - repeated;
            repeatIncrement = unique ? std::ceil(repeatIncrement / static_cast<long double>(unique))
                                     : std::ceil(repeatIncrement);
        }
    }

    // Only A to Z are lowered, enough for "ABC" to match the alphabet.
    QString lowered = password;
    for (QChar &ch : lowered) {
        if (ch.unicode() >= u'A' && ch.unicode() <= u'Z')
            ch = QChar(ch.unicode() + (u'a' - u'A'));
    }
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz";
    static const char kDigits[] = "0123456789";
    static const char kSymbols[] = ")!@#$%^&*()";
    const int runs = countRuns(lowered, kAlphabet, sizeof kAlphabet - 1) + countRuns(lowered, kDigits, sizeof kDigits - 1)
                     + countRuns(lowered, kSymbols, sizeof kSymbols - 1);

    const int letters = count[Capital] + count[Small];
    const long long lettersOnly = (letters > 0 && count[Digit] == 0 && count[Symbol] == 0) ? len : 0;
    const long long numbersOnly = (letters == 0 && count[Symbol] == 0 && count[Digit] > 0) ? len : 0;
    const int requirements = (len >= 8 ? 1 : 0) + (count[Capital] > 0) + (count[Small] > 0) + (count[Digit] > 0)
                             + (count[Symbol] > 0);

    // "abc123" gets 24 for length, 6 for small letters, 12 for digits and 4 for two middle digits,
    // then loses 8 for neighbours and 6 for two runs: 32.
    long long score = 4LL * len;
    if (count[Capital] > 0 && count[Capital] < len)
        score += 2LL * (len - count[Capital]);
    if (count[Small] > 0 && count[Small] < len)
        score += 2LL * (len - count[Small]);
    if (count[Digit] > 0 && count[Digit] < len)
        score += 4LL * count[Digit];
    score += 6LL * count[Symbol];
    score += 2LL * middle;
    if (requirements >= 4)
        score += 2LL * requirements;
    score -= lettersOnly;
    score -= numbersOnly;
    score -= static_cast<long long>(std::trunc(repeatIncrement));
    // Neighbouring symbols are counted above but cost nothing here.
    score -= 2LL * (consecutive[Capital] + consecutive[Small] + consecutive[Digit]);
    score -= 3LL * runs;

    if (score > 100)
        return 100;
    if (score < 0)
        return 0;
    return static_cast<int>(score);
}

int userPasswordScore(const QString &username, const QString &password)
{
    // A password equal to the user name is the first thing an attacker tries.
    if (password == username)
        return 1;
    return getPasswordStrength(password);
}

StrengthMeter strengthMeter(int score)
{
    // Tested from the top down, so a threshold belongs to the higher band: 80 lights five bars, 79
    // four.
    if (score >= 80)
        return {5, 0x4CC01E};
    if (score >= 60)
        return {4, 0x9AD981};
    if (score >= 40)
        return {3, 0xF7DC4A};
    if (score >= 20)
        return {2, 0xF3AE3D};
    return {1, 0xE25D35};
}

// The limits must stay equal to those in strengthMeter, or the cell and the meter would show
// different bands for one score.
uint32_t passwordBandColor(int score, bool dark)
{
    if (score >= 80)
        return dark ? 0x4DBE20 : 0x90E96D;
    if (score >= 60)
        return dark ? 0x9AE27E : 0xD7F1CD;
    if (score >= 40)
        return dark ? 0xEACE4A : 0xFBEC97;
    if (score >= 20)
        return dark ? 0xF5B653 : 0xFADCAE;
    return dark ? 0xEC5E2C : 0xF2B39E;
}

} // namespace qg
