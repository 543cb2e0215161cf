/*
 * Makes the link state, the window and the framing in that order, connects the window's signals to
 * the procedures, and then runs the start-up steps directly. Finished frames come back from the
 * framing through a callback that writes them to the receive box.
 */
#include "shell/application.h"

#include "commands/connect_commands.h"
#include "commands/parameter_commands.h"
#include "commands/send_command.h"
#include "protocol/gbk_text.h"
#include "protocol/parameter_record.h"
#include "shell/port_box.h"
#include "shell/startup.h"

namespace quorvex {

Application::Application()
    : link_(std::make_unique<LinkState>()),
      window_(std::make_unique<MainWindow>()),
      framing_(std::make_unique<ReceiveFraming>(*link_,
                                                [this](const QByteArray &frame) {
                                                    // Frames can still be finished after the operator
                                                    // has closed the window; they are dropped here.
                                                    if (window_->exists())
                                                        window_->receiveBox()->writeText(fromGbk(frame));
                                                })),
      context_{*link_, *window_}
{
    // Connected before the start-up steps, so signals raised while these fill the controls already
    // reach their handlers.
    routeEvents();
    // The window's created event: the port list first, then the start-up settings.
    initPortList(context_);
    onWindowCreated(context_);
}

Application::~Application() = default;

void Application::routeEvents()
{
    MainWindow &w = *window_;
    // The lambdas outlive this function, so they copy the pointer. It stays valid because an
    // Application cannot be copied or moved.
    Context *ctx = &context_;
    QObject::connect(&w.port(), &SerialPortService::onByte, framing_.get(), &ReceiveFraming::onSerialByte);
    // With the framing as receiver, Qt drops this connection when the framing is destroyed, which
    // happens before the window goes.
    QObject::connect(&w, &MainWindow::willBeDestroyed, framing_.get(),
                     [this] { onWindowDestroying(context_, *framing_); });
    QObject::connect(w.connectButton(), &QPushButton::clicked, &w, [ctx] { onConnectClicked(*ctx); });
    QObject::connect(w.readButton(), &QPushButton::clicked, &w, [ctx] { onReadClicked(*ctx); });
    QObject::connect(w.setButton(), &QPushButton::clicked, &w, [ctx] { onSetClicked(*ctx); });
    QObject::connect(w.sendButton(), &QPushButton::clicked, &w, [ctx] { onSendClicked(*ctx); });
    QObject::connect(w.timeoutBox(), &EditBox::changed, &w, [ctx] { onTimeoutBoxChanged(*ctx); });
    QObject::connect(w.intervalBox(), &EditBox::changed, &w, [ctx] { onIntervalBoxChanged(*ctx); });
    QObject::connect(w.portBox(), &DropDownList::willPopUp, &w, [ctx] { refillPortList(*ctx); });
    QObject::connect(w.portBox(), &DropDownList::itemSelected, &w, [ctx] { onPortSelected(*ctx); });
}

} // namespace quorvex
