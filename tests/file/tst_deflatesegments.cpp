/*
 * Turns finished raw deflate streams into segments that another stream can follow, and checks that
 * bytes which are not one complete stream are refused. libdeflate makes the input, endSegment
 * rewrites it in place, and zlib judges the result as an independent decoder. The inputs are
 * computed from fixed seeds and counters, so a failing row fails again on the next run.
 */
#include "file/deflatesegments.h"

#include <QTest>
#include <libdeflate.h>
#include <zlib.h>

using namespace qg;

namespace {

// Reserves the worst-case size first, because libdeflate returns 0 when the output does not fit,
// then shrinks the array to the length written.
QByteArray deflated(const QByteArray &data, int level)
{
    libdeflate_compressor *c = libdeflate_alloc_compressor(level);
    QByteArray out(qsizetype(libdeflate_deflate_compress_bound(c, size_t(data.size()))), Qt::Uninitialized);
    out.resize(qsizetype(libdeflate_deflate_compress(c, data.constData(), size_t(data.size()), out.data(), size_t(out.size()))));
    libdeflate_free_compressor(c);
    return out;
}

// What zlib makes of a raw deflate stream: everything up to its end, or a null array.
QByteArray inflated(const QByteArray &stream)
{
    z_stream zs{};
    // Negative window bits select raw deflate, without the zlib header and checksum.
    inflateInit2(&zs, -MAX_WBITS);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    zs.avail_in = uInt(stream.size());
    QByteArray out;
    char buf[65536];
    int rc = Z_OK;
    // Input that runs out before a final block makes inflate return Z_BUF_ERROR, so a cut stream
    // ends the loop too.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, qsizetype(sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    // Unread input counts as failure: a first segment still marked final would stop zlib early and
    // leave the second one over.
    return rc == Z_STREAM_END && zs.avail_in == 0 ? out : QByteArray();
}

// A xorshift generator. The seed must not be zero, since zero shifts to zero for ever.
QByteArray noise(qsizetype size, uint64_t seed)
{
    QByteArray d(size, Qt::Uninitialized);
    for (char &c : d) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        c = char(seed);
    }
    return d;
}

} // namespace

class TestDeflateSegments : public QObject {
    Q_OBJECT

private slots:
    // Every block type and layout the compressor makes at any level: stored (noise, level 0),
    // fixed codes (short text) and dynamic ones (long text, runs, a mix), ending anywhere in a
    // byte. A segment ended this way and a stream after it inflate as one.
    void endedSegmentsJoinTheNextStream_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<int>("level");
        QByteArray text;
        for (int i = 0; text.size() < 400000; ++i)
            text += "user" + QByteArray::number(i * 7919 % 10007) + QByteArray(i % 300, char('a' + i % 26)) + "\r\n";
        const QByteArray mix = text.left(150000) + noise(70000, 7) + QByteArray(90000, '\0') + text.right(50000);
        for (const int level : {0, 1, 6, 12}) {
            QTest::addRow("noise, level %d", level) << noise(200000, 3) << level;
            QTest::addRow("text, level %d", level) << text << level;
            QTest::addRow("mix, level %d", level) << mix << level;
            QTest::addRow("zeros, level %d", level) << QByteArray(300000, '\0') << level;
            // Short slices move the end of the last code to different bits of its byte.
            for (int n = 1; n <= 9; ++n)
                QTest::addRow("%d bytes, level %d", n, level) << text.mid(n * 11, n) << level;
        }
        QTest::addRow("empty") << QByteArray() << 6;
    }
    void endedSegmentsJoinTheNextStream()
    {
        QFETCH(QByteArray, first);
        QFETCH(int, level);
        QByteArray segment = deflated(first, level);
        QVERIFY(deflatesegments::endSegment(segment));
        QVERIFY(segment.endsWith(QByteArrayView(deflatesegments::Marker, deflatesegments::MarkerSize)));
        const QByteArray second = "and the next segment " + QByteArray::number(level);
        QCOMPARE(inflated(segment + deflated(second, 6)), first + second);
        // Made final again, as a reader does, the segment alone is a whole stream.
        segment[segment.size() - deflatesegments::FinalByteFromEnd] = 1;
        QCOMPARE(inflated(segment), first);
    }

    void notDeflateIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = deflated(QByteArray(5000, 'x') + "tail", 6);
        QTest::newRow("empty") << QByteArray();
        // The bits of 0x07 are 1 for a final block and 11 for the reserved block type.
        QTest::newRow("block type 3") << QByteArray("\x07\x00", 2);
        QTest::newRow("cut short") << good.left(good.size() - 1);
        QTest::newRow("trailing byte") << good + QByteArray(1, '\x5a');
        // A stored block of length 5 whose complement field is 0 instead of 0xFFFA. The explicit
        // size keeps the zero bytes.
        QTest::newRow("stored length mismatch") << QByteArray("\x01\x05\x00\x00\x00hello", 10);
        QTest::newRow("noise") << noise(4000, 11);
    }
    void notDeflateIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QByteArray copy = bytes;
        QVERIFY(!deflatesegments::endSegment(copy));
    }
};

QTEST_GUILESS_MAIN(TestDeflateSegments)
#include "tst_deflatesegments.moc"
