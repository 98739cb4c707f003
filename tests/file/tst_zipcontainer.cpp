/*
 * Tests reading and writing of ZIP archives with one entry, UserFile.ctl, plain or encrypted with
 * a password. Content goes in through EncryptedZipFile::writeArchive in one call, or through
 * ZipArchiveWriter by write, or by lend and commit, closed with finish; it comes back through
 * openAndExtract and must equal what went in. python3, unzip and 7z read the archives too, so a
 * mistake shared by writer and reader would show, and zip makes some for the reader. Large entries
 * are deflated in segments joined into one stream. Damaged archives and wrong passwords must end
 * in an error.
 */
#include "file/cp1252.h"
#include "file/crc32.h"
#include "file/deflatesegments.h"
#include "file/zipcontainer.h"
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <libdeflate.h>
#include <zlib.h>

using namespace qg;
using namespace qgtest;

namespace {

// Reads a little-endian field at any alignment; the caller keeps pos and the bytes after it inside
// the array.
uint16_t at16(const QByteArray &b, qsizetype pos) { return qFromLittleEndian<uint16_t>(b.constData() + pos); }
uint32_t at32(const QByteArray &b, qsizetype pos) { return qFromLittleEndian<uint32_t>(b.constData() + pos); }

// Something the size and shape of an inner stream: a header and many mostly empty fields.
QByteArray sampleData()
{
    QByteArray d = qgtest::projectHeader();
    for (int i = 0; i < 200; ++i)
        d += qgtest::le32(i) + QByteArray(250, char(i % 7)) + QByteArray("user") + QByteArray::number(i);
    return d;
}

constexpr qsizetype kSegment = deflatesegments::SegmentSize;

// An inner-stream-like content of the given size, varied enough that it is not one repeat.
QByteArray segmentedContent(qsizetype size)
{
    // The last record may overshoot the size, by less than the 512 bytes reserved, and truncate
    // cuts it off. The bytes depend on the size alone, so a test can build the same content again.
    QByteArray d;
    d.reserve(size + 512);
    for (int i = 0; d.size() < size; ++i)
        d += qgtest::le32(i) + QByteArray(200 + i % 50, char(i % 7)) + "user" + QByteArray::number(i * 7919);
    d.truncate(size);
    return d;
}

// Feeds the writer 4000 bytes at a time without announcing the size; the last piece is what
// remains, so 10000 bytes arrive as 4000, 4000 and 2000.
QByteArray writeInPieces(const QByteArray &content, const QString &password)
{
    ZipArchiveWriter writer(password, QDateTime::currentDateTime());
    for (qsizetype at = 0; at < content.size(); at += 4000)
        writer.write(content.constData() + at, std::min<qsizetype>(4000, content.size() - at));
    return writer.finish();
}

} // namespace

// Qt Test runs the private slots in order; one whose name ends in _data fills a table first, and
// its namesake then runs once for each row. The temporary directory is shared, so tests that write
// into it use file names of their own.
class TestZipContainer : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    const QByteArray data = sampleData();

private slots:
    // The folding sum must agree with zlib's table method at every length and alignment,
    // including the tails shorter than a fold and sums continued across calls.
    void crc32MatchesZlib()
    {
        QByteArray data(5000, Qt::Uninitialized);
        for (qsizetype i = 0; i < data.size(); ++i)
            data[i] = char((i * 131 + i / 7) ^ 0x5A);
        // The Bytef pointer and the uInt casts match zlib's crc32 exactly, which keeps the
        // unqualified calls apart from qg::crc32. The local data hides the member of that name.
        const auto *bytes = reinterpret_cast<const Bytef *>(data.constData());
        for (size_t offset : {0, 1, 7, 15})
            for (size_t n = 0; n <= 700; ++n)
                QCOMPARE(qg::crc32(0, bytes + offset, n), uint32_t(crc32(0, bytes + offset, uInt(n))));
        for (size_t n : {size_t(1000), size_t(4096), size_t(4999)}) {
            const uint32_t whole = uint32_t(crc32(0, bytes, uInt(n)));
            QCOMPARE(qg::crc32(0, bytes, n), whole);
            // The sum of the first part is the start value of the second. For 1000 bytes the cuts
            // leave tails of 999, 937, 936, 900 and 17 bytes.
            for (size_t cut : {size_t(1), size_t(63), size_t(64), size_t(100), n - 17})
                QCOMPARE(qg::crc32(qg::crc32(0, bytes, cut), bytes + cut, n - cut), whole);
        }
        QCOMPARE(qg::crc32(0, "123456789", 9), 0xCBF43926u);
    }
    void archiveLayout_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QString();
        QTest::newRow("encrypted") << QStringLiteral("pw");
    }
    void archiveLayout()
    {
        QFETCH(QString, password);
        const bool enc = !password.isEmpty();
        const QDateTime when(QDate(2024, 3, 9), QTime(13, 45, 58));
        const QByteArray a = EncryptedZipFile(password).writeArchive(data, when);

        QCOMPARE(at32(a, 0), 0x04034b50u);
        QCOMPARE(at16(a, 4), uint16_t(20));
        // Bit 11 marks the name as UTF-8 and bit 0 the entry as encrypted.
        QCOMPARE(at16(a, 6), uint16_t(enc ? 0x0801 : 0x0800));
        QCOMPARE(at16(a, 8), uint16_t(8));
        // DOS times count seconds in twos: 13:45:58 becomes 13, 45 and 29, packed as 0x6DBD. The
        // date counts years from 1980, so 2024 is 44 and the word is 0x5869.
        QCOMPARE(at16(a, 10), uint16_t((13 << 11) | (45 << 5) | 29));
        QCOMPARE(at16(a, 12), uint16_t(((2024 - 1980) << 9) | (3 << 5) | 9));
        const uint32_t csize = at32(a, 18);
        QCOMPARE(at32(a, 22), uint32_t(data.size()));
        QCOMPARE(at16(a, 26), uint16_t(12));
        QCOMPARE(at16(a, 28), uint16_t(0));
        QCOMPARE(a.mid(30, 12), QByteArray("UserFile.ctl"));

        // The local header takes 30 bytes and the name 12, with no extra field; the directory
        // follows the entry data directly. Its one record is 46 + 12 = 58 bytes, and the closing
        // record 22.
        const qsizetype cd = 42 + csize;
        QCOMPARE(at32(a, cd), 0x02014b50u);
        QCOMPARE(at16(a, cd + 4), uint16_t(20)); // made by MS-DOS, 2.0
        QCOMPARE(a.mid(cd + 6, 26), a.mid(4, 26)); // same fields as the local header
        QCOMPARE(at16(a, cd + 32), uint16_t(0));   // comment
        QCOMPARE(at32(a, cd + 38), 0x20u);         // archive attribute
        QCOMPARE(at32(a, cd + 42), 0u);
        const qsizetype end = cd + 46 + 12;
        QCOMPARE(at32(a, end), 0x06054b50u);
        QCOMPARE(at16(a, end + 10), uint16_t(1));
        QCOMPARE(at32(a, end + 12), 58u);
        QCOMPARE(at32(a, end + 16), uint32_t(cd));
        QCOMPARE(a.size(), end + 22);

        // No password is given here: opening and listing work without one, even for the encrypted
        // row.
        EncryptedZipFile zip;
        QVERIFY(EncryptedZipFile::isValid(a));
        QVERIFY(zip.open(a));
        QCOMPARE(zip.getFileInfo(0).compressedSize, csize);
        // The encrypted entry is exactly the plain deflate data plus the 12-byte header.
        if (enc)
            QCOMPARE(csize, at32(EncryptedZipFile().writeArchive(data, when), 18) + 12);
    }

    // Data arriving in many pieces across the writer's buffer growth comes back whole.
    void writerGathersManyPieces()
    {
        QByteArray all;
        ZipArchiveWriter writer(QStringLiteral("pieces"), QDateTime::currentDateTime());
        for (int i = 0; i < 12000; ++i) {
            // The unsigned product wraps and is written in hex, then repeated 1 to 197 times, so
            // piece lengths vary from one byte to at most 1576.
            const QByteArray piece = QByteArray::number(i * 2654435761u, 16).repeated(1 + i % 197);
            writer.write(piece.constData(), piece.size());
            all += piece;
        }
        // Guards the test itself: with less content the writer's buffer might not have to grow.
        QVERIFY(all.size() > 5 * 1024 * 1024);
        const ZipExtract x = openAndExtract(writer.finish(), QStringLiteral("pieces"));
        QCOMPARE(x.error, ZipError::None);
        QVERIFY(x.data == all);
    }

    // Data that hardly compresses does not fit the writer's first guess of the deflated size and
    // is compressed again with room enough; a wrong size announcement changes nothing either.
    void writerFitsAnyData_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qsizetype>("announced");
        QByteArray noise(3 * 1024 * 1024, Qt::Uninitialized);
        // A xorshift generator with a fixed seed gives the same noise on each run. The seed must
        // not be zero, since shifts and XORs of zero stay zero.
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (char &c : noise) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            c = char(x);
        }
        QTest::newRow("noise") << noise << noise.size();
        QTest::newRow("noise, announced short") << noise << qsizetype(1000);
        QTest::newRow("text, announced long") << data << data.size() * 4;
    }
    void writerFitsAnyData()
    {
        QFETCH(QByteArray, content);
        QFETCH(qsizetype, announced);
        ZipArchiveWriter writer(QString(), QDateTime::currentDateTime());
        // Only a hint, given before the first write: 1000 for 3 MiB of noise must neither cut the
        // data nor make the writer fail.
        writer.expect(announced);
        writer.write(content.constData(), content.size());
        const QByteArray archive = writer.finish();
        QVERIFY(!archive.isEmpty());
        const ZipExtract x = openAndExtract(archive, QString());
        QCOMPARE(x.error, ZipError::None);
        QVERIFY(x.data == content);
    }

    void pythonZipfileReadsOurArchives_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QString();
        QTest::newRow("ascii password") << QStringLiteral("Correct Horse");
        QTest::newRow("Windows-1252 password") << QStringLiteral("p\u00e4ss \u20ac");
    }
    void pythonZipfileReadsOurArchives()
    {
        QFETCH(QString, password);
        const QString zip = tmp.filePath(QStringLiteral("py.qgf")), expected = tmp.filePath(QStringLiteral("py.bin"));
        // Python decrypts byte by byte in Python code: a small entry keeps this quick.
        const QByteArray small = data.left(6000);
        QVERIFY(writeFile(zip, EncryptedZipFile(password).writeArchive(small, QDateTime::currentDateTime())));
        QVERIFY(writeFile(expected, small));
        // A failed assertion or a bad CRC-32 ends the script with a nonzero exit code, which is
        // how the comparison reaches this test.
        const QString script = QStringLiteral(
            "import sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "assert z.namelist() == ['UserFile.ctl'], z.namelist()\n"
            "pwd = bytes.fromhex(sys.argv[3]) if sys.argv[3] else None\n"
            "assert z.read('UserFile.ctl', pwd=pwd) == open(sys.argv[2], 'rb').read()\n");
        // The password travels as hex of its Windows-1252 bytes, so the locale of the command line
        // cannot change it: the last row becomes 70e473732080, with the euro sign as 80. An empty
        // string makes the script pass None.
        const Run r = run(QStringLiteral("python3"), {QStringLiteral("-c"), script, zip, expected,
                                                      QString::fromLatin1(toCp1252(password).toHex())});
        QCOMPARE(r.code, 0);
    }

    void infoZipUnzipReadsOurArchives()
    {
        const QString zip = tmp.filePath(QStringLiteral("uz.qgf"));
        for (const QString &password : {QString(), QStringLiteral("s3cret-Pass")}) {
            QVERIFY(writeFile(zip, EncryptedZipFile(password).writeArchive(data, QDateTime::currentDateTime())));
            // -p sends the entry to standard output, where it can be compared, instead of
            // unpacking it to disk. -P is left out for the plain archive.
            QStringList args{QStringLiteral("-p")};
            if (!password.isEmpty())
                args << QStringLiteral("-P") << password;
            const Run r = run(QStringLiteral("unzip"), args << zip << QStringLiteral("UserFile.ctl"));
            QCOMPARE(r.code, 0);
            QCOMPARE(r.out, data);
        }
    }

    void sevenZipReadsOurArchives()
    {
        const QString zip = tmp.filePath(QStringLiteral("7z.qgf"));
        for (const QString &password : {QString(), QStringLiteral("s3cret-Pass")}) {
            QVERIFY(writeFile(zip, EncryptedZipFile(password).writeArchive(data, QDateTime::currentDateTime())));
            // 7-Zip tests the CRC-32 while it extracts; -p- says "no password" rather than asking.
            const QString pw = password.isEmpty() ? QStringLiteral("-p-") : QStringLiteral("-p") + password;
            const Run r = run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-so"), pw, zip,
                                                     QStringLiteral("UserFile.ctl")});
            QCOMPARE(r.code, 0);
            QCOMPARE(r.out, data);
        }
    }

    // A large entry is deflated in segments; the one deflate stream they make is read by us
    // (segment by segment) and by every other reader alike, whether the last segment is full,
    // a byte long or partly filled.
    void segmentedArchivesReadEverywhere_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<QString>("password");
        for (const qsizetype size : {2 * kSegment, 2 * kSegment + 1, 3 * kSegment + kSegment / 3})
            for (const QString &password : {QString(), QStringLiteral("s3cret-Pass")})
                QTest::addRow("%lld bytes%s", qlonglong(size), password.isEmpty() ? "" : ", password")
                    << size << password;
    }
    void segmentedArchivesReadEverywhere()
    {
        QFETCH(qsizetype, size);
        QFETCH(QString, password);
        const QByteArray content = segmentedContent(size);
        const QByteArray archive = writeInPieces(content, password);
        // The count is the number of segments less one: 1 for two full segments, 2 with one byte
        // more, and 3 for three and a third. An encrypted archive is skipped because its deflate
        // data is no longer in the clear.
        if (password.isEmpty()) // one marker between each two segments, found in clear data
            QCOMPARE(archive.count(QByteArrayView(deflatesegments::Marker, deflatesegments::MarkerSize)),
                     (size - 1) / kSegment);
        const ZipExtract ours = openAndExtract(archive, password);
        QCOMPARE(ours.error, ZipError::None);
        QVERIFY(ours.data == content);

        const QString zip = tmp.filePath(QStringLiteral("segments.qgf")), expected = tmp.filePath(QStringLiteral("segments.bin"));
        QVERIFY(writeFile(zip, archive));
        QVERIFY(writeFile(expected, content));
        QStringList unzipArgs{QStringLiteral("-p")};
        if (!password.isEmpty())
            unzipArgs << QStringLiteral("-P") << password;
        const Run unzip = run(QStringLiteral("unzip"), unzipArgs << zip << QStringLiteral("UserFile.ctl"));
        QCOMPARE(unzip.code, 0);
        QVERIFY(unzip.out == content);
        const Run sevenZip = run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-so"),
                                                         password.isEmpty() ? QStringLiteral("-p-") : QStringLiteral("-p") + password,
                                                         zip, QStringLiteral("UserFile.ctl")});
        QCOMPARE(sevenZip.code, 0);
        QVERIFY(sevenZip.out == content);
        const Run python = run(QStringLiteral("python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import sys, zipfile\n"
                                               "pwd = sys.argv[3].encode() or None\n"
                                               "assert zipfile.ZipFile(sys.argv[1]).read('UserFile.ctl', pwd=pwd) == open(sys.argv[2], 'rb').read()\n"),
                                zip, expected, password});
        QCOMPARE(python.code, 0);
    }

    // The writer holds only a few segments at a time, yet its archive is exactly one whose
    // entry is each segment deflated alone at level 6 and ended, however the data arrives:
    // in small pieces, in one piece, written in place, and with the last segment full or
    // partly filled.
    void segmentedEntryIsEachSegmentDeflatedAlone()
    {
        // One fixed time and no password leave nothing that differs between saves, so whole
        // archives can be compared byte for byte.
        const QDateTime when(QDate(2024, 5, 6), QTime(7, 8, 10));
        for (const qsizetype size : {2 * kSegment, 5 * kSegment + kSegment / 3}) {
            const QByteArray content = segmentedContent(size);
            QByteArray expected;
            libdeflate_compressor *c = libdeflate_alloc_compressor(6);
            for (qsizetype at = 0; at < size; at += kSegment) {
                const qsizetype n = std::min(kSegment, size - at);
                // With the bound as its size the buffer holds the result in any case; libdeflate
                // would return 0 if it did not fit, and the part would shrink to nothing.
                QByteArray part(qsizetype(libdeflate_deflate_compress_bound(c, size_t(n))), Qt::Uninitialized);
                part.resize(qsizetype(
                    libdeflate_deflate_compress(c, content.constData() + at, size_t(n), part.data(), size_t(part.size()))));
                // Each part but the last goes through endSegment, so that the next can follow in
                // the same deflate stream. The last part keeps the final block that closes the
                // stream.
                if (at + n < size)
                    QVERIFY(deflatesegments::endSegment(part));
                expected += part;
            }
            libdeflate_free_compressor(c);

            ZipArchiveWriter pieces(QString(), when);
            for (qsizetype at = 0; at < size; at += 4000)
                pieces.write(content.constData() + at, std::min<qsizetype>(4000, size - at));
            const QByteArray archive = pieces.finish();
            QVERIFY(archive == EncryptedZipFile().writeArchive(content, when));
            // Written in place into lent room, in pieces of odd sizes that meet segment ends.
            ZipArchiveWriter inPlace(QString(), when);
            for (qsizetype at = 0, i = 0; at < size; ++i) {
                qsizetype room = 0;
                // lend returns where to write and sets room to the space there; commit then says
                // how much was filled. One commit must not exceed the room lent before it.
                char *to = inPlace.lend(room);
                QVERIFY(room >= 4096);
                // The step is 300 plus a remainder of up to 4999: 300, 3219, 1138 and so on. It
                // can exceed the 4096 bytes sure to be lent, so room limits it, as does the
                // content left.
                const qsizetype n = std::min({room, size - at, 300 + i * 7919 % 5000});
                std::memcpy(to, content.constData() + at, size_t(n));
                inPlace.commit(n);
                at += n;
            }
            QVERIFY(inPlace.finish() == archive);
            const qsizetype dataStart = 30 + at16(archive, 26) + at16(archive, 28);
            QCOMPARE(qsizetype(at32(archive, 18)), expected.size());
            QVERIFY(archive.mid(dataStart, expected.size()) == expected);
        }
    }

    // Bytes that look like a segment's end inside stored (incompressible) data, or whole
    // segments made by another writer, are no segments: the reader inflates on with zlib.
    void falseSegmentMarkersAreReadThrough()
    {
        QByteArray noise(3 * kSegment, Qt::Uninitialized);
        uint64_t x = 0x2545F4914F6CDD1Dull;
        for (char &c : noise) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            c = char(x);
        }
        // From the second segment on, so that zlib takes over after a segment read whole.
        for (qsizetype at = kSegment + 1000; at + deflatesegments::MarkerSize < noise.size(); at += 300 * 1024)
            std::memcpy(noise.data() + at, deflatesegments::Marker, deflatesegments::MarkerSize);
        for (const QString &password : {QString(), QStringLiteral("pw")}) {
            const ZipExtract x = openAndExtract(writeInPieces(noise, password), password);
            QCOMPARE(x.error, ZipError::None);
            QVERIFY(x.data == noise);
        }
    }

    void weReadInfoZipArchives_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QString();
        QTest::newRow("zip -P") << QStringLiteral("Zip-Pass 42");
    }
    void weReadInfoZipArchives()
    {
        QFETCH(QString, password);
        // A fresh directory for each row: zip would add to an out.zip left from the row before
        // instead of starting a new one.
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("UserFile.ctl")), data));
        QStringList args{QStringLiteral("-q")};
        if (!password.isEmpty())
            args << QStringLiteral("-P") << password;
        QCOMPARE(run(QStringLiteral("zip"), args << QStringLiteral("out.zip") << QStringLiteral("UserFile.ctl"),
                     dir.path())
                     .code,
                 0);
        QFile f(dir.filePath(QStringLiteral("out.zip")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray archive = f.readAll();
        const ZipExtract x = openAndExtract(archive, password);
        QCOMPARE(x.error, ZipError::None);
        QCOMPARE(x.data, data);
        if (!password.isEmpty()) {
            // Info-ZIP streams the entry (flag bit 3): its check byte is the time's high byte.
            QVERIFY(EncryptedZipFile::isValid(archive));
            // Either error is right, as a wrong password that happens to match the check byte
            // fails later, in inflate or CRC-32.
            const ZipError wrongCase = openAndExtract(archive, QStringLiteral("zip-pass 42")).error;
            QVERIFY(wrongCase == ZipError::ZipInvalidPassword || wrongCase == ZipError::ZipReadError);
        }
    }

    void wrongPasswordsAreRefused()
    {
        // The check byte catches a wrong password in all but about one case in 256; the rest
        // must still fail (inflate or CRC-32), never hand out data.
        int caughtByCheckByte = 0;
        // Each round writes a new archive, whose random encryption header gives the three wrong
        // passwords a fresh chance.
        for (int i = 0; i < 16; ++i) {
            const QByteArray a = EncryptedZipFile(QStringLiteral("Secret")).writeArchive(data, QDateTime());
            for (const QString &wrong : {QStringLiteral("secret"), QStringLiteral("SECRET"), QStringLiteral("Secret ")}) {
                const ZipExtract x = openAndExtract(a, wrong);
                QVERIFY(!x.ok());
                QVERIFY(x.data.isEmpty());
                caughtByCheckByte += x.error == ZipError::ZipInvalidPassword;
            }
        }
        // Of 48 tries about 0.2 should slip past the check byte, so a floor of 40 leaves ample
        // room for chance while still failing if the byte were not checked.
        QVERIFY(caughtByCheckByte >= 40);
        QCOMPARE(zipErrorText(ZipError::ZipInvalidPassword), QStringLiteral("invalid password"));
    }

    void emptyPasswordForEncryptedEntry()
    {
        const QByteArray a = EncryptedZipFile(QStringLiteral("pw")).writeArchive(data, QDateTime());
        const ZipExtract x = openAndExtract(a, QString());
        QCOMPARE(x.error, ZipError::ZipNoPassword);
        QCOMPARE(zipErrorText(x.error), QStringLiteral("no password"));
    }

    void twoSavesDifferAndBothOpen()
    {
        const QDateTime when = QDateTime::currentDateTime();
        const QByteArray a = EncryptedZipFile(QStringLiteral("pw")).writeArchive(data, when);
        const QByteArray b = EncryptedZipFile(QStringLiteral("pw")).writeArchive(data, when);
        // Content, password and time are equal, so the difference comes from the random encryption
        // header.
        QVERIFY(a != b);
        QCOMPARE(openAndExtract(a, QStringLiteral("pw")).data, data);
        QCOMPARE(openAndExtract(b, QStringLiteral("pw")).data, data);
    }

    void damagedArchives_data()
    {
        QTest::addColumn<QByteArray>("archive");
        // Says whether isValid accepts the archive. It turns away a lost end record or a directory
        // out of range; damage inside the entry shows only when it is extracted.
        QTest::addColumn<bool>("valid");
        const QByteArray segmented = segmentedContent(3 * kSegment + 5000);
        for (const QByteArray &content : {data, segmented}) {
            const QByteArray good = EncryptedZipFile().writeArchive(content, QDateTime());
            // Steps back over the 22-byte end record and the 58-byte directory record of the only
            // entry.
            const qsizetype cd = good.size() - 22 - 58;
            const char *kind = content.size() > kSegment ? "segmented, " : "";
            QByteArray flipped = good;
            // The entry data starts at 42, so this is its nineteenth byte.
            flipped[60] = char(flipped[60] ^ 0x40);
            QByteArray flippedLate = good; // in the last segment
            flippedLate[cd - 200] = char(flippedLate[cd - 200] ^ 0x10);
            QByteArray crc = good;
            // Only the directory's copy of the CRC-32 is changed; the local header still has the
            // right one, so a reader that went by that alone would miss it.
            crc[cd + 16] = char(crc[cd + 16] ^ 1);
            QByteArray huge = good; // uncompressed size far beyond what the data can inflate to
            qToLittleEndian<uint32_t>(0xFFFFFFF0u, huge.data() + cd + 24);
            QByteArray small = good; // uncompressed size smaller than the data
            // For the segmented content the false size ends 100 bytes into the third segment, so
            // the first two still fit within it.
            qToLittleEndian<uint32_t>(uint32_t(content.size() > kSegment ? 2 * kSegment + 100 : 100), small.data() + cd + 24);
            QByteArray oneMore = good;
            // The data itself inflates without fault here, yet one byte less than declared comes
            // out.
            qToLittleEndian<uint32_t>(uint32_t(content.size() + 1), oneMore.data() + cd + 24);
            QByteArray offset = good;
            // Points the directory at a local header near 2 GiB, far past the end of the archive.
            qToLittleEndian<uint32_t>(0x7FFFFFF0u, offset.data() + cd + 42);
            QByteArray method = good;
            // 12 is bzip2, a real ZIP method that this reader refuses.
            qToLittleEndian<uint16_t>(12, method.data() + cd + 10);
            QByteArray cdOut = good;
            qToLittleEndian<uint32_t>(0xFFFFFF00u, cdOut.data() + good.size() - 22 + 16);

            QTest::addRow("%sflipped data bit", kind) << flipped << true;
            QTest::addRow("%sflipped data bit near the end", kind) << flippedLate << true;
            QTest::addRow("%swrong CRC", kind) << crc << true;
            QTest::addRow("%shuge declared size", kind) << huge << true;
            QTest::addRow("%ssmall declared size", kind) << small << true;
            QTest::addRow("%sdeclared size one byte over", kind) << oneMore << true;
            QTest::addRow("%slocal header out of range", kind) << offset << true;
            QTest::addRow("%sunknown method", kind) << method << true;
            QTest::addRow("%struncated", kind) << good.left(good.size() / 2) << false;
            QTest::addRow("%sdirectory out of range", kind) << cdOut << false;
        }
        QTest::newRow("not a zip") << QByteArray("plain text, no archive at all") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void damagedArchives()
    {
        QFETCH(QByteArray, archive);
        QFETCH(bool, valid);
        QCOMPARE(EncryptedZipFile::isValid(archive), valid);
        // Rows that isValid refuses stop here; the others must fail on extraction with the same
        // error and text, whatever the damage.
        if (valid) {
            const ZipExtract x = openAndExtract(archive, QString());
            QCOMPARE(x.error, ZipError::ZipReadError);
            QCOMPARE(zipErrorText(x.error), QStringLiteral("Error reading zip file"));
        }
    }
};

QTEST_GUILESS_MAIN(TestZipContainer)
#include "tst_zipcontainer.moc"
