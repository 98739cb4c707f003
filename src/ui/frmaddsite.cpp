/*
 * Moves a site's name, folder and FTP settings between a TUsers record and a fixed-size form.
 * LoadFromSite fills the boxes, accept checks them and closes the dialog when nothing failed, and
 * StoreToSite writes them back, so storing belongs after an accepted run. The FTP check box steers
 * each step: it enables the FTP widgets, selects which checks run, and decides whether the FTP
 * fields are stored or cleared. The check box handlers hang on clicked, which Qt does not send for
 * setChecked, so code that ticks a box must call the handler itself.
 */
#include "frmaddsite.h"

#include "msgbox.h"
#include "ui_common_fieldcheck.h"
#include "ui_common_widgets.h"

#include <QCheckBox>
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


TFrmAddSite::TFrmAddSite(QWidget *owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Add Site"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *text = new TStorableCharsValidator(TStorableCharsValidator::Text, this);
    auto *pass = new TStorableCharsValidator(TStorableCharsValidator::Password, this);

    // Qt's tab order follows the order in which child widgets are created, so moving these lines
    // also changes how Tab walks through the form.
    txtSiteName = NewFieldEdit(this, "txtSiteName", text);
    TxtLocalDir = NewFieldEdit(this, "TxtLocalDir", text);
    ChkFTP = new QCheckBox(QStringLiteral("FTP Settings"), this);
    QFont bold = ChkFTP->font();
    bold.setBold(true);
    ChkFTP->setFont(bold);
    txtSiteAddress = NewFieldEdit(this, "txtSiteAddress", text);
    LabelSiteAddress = BuddyLabel(QStringLiteral("Host/Show:"), txtSiteAddress);
    TxtPort = new QLineEdit(this);
    TxtPort->setObjectName(QStringLiteral("TxtPort"));
    // Keeps signs and letters from being typed. An empty box still passes, and setText bypasses
    // validators, so PortValue and accept do their own checks.
    TxtPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), TxtPort));
    LabelPort = BuddyLabel(QStringLiteral("Port:"), TxtPort);
    TxtFtpUsername = NewFieldEdit(this, "TxtFtpUsername", text);
    LabelFtpUsername = BuddyLabel(QStringLiteral("Username:"), TxtFtpUsername);
    TxtPassword = NewFieldEdit(this, "TxtPassword", pass);
    LabelPassword = BuddyLabel(QStringLiteral("Password:"), TxtPassword);
    ChkHidePassword = new QCheckBox(QStringLiteral("Hide Password"), this);
    ChkHidePassword->setChecked(true);
    TxtRemoteDir = NewFieldEdit(this, "TxtRemoteDir", text);
    LabelRemoteFolder = BuddyLabel(QStringLiteral("Remote Folder:"), TxtRemoteDir);
    BtnTestConnection = new QPushButton(QStringLiteral("&Test Connection..."), this);
    // Push buttons in a QDialog are auto-default unless told otherwise. With this off, Enter
    // presses OK even while this button has the focus.
    BtnTestConnection->setAutoDefault(false);
    BtnOk = new QPushButton(QStringLiteral("&OK"), this);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BtnCancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    // The last widget of each grid row advances row; the ones before it must use it unchanged to
    // stay on the same line.
    int row = 0;
    grid->addWidget(BuddyLabel(QStringLiteral("Site name:"), txtSiteName), row, 0);
    grid->addWidget(txtSiteName, row++, 1, 1, 2);
    grid->addWidget(BuddyLabel(QStringLiteral("Local Folder:"), TxtLocalDir), row, 0);
    grid->addWidget(TxtLocalDir, row++, 1, 1, 2);
    grid->addWidget(ChkFTP, row++, 0, 1, 3);
    grid->addWidget(LabelSiteAddress, row, 0);
    grid->addWidget(txtSiteAddress, row++, 1, 1, 2);
    grid->addWidget(LabelPort, row, 0);
    grid->addWidget(TxtPort, row++, 1);
    grid->addWidget(LabelFtpUsername, row, 0);
    grid->addWidget(TxtFtpUsername, row++, 1, 1, 2);
    grid->addWidget(LabelPassword, row, 0);
    grid->addWidget(TxtPassword, row, 1);
    grid->addWidget(ChkHidePassword, row++, 2);
    grid->addWidget(LabelRemoteFolder, row, 0);
    grid->addWidget(TxtRemoteDir, row++, 1, 1, 2);
    grid->setColumnMinimumWidth(1, 240);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnTestConnection);
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);

    auto *layout = new QVBoxLayout(this);
    // Ties the dialog to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(ChkFTP, &QCheckBox::clicked, this, &TFrmAddSite::ChkFTPClick);
    connect(ChkHidePassword, &QCheckBox::clicked, this, &TFrmAddSite::ChkHidePasswordClick);
    connect(BtnTestConnection, &QPushButton::clicked, this, [this] {
        // Tested at click time, so the callback may be set after construction; calling an empty
        // std::function would throw.
        if (OnTestConnection)
            OnTestConnection(*this);
    });
    // QDialog::accept is virtual, so this connection runs the checks in TFrmAddSite::accept.
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // No click has happened yet, so both handlers run once by hand: the password starts masked,
    // and the FTP widgets start disabled because ChkFTP starts unticked.
    ChkHidePasswordClick();
    ChkFTPClick();
}

void TFrmAddSite::LoadFromSite(const TUsers &site) {
    txtSiteName->setText(site.Name);
    TxtLocalDir->setText(site.LocalDir);
    ChkFTP->setChecked(site.FTPSettings);
    if (site.FTPSettings) {
        txtSiteAddress->setText(site.SiteAddr);
        TxtPort->setText(QString::number(site.SitePort));
        TxtFtpUsername->setText(site.SiteUser);
        TxtPassword->setText(site.SitePassword);
        TxtRemoteDir->setText(site.SiteRemoteDir);
    }
    // setChecked sends no clicked signal, so the FTP widgets are brought in line with the loaded
    // flag here.
    ChkFTPClick();
}

void TFrmAddSite::StoreToSite(TUsers &site) const {
    site.Name = txtSiteName->text();
    site.LocalDir = TxtLocalDir->text();
    site.FTPSettings = ChkFTP->isChecked();
    if (site.FTPSettings) {
        site.SiteAddr = txtSiteAddress->text();
        // PortValue gives nullopt for text that is no valid number, and that would be stored as 0;
        // accept refuses such text first.
        site.SitePort = PortValue().value_or(0);
        site.SiteUser = TxtFtpUsername->text();
        site.SitePassword = TxtPassword->text();
        site.SiteRemoteDir = TxtRemoteDir->text();
    } else {
        site.SiteAddr.clear();
        site.SitePort = 0;
        site.SiteUser.clear();
        site.SitePassword.clear();
        site.SiteRemoteDir.clear();
    }
}

// Empty text must be caught first, because toLongLong reports it as a failure. Parsing in 64 bits
// lets the range test see values just past the limit: "2147483647" is returned, "2147483648" gives
// nullopt, and digits too long even for 64 bits clear ok.
std::optional<int32_t> TFrmAddSite::PortValue() const {
    const QString text = TxtPort->text();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < 0 || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(value);
}

void TFrmAddSite::showEvent(QShowEvent *event) {
    // Catches a ChkFTP state set from code since construction, before the dialog becomes visible.
    ChkFTPClick();
    QDialog::showEvent(event);
    // Runs after QDialog::showEvent, which does its own placing and would otherwise override this.
    // On a 1920x1040 area at the origin, a 400x300 dialog goes to 959-199, 519-149, that is 760,
    // 370.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFrmAddSite::ChkFTPClick() {
    const bool on = ChkFTP->isChecked();
    // The element type is spelled out because the list mixes edits, labels, a check box and a
    // button, from which no common type can be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{
             txtSiteAddress, TxtPort, TxtFtpUsername, TxtPassword, TxtRemoteDir, LabelSiteAddress, LabelPort,
             LabelFtpUsername, LabelPassword, LabelRemoteFolder, ChkHidePassword, BtnTestConnection})
        w->setEnabled(on);
}

void TFrmAddSite::ChkHidePasswordClick() {
    // Only the display changes; text() still returns the real password, so checks and storing do
    // not depend on this box.
    TxtPassword->setEchoMode(ChkHidePassword->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
}

void TFrmAddSite::accept() {
    // Every check runs, so the user sees all that is missing; the focus ends on the last.
    bool ok = true;
    // Shows one warning, moves the focus to the box concerned and records the failure without
    // leaving accept, so one press of OK can raise several messages in a row.
    auto fail = [&ok, this](const QString &message, QLineEdit *box) {
        MsgBox(message).WindowCaption(QStringLiteral("Warning")).Warning().Execute(this);
        box->setFocus(Qt::OtherFocusReason);
        ok = false;
    };
    const bool ftp = ChkFTP->isChecked();
    if (txtSiteName->text().isEmpty())
        fail(QStringLiteral("Please fill the site name"), txtSiteName);
    if (ftp) {
        if (txtSiteAddress->text().isEmpty())
            fail(QStringLiteral("Please fill the FTP Host/Server"), txtSiteAddress);
        // Emptiness needs its own test, since PortValue returns 0 for an empty box and would let
        // it pass.
        if (TxtPort->text().isEmpty())
            fail(QStringLiteral("Please fill the FTP Host/Server port"), TxtPort);
        else if (!PortValue())
            fail(QStringLiteral("The FTP port must be a number from 0 to %1").arg(std::numeric_limits<int32_t>::max()),
                 TxtPort);
        if (TxtFtpUsername->text().isEmpty())
            fail(QStringLiteral("Please fill the FTP username"), TxtFtpUsername);
        if (TxtRemoteDir->text().isEmpty())
            fail(QStringLiteral("Please fill the FTP remote folder for the HTPasswrd file"), TxtRemoteDir);
    }
    // Values the project file could only keep changed or cut.
    struct Field {
        QLineEdit *box;
        const char *label;
        bool password;
        bool ftpOnly;
    };
    // The password flag selects the checker, and ftpOnly rows are skipped without FTP settings,
    // because StoreToSite clears those fields anyway. The port is absent since it was checked as a
    // number above.
    const Field fields[] = {{txtSiteName, "Site name", false, false},     {TxtLocalDir, "Local Folder", false, false},
                            {txtSiteAddress, "Host/Server", false, true}, {TxtFtpUsername, "FTP Username", false, true},
                            {TxtPassword, "FTP Password", true, true},    {TxtRemoteDir, "Remote Folder", false, true}};
    for (const Field &f : fields) {
        if (f.ftpOnly && !ftp)
            continue;
        const QString label = QLatin1String(f.label);
        const QString problem =
            f.password ? PasswordFieldProblem(label, f.box->text()) : TextFieldProblem(label, f.box->text());
        // An empty string from the checkers means the value can be kept as typed.
        if (!problem.isEmpty())
            fail(problem, f.box);
    }
    // After a failure the dialog stays open with the typed values still in place.
    if (ok)
        QDialog::accept();
}

} // namespace qg
