#include "app/application.h"
#include "link/serial_port.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Usage: quorvex [Qt options]\n"
    "The settings tool for the four-port serial device: connects through a serial\n"
    "port in the device's power-on window, reads and writes its ten parameters and\n"
    "sends a free line of text.\n"
    "\n"
    "  --help       this text\n"
    "  --version    the program's version\n"
    "\n"
    "The window reads no other option; Qt's own (-platform NAME, -style NAME, ...) go to Qt.\n";

} // namespace

int main(int argc, char *argv[])
{
    // Answered before the application object exists, so they need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("quorvex " QUORVEX_VERSION);
            return 0;
        }
    }

    // A window ended by SIGTERM, SIGHUP or SIGINT leaves no lock file behind.
    quorvex::releasePortLocksOnSignals();
    QApplication app(argc, argv);
    // Ties the window to its menu entry (org.quorvex.Quorvex.desktop), for its icon on Wayland too.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvex.Quorvex"));
    quorvex::Application quorvex;
    QObject::connect(&quorvex.window(), &quorvex::qt::MainWindow::willBeDestroyed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    quorvex.window().show();
    return app.exec();
}
