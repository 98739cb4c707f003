/*
 * Converts a site's .htpasswd lines into the configuration text of one web server and back again.
 * Writing cuts the lines into name and hash, refuses names the target syntax would misread, then
 * assembles the text; the Apache form passes through unchanged and the Kubernetes form wraps the
 * bytes whole. Reading picks the parser for the form and rebuilds lines of name, colon and hash,
 * putting a line without a colon where the file holds something unknown. The functions share
 * nothing but constant tables, so they can be called in any order.
 */
#include "interchange/serverforms.h"

#include <QRegularExpression>

namespace qg {

namespace {

struct FormInfo {
    ServerForm form;
    const char *name;
    const char *title;
    const char *fileName;
};

// The order here is the order serverFormNames returns, and the first row is what info falls back
// to.
constexpr FormInfo kForms[] = {
    {ServerForm::Apache, "apache", "Apache, nginx, lighttpd (.htpasswd)", ".htpasswd"},
    {ServerForm::Caddy, "caddy", "Caddy (basicauth snippet)", "basicauth.caddy"},
    {ServerForm::HaProxy, "haproxy", "HAProxy (userlist)", "userlist.cfg"},
    {ServerForm::Kubernetes, "kubernetes", "Kubernetes ingress-nginx (Secret)", "htpasswd-secret.yaml"},
};

// Gives a reference into the static table, so callers may keep it. A value without a row gets the
// Apache row instead of a null result.
const FormInfo &info(ServerForm form) {
    for (const FormInfo &f : kForms)
        if (f.form == form)
            return f;
    return kForms[0];
}

// A line that is no user line for the .htpasswd checks: it has no colon.
const QByteArray kNotAUserLine = QByteArrayLiteral("-");

struct HtLine {
    QByteArray name;
    QByteArray hash;
};

// The user lines of a .htpasswd as buildHtPasswd and sync make them: the name ends at the last
// colon, as the hash holds none.
QList<HtLine> htLines(const QByteArray &htpasswd) {
    QList<HtLine> lines;
    for (QByteArray line : htpasswd.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.lastIndexOf(':');
        // Drops lines without a colon, lines with nothing before it, and the empty piece that
        // split leaves after the final line feed. With "a:b:HASH" the last colon is at 3, so the
        // name is "a:b".
        if (colon <= 0)
            continue;
        lines.append({line.left(colon), line.mid(colon + 1)});
    }
    return lines;
}

QByteArray htLine(const QByteArray &name, const QByteArray &hash) {
    return name + ':' + hash + "\r\n";
}

// Splits a configuration line into words at spaces and tabs.
QList<QByteArray> words(const QByteArray &line) {
    QList<QByteArray> out;
    for (const QByteArray &w : line.simplified().split(' '))
        if (!w.isEmpty())
            out.append(w);
    return out;
}

// Decodes strictly: a character outside the alphabet makes it fail instead of being skipped. Empty
// text would decode without error to nothing, so ok is cleared for it separately; otherwise a user
// with an empty hash would come out.
QByteArray fromBase64(const QByteArray &text, bool *ok) {
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    *ok = bool(decoded) && !text.isEmpty();
    return decoded.decoded;
}

// Collects the .htpasswd lines of a read, with the file line each came from.
struct Collector {
    // Both methods add one line to htpasswd and one number to lines, so the two stay in step:
    // entry i of lines belongs to line i of htpasswd. A new method must keep that pairing, or
    // reports will point at the wrong file line.
    ServerFormRead read;
    void entry(int line, const QByteArray &name, const QByteArray &hash) {
        read.htpasswd += htLine(name, hash);
        read.lines.append(line);
    }
    void other(int line) {
        read.htpasswd += kNotAUserLine + "\r\n";
        read.lines.append(line);
    }
};

QList<QByteArray> fileLines(const QByteArray &bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    // A file ending in a line feed splits into one empty piece too many. Only that piece goes;
    // blank lines before it stay, so that index plus one remains the line number in the file.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

bool isComment(const QByteArray &line) {
    const QByteArray t = line.trimmed();
    return t.isEmpty() || t.startsWith('#');
}

ServerFormRead readCaddy(const QByteArray &bytes) {
    Collector c;
    bool inBlock = false;
    const QList<QByteArray> lines = fileLines(bytes);
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        if (isComment(lines[i]))
            continue;
        const QList<QByteArray> w = words(lines[i]);
        if (!inBlock) {
            // Both spellings of the directive open a block, and words between the directive and
            // the brace, such as a path matcher, are accepted and ignored.
            if ((w.first() == "basicauth" || w.first() == "basic_auth") && w.last() == "{")
                inBlock = true;
            else
                c.other(number);
            continue;
        }
        if (w.size() == 1 && w.first() == "}") {
            inBlock = false;
            continue;
        }
        bool ok = false;
        const QByteArray hash = w.size() == 2 ? fromBase64(w[1], &ok) : QByteArray();
        // A colon in the decoded hash would move the cut that htLines makes at the last colon:
        // "bob" with "x:y" would come back as user "bob:x". A line feed would add a line that has
        // no number in the collector.
        if (ok && !hash.contains(':') && !hash.contains('\n'))
            c.entry(number, w[0], hash);
        else
            c.other(number);
    }
    return c.read;
}

ServerFormRead readHaProxy(const QByteArray &bytes) {
    Collector c;
    const QList<QByteArray> lines = fileLines(bytes);
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        if (isComment(lines[i]))
            continue;
        const QList<QByteArray> w = words(lines[i]);
        if (w.first() == "userlist" && w.size() == 2)
            continue;
        // Takes exactly the four words that writeServerForm puts out. A user line with further
        // words, for example a groups list, is reported as unknown, since a rewrite would lose
        // them.
        if (w.size() == 4 && w[0] == "user" && w[2] == "password" && !w[3].contains(':'))
            c.entry(number, w[1], w[3]);
        else
            c.other(number);
    }
    return c.read;
}

ServerFormRead readKubernetes(const QByteArray &bytes) {
    // The manifest this program writes keeps the value on the key's line; the lines inside it
    // are numbered as they stand, which is what the reader of a report looks for.
    static const QRegularExpression auth(QStringLiteral("^\\s+auth:\\s*\"?([A-Za-z0-9+/=]*)\"?\\s*$"));
    bool inData = false;
    for (const QByteArray &line : fileLines(bytes)) {
        // A line that starts without a blank is a top-level key and decides whether the indented
        // lines after it count. An "auth:" under metadata is thus not mistaken for the value.
        if (!line.startsWith(' ') && !line.startsWith('\t'))
            inData = line.trimmed() == "data:";
        if (!inData)
            continue;
        const QRegularExpressionMatch m = auth.match(QString::fromLatin1(line));
        if (!m.hasMatch())
            continue;
        const QByteArray value = m.captured(1).toLatin1();
        // An empty value is a Secret without users, which is what writing an empty .htpasswd
        // gives, so it reads as no lines and not as an unknown one.
        if (value.isEmpty())
            return {};
        bool ok = false;
        const QByteArray htpasswd = fromBase64(value, &ok);
        if (ok)
            return {htpasswd, {}};
        // The value was found but is not base64; leaving the loop ends at the same answer as a
        // manifest without the key.
        break;
    }
    // A blank file reads as having no users, while text without a usable value yields one line
    // that is no user line, so that the difference shows up in a check.
    if (bytes.trimmed().isEmpty())
        return {};
    return {kNotAUserLine + "\r\n", {}};
}

} // namespace

QString serverFormName(ServerForm form) {
    return QLatin1String(info(form).name);
}

QStringList serverFormNames() {
    QStringList names;
    for (const FormInfo &f : kForms)
        names << QLatin1String(f.name);
    return names;
}

std::optional<ServerForm> serverFormNamed(const QString &name) {
    for (const FormInfo &f : kForms)
        if (name == QLatin1String(f.name))
            return f.form;
    return std::nullopt;
}

QString serverFormTitle(ServerForm form) {
    return QLatin1String(info(form).title);
}

QString serverFormFileName(ServerForm form) {
    return QLatin1String(info(form).fileName);
}

QString serverFormNameRefusal(ServerForm form, const QString &name) {
    if (form == ServerForm::Apache || form == ServerForm::Kubernetes)
        return {}; // the .htpasswd rules apply, checked where it is built
    // Both configuration languages split words at white space, quote with quotes and escape with
    // a backslash; Caddy opens blocks and placeholders with braces and starts an import with
    // the word "import", HAProxy starts a comment with "#" anywhere and expands "$" variables.
    static const QString forbidden = QStringLiteral("\"'`\\{}#$");
    // Caddy takes a leading "<<" as the start of a heredoc. An empty name is refused for both
    // forms because it would leave the line one word short.
    bool refused = name.isEmpty() || (form == ServerForm::Caddy && (name == QLatin1String("import") ||
                                                                   name.startsWith(QLatin1String("<<"))));
    for (const QChar ch : name)
        refused = refused || ch.isSpace() || ch.category() == QChar::Other_Control || forbidden.contains(ch);
    if (!refused)
        return {};
    QString shown = name;
    // Control characters become blanks in the shown copy, so a line break in the name cannot break
    // up the message.
    for (QChar &ch : shown)
        if (ch.category() == QChar::Other_Control)
            ch = u' ';
    return QStringLiteral("The user name \"%1\" cannot be written in a %2 configuration: spaces, quotes, braces, "
                          "backslashes, \"#\", \"$\" and line breaks would change its meaning there.")
        .arg(shown, form == ServerForm::Caddy ? QStringLiteral("Caddy") : QStringLiteral("HAProxy"));
}

QString serverFormListName(ServerForm form, const QString &siteName) {
    QString out;
    if (form == ServerForm::Kubernetes) {
        // A DNS subdomain: lower case letters, digits and inner hyphens.
        for (const QChar ch : siteName.toLower()) {
            // A run of other characters becomes one hyphen, and none at the start: "My Site (2)"
            // gives "my-site-2-basic-auth". Letters outside a to z count as other characters.
            const bool plain = (ch >= u'a' && ch <= u'z') || (ch >= u'0' && ch <= u'9');
            if (plain)
                out += ch;
            else if (!out.isEmpty() && !out.endsWith(u'-'))
                out += u'-';
        }
        while (out.endsWith(u'-'))
            out.chop(1);
        // The cut can land just behind a hyphen, hence the second trim. With the 11 characters of
        // the suffix the name has at most 59, within the 63 of a DNS label.
        out = out.left(48);
        while (out.endsWith(u'-'))
            out.chop(1);
        return out.isEmpty() ? QStringLiteral("basic-auth") : out + QStringLiteral("-basic-auth");
    }
    for (const QChar ch : siteName) {
        const bool plain = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                           ch == u'-' || ch == u'_' || ch == u'.' || ch == u':';
        // Here replacement is one for one, without merging: "My Site (2)" becomes "My_Site__2_".
        out += plain ? ch : u'_';
    }
    return out.isEmpty() ? QStringLiteral("users") : out;
}

ServerFormWrite writeServerForm(ServerForm form, const QByteArray &htpasswd, const QString &siteName) {
    ServerFormWrite w;
    if (form == ServerForm::Apache) {
        w.bytes = htpasswd;
        return w;
    }
    if (form == ServerForm::Kubernetes) {
        w.bytes = "apiVersion: v1\n"
                  "kind: Secret\n"
                  "metadata:\n"
                  "  name: " +
                  serverFormListName(form, siteName).toLatin1() +
                  "\n"
                  "type: Opaque\n"
                  "data:\n"
                  "  auth: \"" +
                  htpasswd.toBase64() + "\"\n";
        return w;
    }
    const QList<HtLine> lines = htLines(htpasswd);
    // Names are checked before the first byte is written, so a refusal leaves bytes empty instead
    // of holding half a file. Only the first refused name is reported.
    for (const HtLine &line : lines)
        if (QString why = serverFormNameRefusal(form, QString::fromUtf8(line.name)); !why.isEmpty()) {
            w.error = why;
            return w;
        }
    if (form == ServerForm::Caddy) {
        w.bytes = "basicauth {\n";
        for (const HtLine &line : lines)
            w.bytes += '\t' + line.name + ' ' + line.hash.toBase64() + '\n';
        w.bytes += "}\n";
        return w;
    }
    w.bytes = "userlist " + serverFormListName(form, siteName).toUtf8() + '\n';
    for (const HtLine &line : lines)
        w.bytes += "    user " + line.name + " password " + line.hash + '\n';
    return w;
}

ServerFormRead readServerForm(ServerForm form, const QByteArray &bytes) {
    switch (form) {
    case ServerForm::Apache:
        // The bytes are .htpasswd lines already, and the empty list says that their own numbering
        // holds.
        return {bytes, {}};
    case ServerForm::Caddy:
        return readCaddy(bytes);
    case ServerForm::HaProxy:
        return readHaProxy(bytes);
    case ServerForm::Kubernetes:
        return readKubernetes(bytes);
    }
    return {bytes, {}};
}

} // namespace qg
