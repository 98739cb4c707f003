// Reading a deployed .htpasswd against a site: any bytes give a report within its limits, and
// never a hash of a line that is not one. The check is a stand-in that hashes nothing, so the
// fuzzer spends its time on the reading and the matching.
#include "interchange/deployment.h"
#include "model/document.h"

#include <QDate>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

qg::HashCheck standIn(const QString &password, QByteArrayView hash) {
    // Every hash that reaches a check passed the screening of its text.
    if (!qg::htpasswdHashUncheckable(hash).isEmpty())
        std::abort();
    return {hash.endsWith(password.toUtf8()) ? qg::HashVerdict::Matches : qg::HashVerdict::DoesNotMatch, {}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static qg::Document doc;
    static const qg::Node *site = [] {
        qg::Node *s = doc.addSite(QStringLiteral("S"));
        const char *users[][2] = {{"alice", "a"}, {"bob", "b"}, {"bob", "c"}, {"dept:ann", "d"}, {"carol", "e"}};
        for (const auto &u : users) {
            qg::Record &r = doc.addUserNode(s)->data;
            r.username = QString::fromLatin1(u[0]);
            r.password = QString::fromLatin1(u[1]);
            r.neverExpires = true;
            r.disabled = r.username == QLatin1String("carol");
        }
        return s;
    }();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const qg::DeploymentCheck check =
        qg::checkDeployedHtPasswd(site, qg::deployedBytes(bytes, QStringLiteral("f")), QDate(2030, 1, 1), standIn);
    if (!check.ok())
        std::abort(); // below the size limit every file can be read
    const qg::DeploymentReport &r = check.report;
    int malformed = 0;
    int lastLine = 0;
    for (const qg::ExtraLine &line : r.extra) {
        malformed += line.reason == qg::ExtraLine::Reason::Malformed;
        if (line.line <= lastLine)
            std::abort(); // in file order, each line once
        lastLine = line.line;
    }
    if (malformed > qg::kListedMalformedLines || (r.unlistedMalformed > 0 && malformed < qg::kListedMalformedLines))
        std::abort();
    // Four active users: each is missing, mismatched, unchecked or kept, once.
    if (r.missing.size() + r.unchecked.size() > 4 || r.mismatched.size() > 3)
        std::abort();
    return 0;
}
