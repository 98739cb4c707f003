#pragma once
// Small builders for project-file test data: hand-made inner streams and sample documents.
#include "file/zipcontainer.h"
#include "model/document.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qgtest {

QByteArray le32(int32_t v);
QByteArray le16(uint16_t v);
// A chunk: type, size of body, body.
QByteArray chunk(int32_t type, const QByteArray &body, int32_t sizeAdjust = 0);
// The 19-byte fixed part of a base chunk.
QByteArray baseFixed(uint32_t childCount, uint32_t states = 0x81);
// A node chunk made of a base chunk with the given children and a user-data chunk.
QByteArray nodeChunk(const QByteArray &record, const QByteArray &children = {}, uint32_t childCount = 0,
                     uint32_t states = 0x81);
// The 256-byte project header and the 12-byte tree magic of the given version.
QByteArray projectHeader();
QByteArray treeMagic(uint16_t version = 3, uint16_t blank = 0x20);
// Header, magic, site count and the given node chunks.
QByteArray innerStream(int32_t siteCount, const QByteArray &nodes);
// A record as the writer makes it for simple values.
QByteArray record(const qg::Record &u);

// Two sites, three users, FTP settings, comments with line breaks and non-Latin characters,
// dates with a time of day, a disabled user and tree states.
void fillSampleDocument(qg::Document &doc);
// Record and tree-state equality of two documents, with a message naming the first difference.
bool sameDocument(const qg::Document &a, const qg::Document &b, QString *why = nullptr);

// Whole-file helpers and a program run with its exit code and standard output (-1 when it did
// not finish within the wait or crashed).
bool writeFile(const QString &path, const QByteArray &data);
QByteArray readFile(const QString &path);
struct Run {
    int code;
    QByteArray out;
};
Run run(const QString &program, const QStringList &args, const QString &dir = {}, int waitMs = 60000);
// Opens an archive held in memory and extracts its first entry.
qg::ZipExtract openAndExtract(const QByteArray &archive, const QString &password);

} // namespace qgtest
