#include "ui/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillgate"));
    QApplication::setOrganizationName(QStringLiteral("Veldmark"));
    qg::TFrmMain window;
    window.show();
    return app.exec();
}
