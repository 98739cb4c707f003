/*
 * Checks the bcrypt code by hashing the same password, salt and cost twice, once here and once
 * through libxcrypt's crypt_r, and comparing the two texts. Salts travel both ways: raw ones are
 * encoded into a setting string for crypt_r, and settings written as text are decoded to raw bytes
 * for our side. Rules that crypt_r cannot judge, such as folding, key bytes and error texts, are
 * compared with literal values. Cost 4, the lowest accepted, keeps nearly all of the hashing
 * quick.
 */
#include "crypto/bcrypt.h"

#include <QRandomGenerator>
#include <QtTest>
#include <crypt.h>

using namespace qg;

namespace {

// libxcrypt's answer for key under the given setting ("$2a$04$" + 22 salt characters).
QByteArray cryptR(const QByteArray &key, const QByteArray &setting)
{
    // crypt_r needs its work area zeroed before the first use, which the braces do. The key is
    // read as a C string, so it ends at its first zero byte.
    crypt_data data{};
    const char *out = crypt_r(key.constData(), setting.constData(), &data);
    // The returned text lies inside data, so it is copied before data goes out of scope. A null
    // result becomes an empty array, which cannot match a 60-character hash.
    return out ? QByteArray(out) : QByteArray();
}

// Builds what crypt_r reads as version, cost and salt. The cost must have two digits: "2a" with
// cost 4 starts "$2a$04$", and the 16 salt bytes follow as 22 characters.
QByteArray setting(const char *version, int cost, const QByteArray &salt)
{
    return QByteArray("$") + version + '$' + QByteArray::number(cost).rightJustified(2, '0') + '$'
           + BCrypt::encodeBase64(salt);
}

// Inverse of bcrypt's base-64, so published salts can be fed to our raw entry point.
QByteArray decodeBase64(const QByteArray &text)
{
    // The position of a character is its 6-bit value, so the order matters: '.' is 0, '/' is 1,
    // 'A' is 2.
    static const QByteArray alphabet("./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QByteArray out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        // Characters enter from the right and whole bytes leave from the top. For "CC" each C is
        // 4, so acc is 4 * 64 + 4 = 260 with 12 bits held; 260 >> 4 gives the byte 0x10 and 4 bits
        // stay for the next round. Old bits shifted out of acc have already been written. The text
        // must keep to the alphabet, as indexOf gives -1 for anything else.
        acc = (acc << 6) | uint32_t(alphabet.indexOf(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xff);
        }
    }
    // Bits short of a byte are dropped: 22 characters carry 132 bits, of which 128 make the 16
    // salt bytes.
    return out;
}

const QByteArray kSalt = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

} // namespace

class TestBCrypt : public QObject {
    Q_OBJECT
private slots:
    void matchesLibxcrypt_data();
    void matchesLibxcrypt();
    void publishedVectors_data();
    void publishedVectors();
    void fullWidthFoldsToPlain();
    void keyPreparation_data();
    void keyPreparation();
    void makeHtpasswdHash_freshSaltAndVerifies();
    void errors_data();
    void errors();
    void batch_matchesLibxcrypt();
};

void TestBCrypt::matchesLibxcrypt_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << QStringLiteral("correct horse battery staple");
    // With its terminating zero this password fills the 72 bytes exactly; the next row has no room
    // left for the zero.
    QTest::newRow("71 bytes keeps its zero") << QString(71, QLatin1Char('a'));
    QTest::newRow("72 bytes") << QString(72, QLatin1Char('b'));
    QTest::newRow("100 bytes, only 72 count") << QString(100, QLatin1Char('c'));
    QTest::newRow("latin-1 letters") << QStringLiteral(u"p\u00e4ssw\u00f6rd\u00df");
    QTest::newRow("cyrillic") << QStringLiteral(u"\u043f\u0430\u0440\u043e\u043b\u044c");
    QTest::newRow("outside the BMP") << QStringLiteral(u"key\U0001F511lock");
    // 70 ASCII bytes and a two-byte letter: the letter is cut after its first byte, no zero.
    QTest::newRow("multibyte letter across 72") << QString(70, QLatin1Char('d')) + QStringLiteral(u"\u00e9\u00e9");
}

// Our hash text equals libxcrypt's for the UTF-8 bytes of the password under the same salt.
void TestBCrypt::matchesLibxcrypt()
{
    QFETCH(QString, password);
    // libxcrypt gets the whole UTF-8 text while our side cuts and terminates the key itself, so
    // this compares the key preparation along with the hash. Rows must avoid characters that our
    // side folds, since libxcrypt would hash them unfolded.
    const BCryptResult ours = BCrypt::hashPassword(password, kSalt, 4);
    QVERIFY2(ours.ok(), qPrintable(ours.error));
    QCOMPARE(ours.hash.size(), kBCryptHashTextSize);
    QCOMPARE(ours.hash.toLatin1(), cryptR(password.toUtf8(), setting("2a", 4, kSalt)));
}

// Rows carry no expected hash; publishedVectors() asks libxcrypt for it. The last salt character
// holds two salt bits, and its low four must be clear for the salt to read the same once encoded
// again: '.' is 0, 'O' is 16 and 'u' is 48.
void TestBCrypt::publishedVectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("setting");
    QTest::newRow("U*U") << QByteArray("U*U") << QByteArray("$2a$05$CCCCCCCCCCCCCCCCCCCCC.");
    QTest::newRow("U*U*") << QByteArray("U*U*") << QByteArray("$2a$05$CCCCCCCCCCCCCCCCCCCCC.");
    QTest::newRow("U*U*U") << QByteArray("U*U*U") << QByteArray("$2a$05$XXXXXXXXXXXXXXXXXXXXXO");
    QTest::newRow("long, past 72 ignored")
        << QByteArray("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789chars after 72 are ignored")
        << QByteArray("$2a$05$abcdefghijklmnopqrstuu");
    QTest::newRow("empty") << QByteArray("") << QByteArray("$2a$05$CCCCCCCCCCCCCCCCCCCCC.");
    QTest::newRow("8-bit bytes") << QByteArray("\xa3") << QByteArray("$2a$05$/OK.fbVrR/bpIqNJ5ianF.");
    // Three 0xff-led bytes fool the old sign-extension guard of "$2a$"; "$2b$" is the plain algorithm.
    QTest::newRow("ff ff a3") << QByteArray("\xff\xff\xa3") << QByteArray("$2b$05$/OK.fbVrR/bpIqNJ5ianF.");
    QTest::newRow("cost 4") << QByteArray("U*U") << QByteArray("$2a$04$CCCCCCCCCCCCCCCCCCCCC.");
}

void TestBCrypt::publishedVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, setting);
    // In "$2a$05$CCC..." the cost digits stand at offset 4 and the salt starts at offset 7.
    const int cost = setting.mid(4, 2).toInt();
    const QByteArray salt = decodeBase64(setting.mid(7, 22));
    QCOMPARE(salt.size(), kBCryptSaltSize);
    // The byte entry point is needed because keys such as 0xa3 are not valid UTF-8. It also takes
    // the key longer than 72 bytes, which hashRaw would refuse.
    const BCryptResult ours = BCrypt::hashPasswordBytes(key, salt, cost);
    QVERIFY2(ours.ok(), qPrintable(ours.error));
    const QByteArray theirs = cryptR(key, setting);
    QCOMPARE(theirs.size(), kBCryptHashTextSize);
    // Compare past the version: "$2b$" and our "$2a$" name the same algorithm.
    QCOMPARE(ours.hash.toLatin1().mid(3), theirs.mid(3));
}

void TestBCrypt::fullWidthFoldsToPlain()
{
    const QString fullWidth = QStringLiteral(u"\uFF21\uFF42\uFF43\uFF11"); // "Abc1" in full-width forms
    // Compared with our own hash of the plain text, not with libxcrypt, which does no folding.
    const BCryptResult folded = BCrypt::hashPassword(fullWidth, kSalt, 4);
    QCOMPARE(folded.hash, BCrypt::hashPassword(QStringLiteral("Abc1"), kSalt, 4).hash);
    // A character outside the compatibility zone is left alone (U+2460 is "1" under NFKC).
    QCOMPARE(BCrypt::passwordStringPrep(QStringLiteral(u"\u2460")), QByteArray("\xe2\x91\xa0", 4));
    // Half-width katakana inside the zone folds to the standard one.
    QCOMPARE(BCrypt::passwordStringPrep(QStringLiteral(u"\uFF71")), QByteArray("\xe3\x82\xa2", 4));
}

void TestBCrypt::keyPreparation_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("empty: no terminating zero") << QString() << QByteArray();
    // Length 3 takes in the literal's own closing zero, the one that the preparation appends.
    QTest::newRow("ascii plus zero") << QStringLiteral("ab") << QByteArray("ab", 3);
    QTest::newRow("71 bytes plus zero") << QString(71, QLatin1Char('x')) << QByteArray(71, 'x') + QByteArray(1, '\0');
    QTest::newRow("72 bytes, zero cut") << QString(72, QLatin1Char('x')) << QByteArray(72, 'x');
    QTest::newRow("200 bytes, first 72") << QString(200, QLatin1Char('x')) << QByteArray(72, 'x');
    // A surrogate without its partner has no UTF-8 form, so the replacement character's three
    // bytes stand in for it, then the zero.
    QTest::newRow("lone surrogate as U+FFFD") << QString(QChar(0xD800)) << QByteArray("\xef\xbf\xbd", 4);
}

void TestBCrypt::keyPreparation()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, key);
    QCOMPARE(BCrypt::passwordStringPrep(password), key);
}

void TestBCrypt::makeHtpasswdHash_freshSaltAndVerifies()
{
    const QString password = QStringLiteral(u"s\u00e9same");
    const BCryptResult a = makeHtpasswdHash(password);
    const BCryptResult b = makeHtpasswdHash(password);
    QVERIFY(a.ok() && b.ok());
    QVERIFY(a.hash.startsWith(QStringLiteral("$2a$04$")));
    QCOMPARE(a.hash.size(), 60);
    QVERIFY(a.hash != b.hash);
    // A finished hash also serves as a setting: crypt_r takes version, cost and salt from its
    // first 29 characters. The right password therefore gives back the whole text, and the random
    // salt need not be known.
    for (const QString &h : {a.hash, b.hash})
        QCOMPARE(cryptR(password.toUtf8(), h.toLatin1()), h.toLatin1());
    QVERIFY(makeHtpasswdHash(password, 6).hash.startsWith(QStringLiteral("$2a$06$")));
}

// Each failing row breaks one limit, so the order of the checks inside hashRaw is not pinned down.
// An empty error means success.
void TestBCrypt::errors_data()
{
    QTest::addColumn<int>("keySize");
    QTest::addColumn<int>("saltSize");
    QTest::addColumn<int>("cost");
    QTest::addColumn<QString>("error");
    QTest::newRow("cost 3") << 5 << 16 << 3 << QStringLiteral("BCrypt cost factor must be between 4..31 (3)");
    QTest::newRow("cost 32") << 5 << 16 << 32 << QStringLiteral("BCrypt cost factor must be between 4..31 (32)");
    QTest::newRow("key 73") << 73 << 16 << 4 << QStringLiteral("Key must be between 0 and 72 bytes long (73)");
    QTest::newRow("salt 15") << 5 << 15 << 4 << QStringLiteral("Salt must be 16 bytes");
    QTest::newRow("key 72, salt 16: fine") << 72 << 16 << 4 << QString();
}

void TestBCrypt::errors()
{
    QFETCH(int, keySize);
    QFETCH(int, saltSize);
    QFETCH(int, cost);
    QFETCH(QString, error);
    std::array<uint8_t, kBCryptRawSize> raw{};
    QCOMPARE(BCrypt::hashRaw(QByteArray(keySize, 'k'), QByteArray(saltSize, 's'), cost, raw), error);
    // Only the salt limit is tried again through the text entry point; a long password is cut to
    // 72 bytes there and cannot break the key limit.
    if (saltSize != 16)
        QVERIFY(!BCrypt::hashPassword(QStringLiteral("x"), QByteArray(saltSize, 's'), 4).ok());
}

// A batch is hashed in lockstep groups; every hash of it must still be exactly libxcrypt's,
// whatever the group it falls in (full ones and the short last one), for random keys and salts.
void TestBCrypt::batch_matchesLibxcrypt()
{
    // A fixed seed gives the same keys and salts on each run, so a failure can be repeated.
    QRandomGenerator rng(2024);
    // An odd count cannot be split into full groups of any even width, so a short group has to
    // occur.
    for (const int count : {1, 2, 3, 5, 9}) {
        std::vector<QString> passwords;
        std::vector<QByteArray> salts;
        for (int i = 0; i < count; ++i) {
            QString pw;
            const int len = int(rng.bounded(80));
            // Every seventh character, from the fourth on, comes from U+00A0 to U+079F and takes
            // two UTF-8 bytes; the rest are printable ASCII. At the longest, 79 characters with 11
            // wide ones make 90 bytes, so some keys can pass the 72-byte cut.
            for (int k = 0; k < len; ++k)
                pw += QChar(char16_t(k % 7 == 3 ? 0xA0 + rng.bounded(0x700) : 0x21 + rng.bounded(0x5E)));
            passwords.push_back(pw);
            QByteArray salt(kBCryptSaltSize, Qt::Uninitialized);
            // The salt is filled as four 32-bit words, which covers all 16 uninitialized bytes.
            rng.fillRange(reinterpret_cast<quint32 *>(salt.data()), kBCryptSaltSize / 4);
            salts.push_back(salt);
        }
        // Pointers are taken once passwords has stopped growing; a later push_back could move the
        // strings and leave them dangling.
        std::vector<const QString *> refs;
        for (const QString &pw : passwords)
            refs.push_back(&pw);
        const std::vector<BCryptResult> got = BCrypt::hashPasswords(refs, salts, 4);
        QCOMPARE(int(got.size()), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(got[size_t(i)].hash.toLatin1(), cryptR(passwords[size_t(i)].toUtf8(), setting("2a", 4, salts[size_t(i)])));
    }
    // A bad salt anywhere gives that hash its error, as one alone would.
    const QString pw = QStringLiteral("x");
    const QString *one[] = {&pw, &pw};
    const QByteArray badSalts[] = {kSalt, QByteArray(15, 's')};
    const std::vector<BCryptResult> bad = BCrypt::hashPasswords(one, badSalts, 4);
    QVERIFY(bad[0].ok());
    QCOMPARE(bad[1].error, QStringLiteral("Salt must be 16 bytes"));
}

QTEST_GUILESS_MAIN(TestBCrypt)
#include "tst_bcrypt.moc"
