#pragma once
// The end-to-end bench: the simulated device behind a real pseudo-terminal,
// offered as a virtual port, and the real application (window, serial port
// service, framing, commands) built after it, so the port box lists the device
// first and the port points at it. Message boxes are recorded and dismissed.

#include "devsim/device_server.h"
#include "app/application.h"
#include "support/message_box_catcher.h"
#include "support/system_texts.h"
#include "support/test_printing.h"

#include <QPushButton>

#include <chrono>
#include <functional>
#include <memory>

class Bench {
public:
    using Clock = std::chrono::steady_clock;

    explicit Bench(quorvex::devsim::DeviceOptions device = demoDevice(), bool startApp = true);
    ~Bench();

    static quorvex::devsim::DeviceOptions demoDevice();

    // Builds the application now (when the constructor was told not to).
    void startApp();

    quorvex::devsim::DeviceServer device;
    std::unique_ptr<MessageBoxCatcher> messages;

    quorvex::Application &app() { return *app_; }
    quorvex::qt::MainWindow &window() { return app_->window(); }
    quorvex::LinkState &link() { return app_->session().link(); }

    // Clicks a button as the operator does; returns when its handler has ended.
    void click(QPushButton *button);
    Clock::time_point clickedAt() const { return clickedAt_; }

    // What the device received, and where its terminal is, in Qt's types: the
    // one place where the window's tests take the simulator's std::string into
    // theirs (the device's own calls and its overrides speak std::string).
    QList<QByteArray> lines() const;
    QByteArray receivedBytes() const;
    QString terminalPath() const;
    // Milliseconds from the last click to when the device read line `index`.
    double msAfterClick(int index) const;

    // The four buttons' captions, connect first, then read, set, send.
    QStringList captions();
    bool allButtonsEnabled();

private:
    std::unique_ptr<quorvex::Application> app_;
    Clock::time_point clickedAt_ {};
};

// The four buttons' captions when no command runs: connect, read, set, send.
inline const QStringList kIdle = {system_texts::shown::connectIdle, system_texts::shown::readIdle,
                                  system_texts::shown::setIdle, system_texts::shown::sendIdle};
inline const QStringList kConnectedIdle = {system_texts::shown::connectLinked, system_texts::shown::readIdle,
                                           system_texts::shown::setIdle, system_texts::shown::sendIdle};

// A burst of the simulated device's reply, from the test's bytes.
quorvex::devsim::Burst burstOf(const QByteArray &bytes, std::chrono::milliseconds delay = {});

// Runs `action` once `ready` holds, checked every 2 ms, also while a command waits.
void when(QObject *context, std::function<bool()> ready, std::function<void()> action);

// Connects (the test fails when that does not succeed) and forgets the handshake's lines.
void connectBench(Bench &b);
