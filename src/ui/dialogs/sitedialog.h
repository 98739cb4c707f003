#pragma once
// SiteDialog: the modal dialog in which a site's name, local folder and FTP settings are
// typed and checked before they are stored. Its connection test is supplied by the window
// through onTestConnection.
#include "interchange/serverforms.h"
#include "model/users.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qg {

class SiteDialog : public QDialog {
    Q_OBJECT
public:
    explicit SiteDialog(QWidget *owner = nullptr);

    // Edit Site: fills the boxes from a site (the FTP boxes only when it has FTP settings).
    void loadFromSite(const Record &site);
    // Edit Site: stores the boxes into a site; without FTP settings the five FTP fields are cleared.
    void storeToSite(Record &site) const;
    // The port box as a number: 0 when empty, nullopt when it is not a port from 1 to 65535.
    std::optional<int32_t> portValue() const;
    // The private key an SFTP site logs in with besides the SSH agent's keys. The project file
    // has no place for it: the window keeps it in the settings.
    QString sshKeyFile() const;
    void setSshKeyFile(const QString &path);
    // The web server the site's users are deployed to, which decides the file's form and name.
    // Kept in the settings as well (see keepServerForm).
    ServerForm serverForm() const;
    void setServerForm(ServerForm form);

    // Runs when "&Test Connection..." is pressed (the FTP test lives with the FTP client).
    std::function<void(SiteDialog &dialog)> onTestConnection;

    void chkFtpClick();
    void browseLocalFolder();
    void chkHidePasswordClick();
    void browseSshKeyFile();

    QLineEdit *txtSiteName = nullptr;
    QLineEdit *m_localDirEdit = nullptr;
    QPushButton *m_browseButton = nullptr;
    QComboBox *m_serverCombo = nullptr;
    QCheckBox *m_ftpCheck = nullptr;
    QLabel *m_siteAddressLabel = nullptr;
    QLineEdit *txtSiteAddress = nullptr;
    QLabel *m_portLabel = nullptr;
    QLineEdit *m_portEdit = nullptr;
    QLabel *m_ftpUsernameLabel = nullptr;
    QLineEdit *m_ftpUsernameEdit = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *m_passwordEdit = nullptr;
    QCheckBox *m_hidePasswordCheck = nullptr;
    QLabel *m_remoteFolderLabel = nullptr;
    QLineEdit *m_remoteDirEdit = nullptr;
    QLabel *m_sshKeyFileLabel = nullptr;
    QLineEdit *m_sshKeyFileEdit = nullptr;
    QPushButton *m_sshKeyBrowseButton = nullptr;
    QPushButton *m_testConnectionButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
};

// The form the settings keep for a site, and keeping one after the dialog; a failure to write
// the settings is shown to the user.
ServerForm serverFormFor(const Record &site);
void keepServerForm(QWidget *owner, const Record &site, ServerForm form);

} // namespace qg
