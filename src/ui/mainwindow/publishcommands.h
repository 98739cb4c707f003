#pragma once
// The .htpasswd commands: write the selected site's file where the user picks, upload it by
// FTP, FTPS or SFTP, and compare the deployed files of the selected sites with their active
// users (and rewrite the ones that differ, on request).
#include "ui/mainwindow/workspace.h"

namespace qg {

class PublishCommands : public WindowCommands {
    Q_OBJECT
public:
    PublishCommands(const Workspace &workspace, QObject *parent);

    void createHtpasswd();
    void uploadHtpasswd();
    void checkDeployedFiles();
    // Writes the .htpasswd of the first selected node's site; false with the reason on failure.
    bool exportHtPasswdFile(const QString &path, QString *error = nullptr);
};

} // namespace qg
