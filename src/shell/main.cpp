#include "shell/application.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    quorvex::Application quorvex;
    QObject::connect(&quorvex.window(), &quorvex::MainWindow::willBeDestroyed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    quorvex.window().show();
    return app.exec();
}
