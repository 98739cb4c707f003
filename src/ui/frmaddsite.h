#pragma once
// TFrmAddSite: the modal dialog in which a site's name, local folder and FTP settings are
// typed and checked before they are stored. Its connection test is supplied by the window
// through OnTestConnection.
#include "model/users.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qg {

class TFrmAddSite : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAddSite(QWidget *owner = nullptr);

    // Edit Site: fills the boxes from a site (the FTP boxes only when it has FTP settings).
    void LoadFromSite(const TUsers &site);
    // Edit Site: stores the boxes into a site; without FTP settings the five FTP fields are cleared.
    void StoreToSite(TUsers &site) const;
    // The port box as a number: 0 when empty, nullopt when it does not fit a 32-bit integer.
    std::optional<int32_t> PortValue() const;

    // Runs when "&Test Connection..." is pressed (the FTP test lives with the FTP client).
    std::function<void(TFrmAddSite &dialog)> OnTestConnection;

    void ChkFTPClick();
    void ChkHidePasswordClick();

    QLineEdit *txtSiteName = nullptr;
    QLineEdit *TxtLocalDir = nullptr;
    QCheckBox *ChkFTP = nullptr;
    QLabel *LabelSiteAddress = nullptr;
    QLineEdit *txtSiteAddress = nullptr;
    QLabel *LabelPort = nullptr;
    QLineEdit *TxtPort = nullptr;
    QLabel *LabelFtpUsername = nullptr;
    QLineEdit *TxtFtpUsername = nullptr;
    QLabel *LabelPassword = nullptr;
    QLineEdit *TxtPassword = nullptr;
    QCheckBox *ChkHidePassword = nullptr;
    QLabel *LabelRemoteFolder = nullptr;
    QLineEdit *TxtRemoteDir = nullptr;
    QPushButton *BtnTestConnection = nullptr;
    QPushButton *BtnOk = nullptr;
    QPushButton *BtnCancel = nullptr;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace qg
