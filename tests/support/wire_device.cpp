/*
 * Runs the real application against a simulated device and reads back what that device received.
 * The constructor starts the device before it builds the application, and the destructor closes
 * the window and destroys the application before it stops the device. startApp() must have run
 * before window(), link() or captions() is used, since those reach through app_. The free
 * functions build on this to hold back an action until a condition is met and to connect.
 */
#include "support/wire_device.h"

#include <QTest>
#include <QTimer>

using namespace quorvex;
using namespace quorvex::qt;

Bench::Bench(devsim::DeviceOptions deviceOptions, bool start)
    : device(devsim::ServerOptions{deviceOptions, false})
{
    if (!device.start("bench-device"))
        qFatal("the simulated device did not start");
    messages = std::make_unique<MessageBoxCatcher>();
    if (start)
        startApp();
}

Bench::~Bench()
{
    if (app_ && app_->window().exists())
        app_->window().close();
    app_.reset();
    device.stop();
}

devsim::DeviceOptions Bench::demoDevice()
{
    devsim::DeviceOptions options;
    options.demo = true;
    return options;
}

void Bench::startApp()
{
    app_ = std::make_unique<Application>();
    app_->window().show();
}

void Bench::click(QPushButton *button)
{
    clickedAt_ = Clock::now();
    QTest::mouseClick(button, Qt::LeftButton);
}

QList<QByteArray> Bench::lines() const
{
    QList<QByteArray> out;
    for (const devsim::ReceivedLine &l : device.receivedLines())
        out << QByteArray::fromStdString(l.line);
    return out;
}

QByteArray Bench::receivedBytes() const { return QByteArray::fromStdString(device.receivedBytes()); }

QString Bench::terminalPath() const { return QString::fromStdString(device.terminalPath()); }

// Gives -1 for an index with no received line. Until click() has run, the start point is the
// clock's epoch, so the time says nothing about a click.
double Bench::msAfterClick(int index) const
{
    const auto received = device.receivedLines();
    if (index < 0 || size_t(index) >= received.size())
        return -1;
    return std::chrono::duration<double, std::milli>(received[size_t(index)].at - clickedAt_).count();
}

QStringList Bench::captions()
{
    MainWindow &w = window();
    return {w.connectButton()->text(), w.readButton()->text(), w.setButton()->text(), w.sendButton()->text()};
}

bool Bench::allButtonsEnabled()
{
    MainWindow &w = window();
    return w.connectButton()->isEnabled() && w.readButton()->isEnabled() && w.setButton()->isEnabled()
        && w.sendButton()->isEnabled();
}

devsim::Burst burstOf(const QByteArray &bytes, std::chrono::milliseconds delay)
{
    return {bytes.toStdString(), delay};
}

void when(QObject *context, std::function<bool()> ready, std::function<void()> action)
{
    auto *timer = new QTimer(context);
    timer->setInterval(2);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, context, [timer, ready, action] {
        if (ready()) {
            // Stopping comes before the action: an action that runs an event loop of its own would
            // otherwise be started again by the next 2 ms tick.
            timer->stop();
            timer->deleteLater();
            action();
        }
    });
    timer->start();
}

void connectBench(Bench &b)
{
    b.click(b.window().connectButton());
    QCOMPARE(b.link().connected, 1);
    QCOMPARE(b.captions(), kConnectedIdle);
    b.device.clearRecords();
}
