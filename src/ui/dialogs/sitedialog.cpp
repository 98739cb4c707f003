/*
 * Builds a modal form for one site and moves its values between the boxes and a Record. The FTP
 * check box is the main switch: chkFtpClick enables the FTP controls from it, and storeToSite,
 * sshKeyFile and accept read it to decide whether those boxes count. To edit a site, loadFromSite
 * comes before the dialog is shown and storeToSite after OK, because the values are checked in
 * accept. The server form and the SSH key file do not travel in the Record, so they are set and
 * read separately.
 */
#include "ui/dialogs/sitedialog.h"

#include "ui/dialogs/screenfit.h"

#include "ui/dialogs/filedialog.h"
#include "ui/dialogs/taskmessage.h"
#include "ui/widgets/storablecharsvalidator.h"
#include "ui/common/formwidgets.h"
#include "ui/widgets/fieldnotice.h"
#include "publish/ftpclient.h"
#include "publish/sshkey.h"
#include "app/settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>
#include <limits>

namespace qg {


SiteDialog::SiteDialog(QWidget *owner) : QDialog(owner) {
    setWindowTitle(tr("Add Site"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    const auto text = StorableCharsValidator::Text;

    txtSiteName = newFieldEdit(this, "siteNameEdit", text);
    m_localDirEdit = newFieldEdit(this, "localDirEdit", text);
    m_browseButton = new QPushButton(tr("Browse..."), this);
    m_browseButton->setObjectName(QStringLiteral("localDirBrowseButton"));
    // A QPushButton in a dialog is auto-default unless told otherwise and takes over Enter while
    // it has the focus. The side buttons switch that off, so Enter stays with OK.
    m_browseButton->setAutoDefault(false);
    m_serverCombo = new QComboBox(this);
    m_serverCombo->setObjectName(QStringLiteral("serverCombo"));
    // The title is what the user sees; the name goes in as item data, and serverForm and
    // setServerForm look entries up by it. Every name listed must therefore be known to
    // serverFormNamed.
    for (const QString &name : serverFormNames())
        m_serverCombo->addItem(serverFormTitle(*serverFormNamed(name)), name);
    m_ftpCheck = new QCheckBox(tr("FTP Settings"), this);
    m_ftpCheck->setObjectName(QStringLiteral("ftpCheck"));
    QFont bold = m_ftpCheck->font();
    bold.setBold(true);
    m_ftpCheck->setFont(bold);
    txtSiteAddress = newFieldEdit(this, "siteAddressEdit", text);
    m_siteAddressLabel = buddyLabel(tr("Host/Server:"), txtSiteAddress);
    m_portEdit = new QLineEdit(this);
    m_portEdit->setObjectName(QStringLiteral("portEdit"));
    // The pattern accepts an empty box and any run of digits, so 99999 can be typed; the range is
    // left to portValue.
    m_portEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_portEdit));
    connect(m_portEdit, &QLineEdit::inputRejected, this,
            [this] { FieldNotice::showUnder(m_portEdit, tr("The port takes digits only.")); });
    m_portLabel = buddyLabel(tr("Port:"), m_portEdit);
    m_ftpUsernameEdit = newFieldEdit(this, "ftpUserNameEdit", text);
    m_ftpUsernameLabel = buddyLabel(tr("Username:"), m_ftpUsernameEdit);
    m_passwordEdit = newFieldEdit(this, "ftpPasswordEdit", StorableCharsValidator::Password);
    m_passwordLabel = buddyLabel(tr("Password:"), m_passwordEdit);
    m_hidePasswordCheck = new QCheckBox(tr("Hide Password"), this);
    m_hidePasswordCheck->setChecked(true);
    m_remoteDirEdit = newFieldEdit(this, "remoteDirEdit", text);
    m_remoteFolderLabel = buddyLabel(tr("Remote Folder:"), m_remoteDirEdit);
    m_sshKeyFileEdit = newFieldEdit(this, "sshKeyFileEdit", text);
    m_sshKeyFileEdit->setPlaceholderText(tr("SFTP: the SSH agent's keys only"));
    m_sshKeyFileLabel = buddyLabel(tr("SSH Key File:"), m_sshKeyFileEdit);
    m_sshKeyBrowseButton = new QPushButton(tr("Browse..."), this);
    m_sshKeyBrowseButton->setObjectName(QStringLiteral("sshKeyBrowseButton"));
    m_sshKeyBrowseButton->setAutoDefault(false);
    m_testConnectionButton = new QPushButton(tr("&Test Connection..."), this);
    m_testConnectionButton->setAutoDefault(false);
    m_okButton = new QPushButton(tr("&OK"), this);
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(tr("&Cancel"), this);
    m_cancelButton->setAutoDefault(false);

    // Column 0 holds labels, column 1 the boxes and column 2 a side control; a box without one
    // spans columns 1 and 2. Only the last widget of a line advances row.
    auto *grid = new QGridLayout;
    int row = 0;
    grid->addWidget(buddyLabel(tr("Site name:"), txtSiteName), row, 0);
    grid->addWidget(txtSiteName, row++, 1, 1, 2);
    grid->addWidget(buddyLabel(tr("Local Folder:"), m_localDirEdit), row, 0);
    grid->addWidget(m_localDirEdit, row, 1);
    grid->addWidget(m_browseButton, row++, 2);
    grid->addWidget(buddyLabel(tr("Server:"), m_serverCombo), row, 0);
    grid->addWidget(m_serverCombo, row++, 1, 1, 2);
    grid->addWidget(m_ftpCheck, row++, 0, 1, 3);
    grid->addWidget(m_siteAddressLabel, row, 0);
    grid->addWidget(txtSiteAddress, row++, 1, 1, 2);
    grid->addWidget(m_portLabel, row, 0);
    grid->addWidget(m_portEdit, row++, 1);
    grid->addWidget(m_ftpUsernameLabel, row, 0);
    grid->addWidget(m_ftpUsernameEdit, row++, 1, 1, 2);
    grid->addWidget(m_passwordLabel, row, 0);
    grid->addWidget(m_passwordEdit, row, 1);
    grid->addWidget(m_hidePasswordCheck, row++, 2);
    grid->addWidget(m_remoteFolderLabel, row, 0);
    grid->addWidget(m_remoteDirEdit, row++, 1, 1, 2);
    grid->addWidget(m_sshKeyFileLabel, row, 0);
    grid->addWidget(m_sshKeyFileEdit, row, 1);
    grid->addWidget(m_sshKeyBrowseButton, row++, 2);
    grid->setColumnMinimumWidth(1, 240);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_testConnectionButton);
    buttons->addStretch(1);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);

    auto *layout = new QVBoxLayout(this);
    // The dialog is held at its layout's size hint, so it gets smaller only when something inside
    // asks for less. The scroll area around the grid does that on a small screen.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(scrollWhenTooLarge(grid, this));
    layout->addLayout(buttons);

    // clicked comes from the user's action only, not from setChecked, so loading a site never puts
    // 21 into the box by this path.
    connect(m_ftpCheck, &QCheckBox::clicked, this, [this](bool on) {
        // FTP's usual port stands in the box until the user types another.
        if (on && m_portEdit->text().isEmpty())
            m_portEdit->setText(QStringLiteral("21"));
        chkFtpClick();
    });
    connect(m_browseButton, &QPushButton::clicked, this, &SiteDialog::browseLocalFolder);
    connect(m_hidePasswordCheck, &QCheckBox::clicked, this, &SiteDialog::chkHidePasswordClick);
    connect(m_sshKeyBrowseButton, &QPushButton::clicked, this, &SiteDialog::browseSshKeyFile);
    // onTestConnection is looked up at the press, so it may be set after construction; while it is
    // empty the button does nothing.
    connect(m_testConnectionButton, &QPushButton::clicked, this, [this] {
        if (onTestConnection)
            onTestConnection(*this);
    });
    // accept is virtual, so naming the base class here still runs the checks in
    // SiteDialog::accept.
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Neither handler has run yet, so both are called once to match the echo mode and the enabled
    // states to the check boxes.
    chkHidePasswordClick();
    chkFtpClick();
}

// Meant for a fresh dialog: without FTP settings the FTP boxes are not emptied, they just keep
// what they hold.
void SiteDialog::loadFromSite(const Record &site) {
    txtSiteName->setText(site.name);
    m_localDirEdit->setText(site.localDir);
    m_ftpCheck->setChecked(site.ftpSettings);
    if (site.ftpSettings) {
        txtSiteAddress->setText(site.siteAddr);
        m_portEdit->setText(QString::number(site.sitePort));
        m_ftpUsernameEdit->setText(site.siteUser);
        m_passwordEdit->setText(site.sitePassword);
        m_remoteDirEdit->setText(site.siteRemoteDir);
    }
    // setChecked does not emit clicked, so the enabled states have to be refreshed by hand.
    chkFtpClick();
}

void SiteDialog::storeToSite(Record &site) const {
    site.name = txtSiteName->text();
    site.localDir = m_localDirEdit->text();
    site.ftpSettings = m_ftpCheck->isChecked();
    if (site.ftpSettings) {
        site.siteAddr = txtSiteAddress->text();
        // After a successful accept the port is a real one. Called without it, an empty box or
        // 70000 is stored as 0.
        site.sitePort = portValue().value_or(0);
        site.siteUser = m_ftpUsernameEdit->text();
        site.sitePassword = m_passwordEdit->text();
        site.siteRemoteDir = m_remoteDirEdit->text();
    } else {
        // Unticking FTP only disables the boxes and the record may hold older values, so both the
        // login and the password are wiped here explicitly.
        site.siteAddr.clear();
        site.sitePort = 0;
        site.siteUser.clear();
        site.sitePassword.clear();
        site.siteRemoteDir.clear();
    }
}

std::optional<int32_t> SiteDialog::portValue() const {
    const QString text = m_portEdit->text();
    // Empty counts as 0 and not as an error, so a caller that must have a port has to test for the
    // empty box itself, as accept does. "0" gives nullopt, "021" gives 21 and "65536" gives
    // nullopt.
    if (text.isEmpty())
        return 0;
    bool ok = false;
    // Parsed in 64 bits so that 70000 arrives whole for the range check; a run of digits too long
    // even for that clears ok.
    const qlonglong value = text.toLongLong(&ok);
    // A TCP port: 0 and anything above 65535 cannot be connected to.
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return int32_t(value);
}

// The box keeps its text while FTP is off, so the check box decides whether the path counts.
// Spaces around a pasted path are dropped, and accept tests this same trimmed value.
QString SiteDialog::sshKeyFile() const {
    return m_ftpCheck->isChecked() ? m_sshKeyFileEdit->text().trimmed() : QString();
}

void SiteDialog::setSshKeyFile(const QString &path) {
    m_sshKeyFileEdit->setText(path);
}

ServerForm SiteDialog::serverForm() const {
    // Falls back to Apache when the selected item's data names no known form.
    return serverFormNamed(m_serverCombo->currentData().toString()).value_or(ServerForm::Apache);
}

void SiteDialog::setServerForm(ServerForm form) {
    // findData returns -1 for a form that is not listed; the lower bound of 0 then selects the
    // first entry instead of leaving the combo blank.
    m_serverCombo->setCurrentIndex(std::max(0, m_serverCombo->findData(serverFormName(form))));
}

ServerForm serverFormFor(const Record &site) {
    return readSiteServerForm(getSettingsFileName(), site);
}

void keepServerForm(QWidget *owner, const Record &site, ServerForm form) {
    QString error;
    // The failure is only reported: nothing is returned, so the caller carries on either way.
    if (!writeSiteServerForm(getSettingsFileName(), site, form, &error))
        (void)taskMessage(QCoreApplication::translate("qg::SiteDialog", "The site's server was not kept"))
            .text(error)
            .error()
            .ok()
            .execute(owner);
}

void SiteDialog::browseSshKeyFile() {
    FileDialog dialog;
    const QString current = m_sshKeyFileEdit->text();
    // An empty box starts in the .ssh folder of the user's home; otherwise the chooser opens
    // beside the current file, so /keys/site1 opens /keys. Cancelling leaves the box as it was.
    dialog.directory = current.isEmpty() ? QDir::homePath() + QStringLiteral("/.ssh") : QFileInfo(current).absolutePath();
    dialog.nameFilters = {tr("All Files (*)")};
    if (const std::optional<QString> file = dialog.execOpen(this))
        m_sshKeyFileEdit->setText(*file);
}

void SiteDialog::showEvent(QShowEvent *event) {
    chkFtpClick();
    QDialog::showEvent(event);
    // The scroll area's event filter has already fitted the size, so rect() is final here. With
    // 1920 x 1040 available at the origin and a 400 x 300 dialog, (959, 519) minus (199, 149)
    // moves it to (760, 370).
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void SiteDialog::chkFtpClick() {
    const bool on = m_ftpCheck->isChecked();
    // Disabling keeps the text, so unticking and ticking again brings the values back. A new FTP
    // control needs its label and box added to this list.
    for (QWidget *w : std::initializer_list<QWidget *>{
             txtSiteAddress, m_portEdit, m_ftpUsernameEdit, m_passwordEdit, m_remoteDirEdit, m_siteAddressLabel, m_portLabel,
             m_ftpUsernameLabel, m_passwordLabel, m_remoteFolderLabel, m_hidePasswordCheck, m_testConnectionButton,
             m_sshKeyFileLabel, m_sshKeyFileEdit, m_sshKeyBrowseButton})
        w->setEnabled(on);
}

void SiteDialog::browseLocalFolder() {
    FileDialog dialog;
    dialog.directory = m_localDirEdit->text();
    if (const std::optional<QString> folder = dialog.execFolder(this))
        m_localDirEdit->setText(QDir::toNativeSeparators(*folder));
}

void SiteDialog::chkHidePasswordClick() {
    m_passwordEdit->setEchoMode(m_hidePasswordCheck->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
}

void SiteDialog::accept() {
    // Every check runs, so the user sees all that is missing; the focus ends on the last.
    bool ok = true;
    // ok only ever goes from true to false, so a later check that passes cannot hide an earlier
    // failure.
    auto fail = [&ok, this](const QString &message, QLineEdit *box) {
        taskMessage(message).windowCaption(tr("Warning")).warning().execute(this);
        box->setFocus(Qt::OtherFocusReason);
        ok = false;
    };
    const bool ftp = m_ftpCheck->isChecked();
    if (txtSiteName->text().isEmpty())
        fail(tr("Please fill the site name"), txtSiteName);
    if (ftp) {
        if (txtSiteAddress->text().isEmpty())
            fail(tr("Please fill the FTP Host/Server"), txtSiteAddress);
        // Emptiness is tested first because portValue returns 0 for an empty box, which would pass
        // as a value.
        if (m_portEdit->text().isEmpty())
            fail(tr("Please fill the FTP Host/Server port"), m_portEdit);
        else if (!portValue())
            fail(tr("The FTP port must be a number from 1 to 65535"), m_portEdit);
        if (m_ftpUsernameEdit->text().isEmpty())
            fail(tr("Please fill the FTP username"), m_ftpUsernameEdit);
        if (m_remoteDirEdit->text().isEmpty())
            fail(tr("Please fill the FTP remote folder for the HTPasswd file"), m_remoteDirEdit);
        // The key is optional, and the chain reports at most one problem with it. A host that
        // cannot be parsed skips the scheme test. The last test asks only whether the file could
        // be judged: encrypted or not, both pass.
        if (const QString key = sshKeyFile(); !key.isEmpty()) {
            const auto host = parseFtpHost(txtSiteAddress->text());
            QString problem;
            if (host && host->security != FtpSecurity::Sftp)
                fail(tr("An SSH key file is used by sftp:// sites only; clear it or start the host with sftp://"),
                     m_sshKeyFileEdit);
            else if (!QDir::isAbsolutePath(key))
                fail(tr("Please give the SSH key file with its full path"), m_sshKeyFileEdit);
            else if (!sshKeyIsEncrypted(key, &problem))
                fail(problem, m_sshKeyFileEdit);
        }
    }
    // Values the project file could only keep changed or cut.
    struct Field {
        QLineEdit *box;
        // Marked with QT_TR_NOOP in the table so the text is collected for translation; tr turns
        // it into the user's language in the loop.
        const char *label;
        bool password;
        // These boxes are skipped while FTP is off, since storeToSite then clears their fields
        // instead of storing the text.
        bool ftpOnly;
    };
    const Field fields[] = {{txtSiteName, QT_TR_NOOP("Site name"), false, false},
                            {m_localDirEdit, QT_TR_NOOP("Local Folder"), false, false},
                            {txtSiteAddress, QT_TR_NOOP("Host/Server"), false, true},
                            {m_ftpUsernameEdit, QT_TR_NOOP("FTP Username"), false, true},
                            {m_passwordEdit, QT_TR_NOOP("FTP Password"), true, true},
                            {m_remoteDirEdit, QT_TR_NOOP("Remote Folder"), false, true}};
    for (const Field &f : fields) {
        if (f.ftpOnly && !ftp)
            continue;
        const QString label = tr(f.label);
        const QString problem =
            f.password ? passwordFieldProblem(label, f.box->text()) : textFieldProblem(label, f.box->text());
        if (!problem.isEmpty())
            fail(problem, f.box);
    }
    // After any failure the dialog stays open with everything typed still in place.
    if (ok)
        QDialog::accept();
}

} // namespace qg
