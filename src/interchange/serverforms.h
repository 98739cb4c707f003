#pragma once
// The forms in which a site's users are deployed, one per kind of web server. Every form carries
// the same bcrypt lines as the .htpasswd file; the others are written from it and read back into
// it, so building, checking and syncing work on .htpasswd lines alone.
//
//   apache      the .htpasswd file itself (Apache, nginx auth_basic_user_file, lighttpd htpasswd)
//                 NAME ":" HASH CR LF ...
//   caddy       a snippet imported into a Caddyfile site block; Caddy wants the hash in base64
//                 "basicauth {" LF  TAB NAME " " BASE64(HASH) LF ...  "}" LF
//   haproxy     a userlist section loaded beside the main configuration
//                 "userlist " LISTNAME LF  "    user " NAME " password " HASH LF ...
//   kubernetes  a Secret for the NGINX ingress controller, the .htpasswd bytes under data.auth
//                 "apiVersion: v1" LF "kind: Secret" LF ... "  auth: " BASE64(.htpasswd) LF
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qg {

enum class ServerForm { Apache, Caddy, HaProxy, Kubernetes };

// The names used on the command line and in the settings: "apache", "caddy", "haproxy", "kubernetes".
QString serverFormName(ServerForm form);
QStringList serverFormNames();
std::optional<ServerForm> serverFormNamed(const QString &name);
// How the site dialog names a form.
QString serverFormTitle(ServerForm form);
// The file name proposed for a form, and given to the file deployed in the site's folders.
QString serverFormFileName(ServerForm form);

// Why name cannot be written in form (a character its configuration syntax would read as
// syntax), naming the user; empty when it can.
QString serverFormNameRefusal(ServerForm form, const QString &name);

// The name of the HAProxy userlist or the Kubernetes Secret of a site: its name reduced to the
// characters the server allows.
QString serverFormListName(ServerForm form, const QString &siteName);

struct ServerFormWrite {
    QByteArray bytes;
    QString error; // a user name the form cannot carry; nothing is written then
    bool ok() const { return error.isEmpty(); }
};
// The form's file holding the lines of htpasswd (as buildHtPasswd makes them) in their order.
[[nodiscard]] ServerFormWrite writeServerForm(ServerForm form, const QByteArray &htpasswd, const QString &siteName);

struct ServerFormRead {
    QByteArray htpasswd; // one "NAME:HASH" CR LF line per user entry; a line without ":" for what is no entry
    QList<int> lines;    // the file's line of each of those lines; empty when they are numbered as they stand
};
// The .htpasswd lines a deployed file of form holds. Lines the form does not know become lines
// that are no user line, so a check reports them and a sync replaces the file.
[[nodiscard]] ServerFormRead readServerForm(ServerForm form, const QByteArray &bytes);

} // namespace qg
