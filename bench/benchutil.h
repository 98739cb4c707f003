#pragma once
// Pieces the benchmarks share: zlib alone as the project file's peer, the generated workspace
// of the list benchmarks, and (where a benchmark defines QG_BENCH_COUNT_HEAP before including
// this, in its only source file) heap accounting through wrappers of the allocator.
#include "model/document.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <map>
#include <string>
#include <zlib.h>

#ifdef QG_BENCH_COUNT_HEAP

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace qgbench {
// Heap in use by the whole process, and the highest it reached since gPeak was last set.
inline std::atomic<long long> gInUse{0}, gPeak{0};
inline void account(long long delta)
{
    const long long now = gInUse.fetch_add(delta, std::memory_order_relaxed) + delta;
    long long peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
inline void *track(void *p)
{
    if (p)
        account((long long)malloc_usable_size(p));
    return p;
}
} // namespace qgbench

extern "C" {
void *malloc(size_t n) { return qgbench::track(__libc_malloc(n)); }
void *calloc(size_t n, size_t m) { return qgbench::track(__libc_calloc(n, m)); }
void free(void *p)
{
    if (p)
        qgbench::account(-(long long)malloc_usable_size(p));
    __libc_free(p);
}
void *realloc(void *p, size_t n)
{
    const long long old = p ? (long long)malloc_usable_size(p) : 0;
    void *q = __libc_realloc(p, n);
    if (q || n == 0)
        qgbench::account(-old);
    return qgbench::track(q);
}
void *memalign(size_t a, size_t n) { return qgbench::track(__libc_memalign(a, n)); }
void *aligned_alloc(size_t a, size_t n) { return qgbench::track(__libc_memalign(a, n)); }
int posix_memalign(void **out, size_t a, size_t n)
{
    void *p = qgbench::track(__libc_memalign(a, n));
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
}

#endif

namespace qgbench {

inline double cpuNow()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline double wallNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Our operation and its peer timed in interleaved pairs, the side that goes first alternating,
// so a busy moment of a shared machine or a cache warmed by the other side weighs on both.
// Wall time and CPU time of all threads are summed for each side.
struct Pairs {
    double oursWall = 0, oursCpu = 0, peerWall = 0, peerCpu = 0;
    int count = 0;

    // Runs one pair; returns the wall time our side took.
    template <class Ours, class Peer> double run(Ours &&ours, Peer &&peer)
    {
        double wall = 0;
        auto timed = [&](auto &&op, double &wallSum, double &cpuSum) {
            const double w0 = wallNow(), c0 = cpuNow();
            op();
            const double c1 = cpuNow(), w1 = wallNow();
            wallSum += w1 - w0;
            cpuSum += c1 - c0;
            return w1 - w0;
        };
        if (count++ & 1) {
            timed(peer, peerWall, peerCpu);
            wall = timed(ours, oursWall, oursCpu);
        } else {
            wall = timed(ours, oursWall, oursCpu);
            timed(peer, peerWall, peerCpu);
        }
        return wall;
    }
    double wallRatio() const { return peerWall > 0 ? oursWall / peerWall : 0; }
    double cpuRatio() const { return peerCpu > 0 ? oursCpu / peerCpu : 0; }
};

// One ratio line of the table: both ratios side by side and their limits (0: none), with
// "ABOVE LIMIT" when a ratio exceeds its limit. Returns true when one does.
inline bool formatRatio(std::string &line, const std::string &measure, const std::string &peer, double wall,
                        double cpu, double cpuLimit, double wallLimit, const std::string &extra = {})
{
    const bool above = (cpuLimit > 0 && cpu > cpuLimit) || (wallLimit > 0 && wall > wallLimit);
    char limits[64] = "";
    if (cpuLimit > 0 && wallLimit > 0)
        std::snprintf(limits, sizeof limits, "limit %.2f CPU, %.2f wall", cpuLimit, wallLimit);
    else if (cpuLimit > 0)
        std::snprintf(limits, sizeof limits, "limit %.2f CPU", cpuLimit);
    else if (wallLimit > 0)
        std::snprintf(limits, sizeof limits, "limit %.2f wall", wallLimit);
    else
        std::snprintf(limits, sizeof limits, "shown, no limit");
    char buf[512];
    std::snprintf(buf, sizeof buf, "%-46s CPU %5.2fx  wall %5.2fx  %s (%s)%s%s", measure.c_str(), cpu, wall,
                  peer.c_str(), limits, extra.c_str(), above ? "  ABOVE LIMIT" : "");
    line = buf;
    return above;
}

// Lines collected while the framework runs (it runs each benchmark more than once, the first
// time for a single cold iteration to size the rest, so the last line of a measure is kept)
// and printed after it.
inline std::map<std::string, std::string> &lines()
{
    static std::map<std::string, std::string> all;
    return all;
}
inline void keepLine(const std::string &key, const std::string &line) { lines()[key] = line; }
inline void printLines()
{
    for (const auto &[key, line] : lines())
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Raw deflate at the default level, as the project file's entry is written.
inline QByteArray zlibDeflate(const QByteArray &in)
{
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(in.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

inline QByteArray zlibInflate(const QByteArray &in, qsizetype size)
{
    z_stream zs{};
    inflateInit2(&zs, -MAX_WBITS);
    QByteArray out(size, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    return out;
}

// The field upper-cased in ASCII into buffer, as the list's search compares it.
inline const QString &asciiUpperInto(const QString &field, QString &buffer)
{
    buffer.resize(field.size());
    const QChar *src = field.constData();
    QChar *dst = buffer.data();
    for (qsizetype k = 0; k < field.size(); ++k) {
        const char16_t c = src[k].unicode();
        dst[k] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
    }
    return buffer;
}

// Sites "siteN.example.org" with users of varied names, e-mails, notes and states, the same on
// every run. With siteDetails the sites carry a folder and FTP settings and the users dates;
// otherwise every user never expires.
inline void fillUsers(qg::Document &doc, int sites, int usersPerSite, bool siteDetails)
{
    static const char *const first[] = {"anna", "joanna", "peter", "marco", "lena",
                                        "sven", "maria",  "tom",   "ines",  "karl"};
    static const char *const last[] = {"Smith", "Veldman", "Marsh", "Diaz", "Berg", "Annist", "Kowalski", "Olsen"};
    static const char *const notes[] = {"", "Annual contract", "Editor\r\nSince the relaunch", "Read only",
                                        "Temporary access for the audit", "", "", "Billing department"};
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    doc.beginUpdate();
    doc.clear();
    for (int s = 0; s < sites; ++s) {
        const QString name = QStringLiteral("site%1.example.org").arg(s);
        qg::Node *site = siteDetails
                              ? doc.addSite(name, QStringLiteral("/srv/www/site%1").arg(s), true,
                                            QStringLiteral("ftp%1.example.org").arg(s), QStringLiteral("21"),
                                            QStringLiteral("deploy"), QStringLiteral("ftp-secret-%1").arg(s),
                                            QStringLiteral("/htdocs/private"))
                              : doc.addSite(name);
        for (int u = 0; u < usersPerSite; ++u) {
            qg::Record &d = doc.addUserNode(site)->data;
            const QLatin1String f(first[next() % 10]);
            const QLatin1String l(last[next() % 8]);
            d.username = QStringLiteral("%1.%2%3").arg(f).arg(l.toString().toLower()).arg(next() % 1000);
            d.password = QStringLiteral("Pw%1-%2x").arg(next()).arg(next());
            d.name = QStringLiteral("%1 %2").arg(f).arg(l);
            d.email = QStringLiteral("%1@site%2.example.org").arg(f).arg(s);
            d.comments = QString::fromLatin1(notes[next() % 8]);
            d.disabled = next() % 10 == 0;
            d.neverExpires = !siteDetails || u % 3 == 0;
            if (siteDetails) {
                d.createdOn = 45000 + u % 365;
                d.expiresOn = 46000 + u % 730;
            }
        }
        doc.setExpanded(site, true);
    }
    doc.endUpdate();
}

} // namespace qgbench
