#include "file/scrambler.h"
#include "crypto/random.h"

#include <QList>
#include <algorithm>

namespace qg {

const QString ScrambleAlphabet =
    QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._");
const QString ScrambleKey = QStringLiteral("q7Fm_R2xKd9TzwB4");

namespace {

// Uniform 0..n-1, and 0 for n <= 0.
int Random(int n) { return n > 0 ? int(RandomUniform(uint32_t(n))) : 0; }

bool KeyUsable(QStringView key)
{
    if (key.size() < 16)
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (!ScrambleAlphabet.contains(key[i]))
            return false;
        if (key.indexOf(key[i], i + 1) >= 0)
            return false;
    }
    return true;
}

// Longest result Scramble can give for n clear characters with padding 0..maxPad.
int WorstLength(int n, int maxPad)
{
    const int lead = std::max(maxPad, 1);
    const int between = std::max(maxPad - 1, 0);
    return lead + 2 * n * (1 + between);
}

} // namespace

QString PickRandomChars(QStringView Source, int Count)
{
    QString pool = Source.toString();
    QString result;
    result.reserve(std::max(Count, 0));
    for (int i = 0; i < Count && !pool.isEmpty(); ++i) {
        const int k = int(pool.size());
        const int j = k - Random(k); // 1..k
        result.append(pool[j - 1]);
        pool.remove(j - 1, 1);
    }
    return result;
}

QString Scramble(QStringView Text, QStringView Key, int MinPad, int MaxPad)
{
    if (MaxPad < MinPad)
        std::swap(MinPad, MaxPad);
    MinPad = std::max(MinPad, 0);
    MaxPad = std::min(MaxPad, 100);
    if (!KeyUsable(Key))
        return {};
    for (QChar c : Text)
        if (c.unicode() > 0xFF)
            return {};

    QString pool = ScrambleAlphabet;
    for (QChar c : Key) {
        const qsizetype at = pool.indexOf(c);
        if (at >= 0)
            pool.remove(at, 1);
    }

    // The working key rotated right r times holds at place j the key's character (j - r) mod L.
    const qsizetype L = Key.size();
    qsizetype r = 0;
    auto digit = [&](int place) {
        const QChar c = Key[((place - r) % L + L) % L];
        ++r;
        return c;
    };

    QString result = PickRandomChars(pool, MinPad + 1 + Random(MaxPad - MinPad));
    for (QChar ch : Text) {
        const int v = ch.unicode();
        result.append(digit(v & 0x0F));
        result.append(PickRandomChars(pool, MinPad + Random(MaxPad - MinPad)));
        result.append(digit(v >> 4));
        result.append(PickRandomChars(pool, MinPad + Random(MaxPad - MinPad)));
    }
    return result;
}

QString Unscramble(QStringView Text, QStringView Key)
{
    const QString failure(1, QChar(ScrambleFailure));
    if (!KeyUsable(Key))
        return failure;

    QList<int> places; // place of each kept character in the unrotated key
    places.reserve(Text.size());
    for (QChar c : Text) {
        const qsizetype at = Key.indexOf(c);
        if (at >= 0)
            places.append(int(at));
    }
    if (places.size() % 2)
        return failure;

    const qsizetype L = Key.size();
    QString result;
    result.reserve(places.size() / 2);
    for (qsizetype i = 0; i < places.size(); i += 2) {
        // After r rotations the key character at place p sits at place (p + r) mod L.
        const qsizetype lo = (places[i] + i) % L;
        const qsizetype hi = (places[i + 1] + i + 1) % L;
        result.append(QChar(char16_t(lo + 16 * hi)));
    }
    return result;
}

bool IsStorablePassword(QStringView password)
{
    if (password.size() > MaxStorablePasswordLength)
        return false;
    for (QChar c : password)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

std::optional<QString> ScramblePasswordField(QStringView password)
{
    if (!IsStorablePassword(password))
        return std::nullopt;
    int maxPad = 5;
    while (maxPad > 0 && WorstLength(int(password.size()), maxPad) > ScrambleFieldLimit)
        --maxPad;
    return Scramble(password, ScrambleKey, 0, maxPad);
}

} // namespace qg
