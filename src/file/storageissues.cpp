// What a project file cannot hold as it is: texts outside its code page or too long, and
// passwords that cannot be stored or could not be read back.
#include "file/storageissues.h"

#include "file/cp1252.h"
#include "file/projectformat.h"
#include "file/projectformat_p.h"
#include "file/scrambler.h"

#include <QCoreApplication>

namespace qg {

namespace {

using namespace projectstream;

// Appends up to two issues for one text, since the code page test and the length test are
// independent. The length counts UTF-16 units. The issue carries the name of the site the node
// belongs to, which for a site node is its own.
void addTextIssues(QList<StorageIssue> &issues, const Node *node, const QString &field, const QString &text) {
    const Node *site = Document::getSiteNode(const_cast<Node *>(node));
    // A site's own record leaves the user blank, and storageIssueText picks the "site ..." wording
    // by that.
    const QString user = node->isSite() ? QString() : node->data.username;
    if (!isCp1252Text(text))
        issues.append({StorageIssueKind::NotInCodePage, site->data.name, user, field});
    if (text.size() > kMaxText)
        issues.append({StorageIssueKind::TextTooLong, site->data.name, user, field});
}

// Runs the checks of one record, site or user alike, in a fixed field order, which becomes the
// order of the lines shown to people.
void addNodeIssues(QList<StorageIssue> &issues, const Node *node) {
    const Record &u = node->data;
    const Node *site = Document::getSiteNode(const_cast<Node *>(node));
    const QString user = node->isSite() ? QString() : u.username;
    addTextIssues(issues, node, QStringLiteral("Username"), u.username);
    // A password gets one issue whatever the reason: over 127 characters ((255 - 1) / 2), or a
    // character above U+00FF, which two half-bytes cannot carry.
    if (!isStorablePassword(u.password))
        issues.append({StorageIssueKind::PasswordNotStorable, site->data.name, user, QStringLiteral("Password")});
    addTextIssues(issues, node, QStringLiteral("Name"), u.name);
    addTextIssues(issues, node, QStringLiteral("Email"), u.email);
    addTextIssues(issues, node, QStringLiteral("LocalDir"), u.localDir);
    // The site fields are checked only while ftpSettings is set, so texts left in them otherwise
    // raise no issue.
    if (u.ftpSettings) {
        addTextIssues(issues, node, QStringLiteral("SiteAddr"), u.siteAddr);
        addTextIssues(issues, node, QStringLiteral("SiteUser"), u.siteUser);
        if (!isStorablePassword(u.sitePassword))
            issues.append(
                {StorageIssueKind::PasswordNotStorable, site->data.name, user, QStringLiteral("SitePassword")});
        addTextIssues(issues, node, QStringLiteral("SiteRemoteDir"), u.siteRemoteDir);
    }
}

} // namespace

// With Aes256 the archive takes the password as UTF-8, so any text passes. The older cipher
// derives its keys from the code page bytes, so there the password must exist in that code page.
bool isStorableFilePassword(const QString &password, FileProtection protection) {
    return protection == FileProtection::Aes256 || isCp1252Text(password);
}

// The file password comes first, then each site directly followed by its users, in document order.
// An empty list means nothing would be changed or refused.
QList<StorageIssue> findStorageIssues(const Document &doc, const QString &filePassword, FileProtection protection) {
    QList<StorageIssue> issues;
    // The file password belongs to no node, so site and user stay empty and the field name alone
    // identifies it to storageIssueText.
    if (!isStorableFilePassword(filePassword, protection))
        issues.append({StorageIssueKind::PasswordNotStorable, {}, {}, QStringLiteral("FilePassword")});
    for (int s = 0; s < doc.siteCount(); ++s) {
        const Node *site = doc.site(s);
        addNodeIssues(issues, site);
        for (int u = 0; u < site->childCount(); ++u)
            addNodeIssues(issues, site->child(u));
    }
    return issues;
}

QString storageIssueText(const StorageIssue &issue) {
    const auto quoted = [](const QString &text) { return QLatin1Char('"') + text + QLatin1Char('"'); };
    // The names go in through a single arg call, which replaces all places in one pass, so a site
    // named "%2" is shown as it is.
    QString where;
    // Tested before the user, because this issue has an empty user too and would otherwise read as
    // a site with no name.
    if (issue.field == QLatin1String("FilePassword"))
        where = QCoreApplication::translate("qg::StorageIssues", "the file password");
    else if (issue.user.isEmpty())
        where = QCoreApplication::translate("qg::StorageIssues", "site %1 (%2)").arg(quoted(issue.site), issue.field);
    else
        where = QCoreApplication::translate("qg::StorageIssues", "user %1 of site %2 (%3)")
                    .arg(quoted(issue.user), quoted(issue.site), issue.field);
    if (issue.blocking())
        return where;
    // Of the issues that do not block, TextTooLong has its own ending and any other kind gets the
    // "?" one.
    return where + (issue.kind == StorageIssueKind::TextTooLong
                        ? QCoreApplication::translate("qg::StorageIssues", ": cut to 255 characters")
                        : QCoreApplication::translate("qg::StorageIssues",
                                                      ": characters the file cannot hold become \"?\""));
}

// Lists passwords marked as damaged, up to two per record. The user stays empty for a site's own
// record, as in the storage issues.
QList<DamagedPasswordEntry> findDamagedPasswords(const Document &doc) {
    QList<DamagedPasswordEntry> found;
    for (int s = 0; s < doc.siteCount(); ++s) {
        const Node *site = doc.site(s);
        if (hasDamagedSitePassword(site->data))
            found.append({site->data.name, QString(), QStringLiteral("SitePassword")});
        if (hasDamagedPassword(site->data))
            found.append({site->data.name, QString(), QStringLiteral("Password")});
        for (int u = 0; u < site->childCount(); ++u) {
            const Record &user = site->child(u)->data;
            if (hasDamagedPassword(user))
                found.append({site->data.name, user.username, QStringLiteral("Password")});
            if (hasDamagedSitePassword(user))
                found.append({site->data.name, user.username, QStringLiteral("SitePassword")});
        }
    }
    return found;
}

} // namespace qg
