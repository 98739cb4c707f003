#include "file/projectformat.h"
#include "file/scrambler.h"
#include "fixtures.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <functional>

using namespace qg;
using namespace qgtest;

namespace {

int32_t at32(const QByteArray &b, qsizetype pos) { return qFromLittleEndian<int32_t>(b.constData() + pos); }

QByteArray text256(const QByteArray &bytes)
{
    QByteArray f(256, '\0');
    f[0] = char(bytes.size());
    std::memcpy(f.data() + 1, bytes.constData(), size_t(bytes.size()));
    return f;
}

// Offset of field number n (1-based) in a record without FTP settings and empty comments.
qsizetype fieldOffset(int n)
{
    static const int sizes[] = {256, 256, 256, 256, 4, 4, 256, 256, 4, 4, 256, 4};
    qsizetype off = 0;
    for (int i = 0; i < n - 1; ++i)
        off += sizes[i];
    return off;
}

// Reads the stream held whole and, a second time, delivered in small uneven pieces as an
// archive entry delivers it; the two reads must agree in outcome and content.
InnerStreamRead readBothWays(const QByteArray &stream, Document &doc, bool *agree)
{
    const InnerStreamRead whole = readInnerStream(stream, doc);
    qsizetype at = 0;
    int step = 0;
    const StreamSource source = [&](char *buf, qsizetype n) {
        const qsizetype k = std::min({n, stream.size() - at, qsizetype(1 + (step++ * 37) % 500)});
        std::memcpy(buf, stream.constData() + at, size_t(k));
        at += k;
        return k;
    };
    Document streamed;
    const InnerStreamRead pieces = readInnerStream(source, stream.size(), streamed);
    *agree = whole.status == pieces.status && whole.error == pieces.error && sameDocument(doc, streamed);
    return whole;
}

// The stream with each scrambled password field checked against its clear text and then blanked:
// the filler is random, everything else of the stream is fixed by the document.
QByteArray withPasswordsBlanked(QByteArray stream, QStringList expected)
{
    auto blank = [&](qsizetype field) {
        if (expected.isEmpty() || unscrambleField(stream.mid(field + 1, uint8_t(stream[field]))) !=
                                      expected.takeFirst())
            return false;
        std::fill(stream.begin() + field, stream.begin() + field + 256, '\0');
        return true;
    };
    // Walks node chunks: a base chunk (19 fixed bytes, then child nodes), a user chunk, maybe a caption.
    std::function<bool(qsizetype)> node = [&](qsizetype at) {
        const qsizetype end = at + 8 + at32(stream, at + 4);
        for (qsizetype c = at + 8; c < end; c += 8 + at32(stream, c + 4)) {
            if (at32(stream, c) == 2) {
                for (qsizetype k = c + 8 + 19; k < c + 8 + at32(stream, c + 4); k += 8 + at32(stream, k + 4))
                    if (!node(k))
                        return false;
            } else if (at32(stream, c) == 4) {
                const qsizetype rec = c + 8, n = at32(stream, rec + 1544);
                if (!blank(rec + 256) || (at32(stream, rec + 1808 + n) == 1 && !blank(rec + 2328 + n)))
                    return false;
            }
        }
        return true;
    };
    for (qsizetype at = 256 + 12 + 4, s = 0; s < at32(stream, 256 + 12); ++s, at += 8 + at32(stream, at + 4))
        if (!node(at))
            return {};
    return expected.isEmpty() ? stream : QByteArray();
}

} // namespace

class TestProjectFormat : public QObject {
    Q_OBJECT

private slots:
    void emptyDocument()
    {
        Document doc;
        const InnerStreamWrite w = writeInnerStream(doc);
        QVERIFY(w.ok());
        QCOMPARE(w.data, projectHeader() + treeMagic() + le32(0));
        QCOMPARE(w.data.toHex(' ').mid(256 * 3, 12 * 3 - 1), QByteArray("45 20 56 00 54 00 03 00 20 00 46 20"));

        Document back;
        back.addSite(QStringLiteral("previous"));
        QVERIFY(readInnerStream(w.data, back).ok());
        QCOMPARE(back.siteCount(), 0);
    }

    void siteWithoutUsersLayout()
    {
        Document doc;
        doc.addSite(QStringLiteral("Site"));
        const QByteArray b = writeInnerStream(doc).data;
        const qsizetype node = 256 + 16;
        QCOMPARE(at32(b, node), 1);
        QCOMPARE(at32(b, node + 8), 2);          // base chunk
        QCOMPARE(at32(b, node + 12), 19);        // no child chunks
        QCOMPARE(at32(b, node + 16), 0);         // child count
        QCOMPARE(at32(b, node + 20), 25);        // row height
        QCOMPARE(at32(b, node + 24), 0x81);      // initialized | visible
        QCOMPARE(b.mid(node + 28, 7), QByteArray("\x32\0\0\0\0\0\0", 7));
        const qsizetype user = node + 16 + 19;
        QCOMPARE(at32(b, user), 4);
        QCOMPARE(at32(b, user + 4), NodeRecordBaseSize);
        const qsizetype caption = user + 8 + NodeRecordBaseSize;
        QCOMPARE(at32(b, caption), 3);
        QCOMPARE(at32(b, caption + 4), 8);
        QCOMPARE(b.mid(caption + 8), QByteArray("S\0i\0t\0e\0", 8));
        QCOMPARE(at32(b, node + 4), int32_t(b.size() - node - 8));
    }

    void nestedSizesArePatched()
    {
        Document doc;
        fillSampleDocument(doc);
        const QByteArray b = writeInnerStream(doc).data;
        const qsizetype site = 256 + 16;
        const int32_t siteSize = at32(b, site + 4);
        const int32_t baseSize = at32(b, site + 12);
        QCOMPARE(at32(b, site + 16), 2);                             // two users
        QCOMPARE(uint32_t(at32(b, site + 24)), 0xE1u); // + expanded, has children
        // The children fill the base chunk exactly: walk them by their own sizes.
        qsizetype child = site + 16 + 19;
        for (int i = 0; i < 2; ++i)
            child += 8 + at32(b, child + 4);
        QCOMPARE(child, site + 16 + baseSize);
        QCOMPARE(at32(b, child), 4);
        QCOMPARE(at32(b, child + 4), NodeRecordFtpSize + doc.site(0)->data.comments.toUtf8().size());
        QCOMPARE(at32(b, site + 8 + siteSize), 1);
    }

    void recordSizes_data()
    {
        QTest::addColumn<bool>("ftp");
        QTest::addColumn<QString>("comments");
        QTest::newRow("user") << false << QString();
        QTest::newRow("user, comments") << false << QStringLiteral("h\u00e9llo\r\n\u65e5");
        QTest::newRow("site with FTP") << true << QString();
        QTest::newRow("site with FTP, comments") << true << QStringLiteral("abc");
    }
    void recordSizes()
    {
        QFETCH(bool, ftp);
        QFETCH(QString, comments);
        Record u;
        u.ftpSettings = ftp;
        u.comments = comments;
        const std::optional<QByteArray> rec = encodeRecord(u);
        QVERIFY(rec);
        QCOMPARE(rec->size(), (ftp ? NodeRecordFtpSize : NodeRecordBaseSize) + comments.toUtf8().size());
    }

    void fieldEncodings()
    {
        Record u;
        u.username = QString(300, QLatin1Char('u'));
        u.name = QStringLiteral("Caf\u00e9 \u20ac \u0416 \U0001F600");
        u.expiresOn = 45291; // a whole day
        u.createdOn = 45291.75;
        u.comments = QStringLiteral("a\r\nb \u0416 \U0001F600");
        const QByteArray rec = *encodeRecord(u);
        QCOMPARE(rec.mid(0, 256), text256(QByteArray(255, 'u')));
        QCOMPARE(rec.mid(fieldOffset(3), 256), text256(QByteArray("Caf\xe9 \x80 ? ?")));
        QCOMPARE(rec.mid(fieldOffset(7), 256), text256("4676457561224904704")); // bits of 45291.0
        QCOMPARE(at32(rec, fieldOffset(9)), int32_t(u.comments.toUtf8().size()));

        Record back;
        QCOMPARE(decodeRecord(rec, back), std::optional<qsizetype>(rec.size()));
        QCOMPARE(back.username, QString(255, QLatin1Char('u')));
        QCOMPARE(back.name, QStringLiteral("Caf\u00e9 \u20ac ? ?"));
        QCOMPARE(back.comments, u.comments);
        QCOMPARE(back.expiresOn, u.expiresOn);
        QCOMPARE(back.createdOn, u.createdOn); // every bit of the fraction survives
    }

    // A date is stored as the decimal text of its 64 bits; text that is no 64-bit number reads
    // as zero. Every row must read exactly as QByteArrayView::toLongLong reads it.
    void datesReadAsTheirBits_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("number");
        QTest::newRow("a date") << QByteArray("4676417566489444352") << true;
        QTest::newRow("leading zeros") << QByteArray("0004676417566489444352") << true;
        QTest::newRow("largest finite") << QByteArray("9218868437227405311") << true;
        QTest::newRow("minus one") << QByteArray("-4616189618054758400") << true;
        QTest::newRow("lowest, minus zero") << QByteArray("-9223372036854775808") << true;
        QTest::newRow("minus zero written") << QByteArray("-0") << true;
        QTest::newRow("plus sign") << QByteArray("+4676417566489444352") << true;
        QTest::newRow("one past the highest") << QByteArray("9223372036854775808") << false;
        QTest::newRow("one past the lowest") << QByteArray("-9223372036854775809") << false;
        QTest::newRow("overflow") << QByteArray("99999999999999999999") << false;
        QTest::newRow("letters") << QByteArray("abc") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("minus alone") << QByteArray("-") << false;
        QTest::newRow("decimal point") << QByteArray("12.5") << false;
        QTest::newRow("digit then letter") << QByteArray("45000x") << false;
        // Digits are read eight at a time: every length, and a byte just outside the digits at
        // every place of a chunk.
        const QByteArray digits("1234567890987654321");
        for (qsizetype n = 1; n <= digits.size(); ++n)
            QTest::addRow("%lld digits", qlonglong(n)) << digits.left(n) << true;
        for (qsizetype at = 0; at < digits.size(); ++at)
            for (char bad : {'/', ':', ' ', char(0xB9)}) {
                QByteArray text = digits;
                text[at] = bad;
                // toLongLong lets white space round the number pass
                const bool edge = bad == ' ' && (at == 0 || at == digits.size() - 1);
                QTest::addRow("byte %02x at %lld", uint8_t(bad), qlonglong(at)) << text << edge;
            }
    }
    void datesReadAsTheirBits()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, number);
        bool ok = false;
        const qint64 reference = QByteArrayView(text).toLongLong(&ok, 10);
        QCOMPARE(ok, number);
        Record u;
        u.expiresOn = 45000;
        QByteArray rec = *encodeRecord(u);
        rec.replace(fieldOffset(7), 256, text256(text));
        Record back;
        QVERIFY(decodeRecord(rec, back));
        qint64 bits = 0;
        std::memcpy(&bits, &back.expiresOn, sizeof bits);
        QCOMPARE(bits, ok ? reference : 0);
    }

    void flagsReadOnlyOneAsTrue_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << 1 << true;
        QTest::newRow("0") << 0 << false;
        QTest::newRow("2") << 2 << false;
        QTest::newRow("-1") << -1 << false;
    }
    void flagsReadOnlyOneAsTrue()
    {
        QFETCH(int, stored);
        QFETCH(bool, expected);
        QByteArray rec = *encodeRecord(Record());
        rec.replace(fieldOffset(5), 4, le32(stored));
        Record back;
        QVERIFY(decodeRecord(rec, back));
        QCOMPARE(back.disabled, expected);
    }

    void ftpSettingsOfTwoSkipsSiteFields()
    {
        Record site;
        site.ftpSettings = true;
        site.siteAddr = QStringLiteral("ftp.example.org");
        site.sitePort = 21;
        QByteArray rec = *encodeRecord(site);
        rec.replace(fieldOffset(12), 4, le32(2));
        Record back;
        QCOMPARE(decodeRecord(rec, back), std::optional<qsizetype>(NodeRecordBaseSize));
        QVERIFY(!back.ftpSettings);
        QVERIFY(back.siteAddr.isEmpty());
        QCOMPARE(back.sitePort, 0);
    }

    void damagedPassword_loadsAsNoneAndIsWrittenBackAsStored()
    {
        Record u;
        u.password = QStringLiteral("pw");
        u.ftpSettings = true;
        u.sitePassword = QStringLiteral("ftp");
        QByteArray rec = *encodeRecord(u);
        const QByteArray damaged = text256(ScrambleKey.left(3).toLatin1());
        rec.replace(fieldOffset(2), 256, damaged);
        Record back;
        QVERIFY(decodeRecord(rec, back));
        // Not the failure marker U+0001, which .htpasswd would publish as a working password.
        QCOMPARE(back.password, QString());
        QVERIFY(hasDamagedPassword(back));
        QVERIFY(!hasDamagedSitePassword(back));
        QCOMPARE(back.sitePassword, QStringLiteral("ftp"));
        // Saved again, the field keeps its bytes: the damage does not become an empty password.
        QCOMPARE(encodeRecord(back)->mid(fieldOffset(2), 256), damaged);
        back.password = QStringLiteral("new");
        QVERIFY(!hasDamagedPassword(back));
        Record again;
        QVERIFY(decodeRecord(*encodeRecord(back), again));
        QCOMPARE(again.password, QStringLiteral("new"));
        QVERIFY(!hasDamagedPassword(again));
    }

    // A stream longer than the reader's window, with comments long enough that records cross
    // every refill of it, and one comment longer than the window itself.
    void longCommentsCrossTheWindow()
    {
        Document doc;
        Node *site = doc.addSite(QStringLiteral("Site"));
        for (int k = 0; k < 40; ++k) {
            const qsizetype n = k == 3 ? 300000 : (k * 7919) % 40000;
            Record &u = doc.addUserNode(site)->data;
            u.username = QStringLiteral("user%1").arg(k);
            u.name = QStringLiteral("Person %1").arg(k * 31);
            u.password = QStringLiteral("pw%1").arg(k * 17);
            for (qsizetype i = 0; u.comments.size() < n; ++i)
                u.comments += QStringLiteral("%1 line %2 \u00e9\u4e2d\r\n").arg(k).arg(i);
        }
        const InnerStreamWrite w = writeInnerStream(doc);
        QVERIFY(w.ok());
        Document back;
        bool agree = false;
        QVERIFY(readBothWays(w.data, back, &agree).ok());
        QVERIFY(agree);
        QString why;
        QVERIFY2(sameDocument(doc, back, &why), qPrintable(why));
    }

    void roundTripOfSampleDocument()
    {
        Document doc;
        fillSampleDocument(doc);
        const InnerStreamWrite w = writeInnerStream(doc);
        QVERIFY(w.ok());
        Document back;
        QSignalSpy resets(&back, &Document::reset);
        bool agree = false;
        QVERIFY(readBothWays(w.data, back, &agree).ok());
        QVERIFY(agree);
        QCOMPARE(resets.count(), 1);
        QString why;
        QVERIFY2(sameDocument(doc, back, &why), qPrintable(why));
    }

    // The bytes the writer makes for a fixed document, pinned: a change of any field, order,
    // state bit or size shows here even when reading the stream back still works. The sample
    // fixture feeds this pin, so a change to the fixture needs a new hash taken on unchanged code.
    void sampleDocumentBytesArePinned()
    {
        Document doc;
        fillSampleDocument(doc);
        const InnerStreamWrite w = writeInnerStream(doc);
        QVERIFY(w.ok());
        QCOMPARE(innerStreamSize(doc), w.data.size());
        // In stream order: a site's users come before its own record, whose FTP password follows
        // its (empty) user password.
        const QByteArray fixed = withPasswordsBlanked(
            w.data, {QStringLiteral("S3cr\u00e9t!"), QString(40, QLatin1Char('b')), QString(),
                     QStringLiteral("ftp-p\u00e4ss"), QString(), QString(), QString()});
        QVERIFY(!fixed.isEmpty());
        QCOMPARE(fixed.size(), 12593);
        QCOMPARE(QCryptographicHash::hash(fixed, QCryptographicHash::Sha256).toHex(),
                 QByteArray("f19b349bdfd7f845fbda314a4a4a635e0b5aadaa8b34c189f0570356d272ee93"));
    }

    void hiddenSitesAreWrittenVisible()
    {
        Document doc;
        doc.setVisible(doc.addSite(QStringLiteral("filtered by a tab")), false);
        Document back;
        QVERIFY(readInnerStream(writeInnerStream(doc).data, back).ok());
        QVERIFY(back.site(0)->visible());
    }

    // A kept .htpasswd hash has no field of its own: it rides as the last line of the notes,
    // bound to the random secret in the password field. Another copy of the program reads that
    // secret as the password (never the hash, never empty) and the line as a note.
    void keptPassword_roundTripsAsANoteBoundToTheSecret()
    {
        const QString hash = QStringLiteral("$apr1$Jt3pTnZb$7dI7t1h4YBHfZJ0x5bC5k/");
        const QString secret = keptPasswordSecret(QStringLiteral("Zq7fK2mP9xW4tR8cL1vB6nH3jD5sG0yA"), hash);
        Document doc;
        Node *site = doc.addSite(QStringLiteral("Site"));
        Node *ann = doc.addUserNode(site);
        ann->data.username = QStringLiteral("ann");
        ann->data.password = secret;
        ann->data.keptHash = hash;
        ann->data.comments = QStringLiteral("her notes\r\n");
        Node *bob = doc.addUserNode(site);
        bob->data.username = QStringLiteral("bob");
        bob->data.password = QStringLiteral("pw");
        bob->data.comments = QStringLiteral("Password kept from .htpasswd: {SHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g=");
        Node *cy = doc.addUserNode(site);
        cy->data = ann->data;
        cy->data.username = QStringLiteral("cy");
        cy->data.comments.clear();

        const InnerStreamWrite first = writeInnerStream(doc);
        QVERIFY(first.ok());
        QCOMPARE(innerStreamSize(doc), first.data.size());
        QVERIFY(first.data.contains("her notes\r\n\r\nPassword kept from .htpasswd: " + hash.toLatin1()));
        QVERIFY(!first.data.contains(secret.toLatin1()));
        Document back;
        bool agree = false;
        QVERIFY(readBothWays(first.data, back, &agree).ok());
        QVERIFY(agree);
        QString why;
        QVERIFY2(sameDocument(doc, back, &why), qPrintable(why));
        for (int i : {0, 2})
            QVERIFY(hasKeptPassword(back.site(0)->child(i)->data));
        QCOMPARE(back.site(0)->child(0)->data.comments, QStringLiteral("her notes\r\n"));
        QVERIFY(!hasKeptPassword(back.site(0)->child(1)->data));

        // Saved again unchanged, the stream is the same byte for byte but for the scrambler's filler.
        const InnerStreamWrite second = writeInnerStream(back);
        QVERIFY(second.ok());
        const QStringList passwords = {secret, QStringLiteral("pw"), secret, QString()};
        const QByteArray fixed = withPasswordsBlanked(first.data, passwords);
        QVERIFY(!fixed.isEmpty());
        QCOMPARE(withPasswordsBlanked(second.data, passwords), fixed);
    }

    // The record as another copy of the program writes it back: the line is kept only while
    // the password is still the secret made for that very hash.
    void keptPassword_writtenBackByAnotherCopy_data()
    {
        const QString hash = QStringLiteral("$2y$05$TjeGU5BIMqZbrRi7uRl5ieUspEatu0EzxBXWmzbNrSn9nQ4QRSqQW");
        const QString secret = keptPasswordSecret(QStringLiteral("a1B2c3D4e5F6g7H8i9J0k1L2m3N4o5P6"), hash);
        const QString note = QStringLiteral("Password kept from .htpasswd: ") + hash;
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("comments");
        QTest::addColumn<QString>("keptHash");
        QTest::addColumn<QString>("notes");
        QTest::newRow("untouched") << secret << QStringLiteral("n\r\n") + note << hash << QStringLiteral("n");
        QTest::newRow("only the line") << secret << note << hash << QString();
        QString edited = note;
        edited[edited.size() - 1] = QLatin1Char('X');
        QTest::newRow("hash edited in the notes") << secret << edited << QString() << edited;
        QTest::newRow("password set there") << QStringLiteral("pw1") << note << QString() << note;
        QTest::newRow("line no longer last") << secret << note + QStringLiteral("\r\nlater") << QString()
                                             << note + QStringLiteral("\r\nlater");
        QTest::newRow("glued to a note") << secret << QStringLiteral("n") + note << QString()
                                         << QStringLiteral("n") + note;
    }

    void keptPassword_writtenBackByAnotherCopy()
    {
        QFETCH(QString, password);
        QFETCH(QString, comments);
        QFETCH(QString, keptHash);
        QFETCH(QString, notes);
        Record written;
        written.username = QStringLiteral("zed");
        written.password = password;
        written.comments = comments;
        Record back;
        QVERIFY(decodeRecord(*encodeRecord(written), back));
        QCOMPARE(back.keptHash, keptHash);
        QCOMPARE(hasKeptPassword(back), !keptHash.isEmpty());
        QCOMPARE(back.comments, notes);
        // Whatever became of the line, the password is what was stored: never the hash.
        QCOMPARE(back.password, password);
    }

    void unstorablePasswordFailsTheWrite()
    {
        Document doc;
        Node *u = doc.addUserNode(doc.addSite(QStringLiteral("Site")));
        u->data.username = QStringLiteral("zoe");
        u->data.password = QStringLiteral("\u0416");
        const InnerStreamWrite w = writeInnerStream(doc);
        QVERIFY(!w.ok());
        QVERIFY(w.error.contains(QStringLiteral("zoe")) && w.error.contains(QStringLiteral("Site")));
    }

    void storageIssuesNameSiteAndUser()
    {
        Document doc;
        Node *site = doc.addSite(QStringLiteral("S\u0416"), QString(), true);
        site->data.sitePassword = QString(200, QLatin1Char('p'));
        Node *u = doc.addUserNode(site);
        u->data.username = QStringLiteral("ann");
        u->data.email = QString(256, QLatin1Char('e'));
        u->data.comments = QStringLiteral("\u0416 is fine in comments");
        const QList<StorageIssue> issues = findStorageIssues(doc, QStringLiteral("\u0416"));
        QCOMPARE(issues.size(), 4);
        QCOMPARE(issues[0].field, QStringLiteral("FilePassword"));
        QVERIFY(issues[0].blocking());
        QCOMPARE(issues[1].field, QStringLiteral("Name"));
        QCOMPARE(issues[1].site, QStringLiteral("S\u0416"));
        QCOMPARE(issues[1].kind, StorageIssueKind::NotInCodePage);
        QCOMPARE(issues[2].field, QStringLiteral("SitePassword"));
        QVERIFY(issues[2].user.isEmpty());
        QVERIFY(issues[2].blocking());
        QCOMPARE(issues[3].user, QStringLiteral("ann"));
        QCOMPARE(issues[3].field, QStringLiteral("Email"));
        QCOMPARE(issues[3].kind, StorageIssueKind::TextTooLong);
        QVERIFY(!issues[3].blocking());
    }

    void readerFailures_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("error");
        const QByteArray rec = record(Record());
        QTest::newRow("no magic") << projectHeader() + QByteArray(11, '\0') << ErrTreeNotEnoughData;
        QTest::newRow("version 4") << projectHeader() + treeMagic(4) + le32(0) << ErrTreeVersionUnknown;
        QTest::newRow("bad magic") << projectHeader() + QByteArray(12, 'x') + le32(0) << ErrTreeVersionUnknown;
        QTest::newRow("anchor missing") << innerStream(1, chunk(2, baseFixed(0))) << ErrNodeAnchorMissing;
        QTest::newRow("sub-chunk past node end")
            << innerStream(1, chunk(1, chunk(2, baseFixed(0)) + chunk(4, rec), -10)) << ErrNodeEndPosition;
        QTest::newRow("truncated record") << innerStream(1, nodeChunk(rec)).chopped(300) << ErrStreamRead;
        QTest::newRow("child count beyond children")
            << innerStream(1, nodeChunk(rec, QByteArray(), 3)) << ErrNodeAnchorMissing;
        QTest::newRow("user with children")
            << innerStream(1, nodeChunk(rec, nodeChunk(rec, nodeChunk(rec), 1), 1)) << ErrUserWithChildren;
        QTest::newRow("node without user data") << innerStream(1, chunk(1, chunk(2, baseFixed(0)))) << StreamErrorNoUserData;
        QByteArray bare;
        for (int i = 0; i < 1000; ++i)
            bare += chunk(1, QByteArray());
        QTest::newRow("bare node chunks") << innerStream(1, chunk(1, chunk(2, baseFixed(1000) + bare) + chunk(4, rec)))
                                          << StreamErrorNoUserData;
        // 17-byte users whose one-byte records run on into the users after them: each reads, but
        // 2000 of them are far more nodes than a stream of this length holds.
        QByteArray tiny;
        for (int i = 0; i < 2000; ++i)
            tiny += chunk(1, chunk(4, QByteArray(1, '\0')));
        QTest::newRow("more nodes than the length holds")
            << innerStream(1, chunk(1, chunk(2, baseFixed(2000) + tiny) + chunk(4, QByteArray(NodeRecordBaseSize, '\0'))))
                   + QByteArray(4096, '\0')
            << StreamErrorTooManyNodes;
        for (const double bad : {qQNaN(), qInf(), -qInf()}) {
            Record expires, created;
            expires.expiresOn = bad;
            created.createdOn = bad;
            QTest::addRow("expires %g", bad) << innerStream(1, nodeChunk(*encodeRecord(expires))) << StreamErrorDateNotFinite;
            QTest::addRow("created %g", bad) << innerStream(1, nodeChunk(*encodeRecord(created))) << StreamErrorDateNotFinite;
        }
    }
    void readerFailures()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, error);
        Document doc;
        bool agree = false;
        const InnerStreamRead r = readBothWays(stream, doc, &agree);
        QCOMPARE(r.status, InnerStreamStatus::Corrupt);
        QCOMPARE(r.error, error);
        QVERIFY(agree);
    }

    void headerMustMatch()
    {
        QByteArray wrongLength = projectHeader();
        wrongLength[0] = 7;
        QByteArray lower = projectHeader();
        lower[1] = 'q';
        for (const QByteArray &h : {wrongLength, lower, projectHeader().left(7)}) {
            Document doc;
            QCOMPARE(readInnerStream(h, doc).status, InnerStreamStatus::InvalidHeader);
        }
    }

    void tolerantReading()
    {
        Record a, b, c;
        a.username = QStringLiteral("first");
        a.name = QStringLiteral("First site");
        b.username = QStringLiteral("second");
        c.username = QStringLiteral("third");
        // An oversized user-data chunk, a caption that disagrees and an unknown chunk type.
        const QByteArray first = chunk(1, chunk(2, baseFixed(0)) + chunk(4, record(a) + QByteArray(100, '\x7f')) +
                                              chunk(3, QByteArray("O\0t\0h\0e\0r\0", 10)) + chunk(9, "junk"));
        // A user-data chunk smaller than its record: the record is read on into the next node,
        // then the reader goes back to the chunk's end.
        const QByteArray second = chunk(1, chunk(2, baseFixed(0)) + chunk(4, record(b).left(100)));
        const QByteArray third = nodeChunk(record(c));
        // The fifth magic unit is not checked.
        const QByteArray stream = projectHeader() + treeMagic(3, 0x7777) + le32(3) + first + second + third;
        Document doc;
        bool agree = false;
        QVERIFY(readBothWays(stream, doc, &agree).ok());
        QVERIFY(agree);
        QCOMPARE(doc.siteCount(), 3);
        QCOMPARE(doc.site(0)->data.name, QStringLiteral("First site"));
        QCOMPARE(doc.site(1)->data.username, QStringLiteral("second"));
        QCOMPARE(doc.site(2)->data.username, QStringLiteral("third"));
    }

    // The site count and the data must agree: a count the stream cannot hold, a count beyond the
    // sites present, or bytes after the last site mark a damaged file, not a shorter tree.
    void siteCountAndTrailingData_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("error");
        const QByteArray site = nodeChunk(record(Record()));
        QTest::newRow("count 0x7FFFFFFF") << innerStream(0x7FFFFFFF, site) << StreamErrorSiteCount;
        QTest::newRow("negative count") << innerStream(-1, site) << StreamErrorSiteCount;
        QTest::newRow("one site missing") << innerStream(2, site) << StreamErrorSiteCount;
        QTest::newRow("zeros after the tree") << innerStream(1, site) + QByteArray(4096, '\0') << StreamErrorTrailingData;
        QTest::newRow("one byte after an empty tree") << innerStream(0, QByteArray()) + '\0' << StreamErrorTrailingData;
        QTest::newRow("exact") << innerStream(2, site + site) << QString();
    }
    void siteCountAndTrailingData()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, error);
        Document doc;
        bool agree = false;
        const InnerStreamRead r = readBothWays(stream, doc, &agree);
        QVERIFY(agree);
        QCOMPARE(r.error, error);
        QCOMPARE(r.status, error.isEmpty() ? InnerStreamStatus::Ok : InnerStreamStatus::Corrupt);
    }
};

QTEST_GUILESS_MAIN(TestProjectFormat)
#include "tst_projectformat.moc"
