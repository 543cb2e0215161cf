#include "shell/application.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Ties the window to its menu entry (org.quorvex.Quorvex.desktop), for its icon on Wayland too.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvex.Quorvex"));
    quorvex::Application quorvex;
    QObject::connect(&quorvex.window(), &quorvex::MainWindow::willBeDestroyed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    quorvex.window().show();
    return app.exec();
}
