// AES-protected project archives: their layout, other tools reading ours and ours reading
// theirs, and the refusal of wrong passwords and damaged data.
#include "file/projectfile.h"
#include "file/projectformat.h"
#include "file/zipaes.h"
#include "file/zipcontainer.h"
#include "fixtures.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <openssl/evp.h>

using namespace qg;
using namespace qgtest;

namespace {

uint16_t at16(const QByteArray &b, qsizetype pos) { return qFromLittleEndian<uint16_t>(b.constData() + pos); }
uint32_t at32(const QByteArray &b, qsizetype pos) { return qFromLittleEndian<uint32_t>(b.constData() + pos); }

// Local header, name and the 11-byte AES extra field come before the entry data.
constexpr qsizetype kDataStart = 30 + 12 + 11;
constexpr qsizetype kSalt = 16;

QByteArray sampleData()
{
    QByteArray d = qgtest::projectHeader();
    for (int i = 0; i < 120; ++i)
        d += qgtest::le32(i) + QByteArray(200, char(i % 5)) + QByteArray("user") + QByteArray::number(i);
    return d;
}

QByteArray aesArchive(const QByteArray &data, const QString &password)
{
    return EncryptedZipFile(password, FileProtection::Aes256).writeArchive(data, QDateTime::currentDateTime());
}

} // namespace

class TestZipAes : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    const QByteArray data = sampleData();

private slots:
    void aesArchiveLayout()
    {
        const QByteArray a = aesArchive(data, QStringLiteral("pw"));
        const QByteArray extra = QByteArray::fromHex("0199" "0700" "0200" "4145" "03" "0800");
        QCOMPARE(at16(a, 4), uint16_t(51));
        QCOMPARE(at16(a, 6), uint16_t(0x0801));
        QCOMPARE(at16(a, 8), uint16_t(99));
        QCOMPARE(at32(a, 14), 0u); // AE-2: no CRC-32 of the clear content
        QCOMPARE(at32(a, 22), uint32_t(data.size()));
        QCOMPARE(at16(a, 28), uint16_t(11));
        QCOMPARE(a.mid(42, 11), extra);
        // Salt, verifier and code around exactly the deflate data of an unprotected save.
        const uint32_t csize = at32(a, 18);
        QCOMPARE(csize, at32(EncryptedZipFile().writeArchive(data, QDateTime()), 18) + 16 + 2 + 10);

        const qsizetype cd = kDataStart + csize;
        QCOMPARE(at32(a, cd), 0x02014b50u);
        QCOMPARE(at16(a, cd + 4), uint16_t(51));
        QCOMPARE(a.mid(cd + 6, 26), a.mid(4, 26));
        QCOMPARE(a.mid(cd + 46 + 12, 11), extra);

        EncryptedZipFile zip(QStringLiteral("pw"));
        QVERIFY(zip.open(a));
        QCOMPARE(zip.getFileInfo(0).protection(), FileProtection::Aes256);
        QCOMPARE(zip.extract(0).data, data);
        QVERIFY(zip.open(EncryptedZipFile(QStringLiteral("pw")).writeArchive(data, QDateTime())));
        QCOMPARE(zip.getFileInfo(0).protection(), FileProtection::Legacy);
        QVERIFY(zip.open(EncryptedZipFile().writeArchive(data, QDateTime())));
        QCOMPARE(zip.getFileInfo(0).protection(), FileProtection::None);
        // A fresh salt each time: the same content and password never give the same bytes.
        QVERIFY(aesArchive(data, QStringLiteral("pw")).mid(kDataStart) != a.mid(kDataStart));
    }

    void independentReadersExtractOurAes_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("ascii") << QStringLiteral("Correct Horse 9");
        QTest::newRow("non-ASCII, as UTF-8") << QStringLiteral("p\u00e4ss \u20ac \u4e2d");
    }
    void independentReadersExtractOurAes()
    {
        QFETCH(QString, password);
        const QString zip = tmp.filePath(QStringLiteral("ours.qgf"));
        QVERIFY(writeFile(zip, aesArchive(data, password)));
        const Run py = run(QStringLiteral("python3"), {QFINDTESTDATA("zipaes_reader.py"), zip,
                                                       QString::fromLatin1(password.toUtf8().toHex())});
        QCOMPARE(py.code, 0);
        QVERIFY(py.out == data);
        const Run wrong = run(QStringLiteral("python3"), {QFINDTESTDATA("zipaes_reader.py"), zip,
                                                          QString::fromLatin1(QByteArray("wrong").toHex())});
        QVERIFY(wrong.code == 2 || wrong.code == 3);

        if (password.toUtf8() != password.toLatin1())
            return; // 7z takes its -p through the locale, which a test cannot count on
        const Run sz = run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-so"), QStringLiteral("-p") + password,
                                                  zip, QStringLiteral("UserFile.ctl")});
        QCOMPARE(sz.code, 0);
        QVERIFY(sz.out == data);
    }

    void weReadSevenZipAes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("AES-256") << QStringLiteral("-mem=AES256");
        QTest::newRow("AES-128") << QStringLiteral("-mem=AES128");
    }
    // 7z's archive of our inner stream opens as a project, with the protection it has.
    void weReadSevenZipAes()
    {
        QFETCH(QString, mode);
        Document doc;
        qgtest::fillSampleDocument(doc);
        const InnerStreamWrite inner = writeInnerStream(doc);
        QVERIFY(inner.ok());
        const QByteArray data = inner.data;
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("UserFile.ctl")), data));
        const Run made = run(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-tzip"), mode,
                                                    QStringLiteral("-pSeven Pass"), QStringLiteral("out.zip"),
                                                    QStringLiteral("UserFile.ctl")},
                             dir.path());
        QCOMPARE(made.code, 0);
        const QByteArray archive = readFile(dir.filePath(QStringLiteral("out.zip")));
        EncryptedZipFile zip(QStringLiteral("Seven Pass"));
        QVERIFY(zip.open(archive));
        QCOMPARE(zip.getFileInfo(0).method, uint16_t(99));
        const ZipExtract x = zip.extract(0);
        QCOMPARE(x.error, ZipError::None);
        QVERIFY(x.data == data);
        const ZipError wrong = openAndExtract(archive, QStringLiteral("seven pass")).error;
        QVERIFY(wrong == ZipError::ZipInvalidPassword || wrong == ZipError::ZipAuthenticationFailed);

        Document back;
        const LoadResult loaded = loadProjectData(
            archive, QStringLiteral("out.zip"), [](const PasswordRequest &) { return QStringLiteral("Seven Pass"); },
            back);
        QCOMPARE(loaded.status, LoadStatus::Ok);
        QCOMPARE(loaded.protection, FileProtection::Aes256);
        QString why;
        QVERIFY2(qgtest::sameDocument(doc, back, &why), qPrintable(why));
    }

    // The two-byte verifier turns away most wrong passwords; one that passes it by chance
    // (made here by writing its verifier into the file) still meets the authentication code.
    void wrongPasswordNeverAccepted()
    {
        const QByteArray a = aesArchive(data, QStringLiteral("Secret"));
        for (const QString &wrong : {QStringLiteral("secret"), QStringLiteral("Secret "), QStringLiteral("S")})
            QCOMPARE(openAndExtract(a, wrong).error, ZipError::ZipInvalidPassword);
        QCOMPARE(openAndExtract(a, QString()).error, ZipError::ZipNoPassword);

        unsigned char derived[66];
        const QByteArray wrong("secret");
        QVERIFY(PKCS5_PBKDF2_HMAC(wrong.constData(), int(wrong.size()),
                                  reinterpret_cast<const unsigned char *>(a.constData() + kDataStart), kSalt, 1000,
                                  EVP_sha1(), sizeof derived, derived));
        QByteArray lucky = a;
        lucky[kDataStart + kSalt] = char(derived[64]);
        lucky[kDataStart + kSalt + 1] = char(derived[65]);
        const ZipExtract x = openAndExtract(lucky, QStringLiteral("secret"));
        QCOMPARE(x.error, ZipError::ZipAuthenticationFailed);
        QVERIFY(x.data.isEmpty());
    }

    // Every byte of the entry data matters: a flip in the encrypted data or the code fails the
    // code; a flip in the salt or verifier cannot be told from a wrong password.
    void everyFlippedByteIsRefused()
    {
        const QByteArray small = data.left(700);
        const QByteArray a = aesArchive(small, QStringLiteral("pw"));
        const qsizetype csize = at32(a, 18);
        for (qsizetype i = 0; i < csize; ++i) {
            QByteArray bad = a;
            bad[kDataStart + i] = char(bad[kDataStart + i] ^ (1 << (i % 8)));
            const ZipExtract x = openAndExtract(bad, QStringLiteral("pw"));
            if (i < kSalt + 2)
                QVERIFY2(x.error == ZipError::ZipInvalidPassword || x.error == ZipError::ZipAuthenticationFailed,
                         qPrintable(QString::number(i)));
            else
                QVERIFY2(x.error == ZipError::ZipAuthenticationFailed, qPrintable(QString::number(i)));
        }
        QCOMPARE(zipErrorText(ZipError::ZipAuthenticationFailed),
                 QStringLiteral("The file is damaged: its content does not match its authentication code."));
        // An unknown key strength in the extra field: the entry is not read at all.
        QByteArray strength = a;
        strength[42 + 8] = char(7);
        strength[kDataStart + csize + 46 + 12 + 8] = char(7);
        QCOMPARE(openAndExtract(strength, QStringLiteral("pw")).error, ZipError::ZipReadError);
    }
};

QTEST_GUILESS_MAIN(TestZipAes)
#include "tst_zipaes.moc"
