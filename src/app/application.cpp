#include "app/application.h"

#include "commands/connect_commands.h"
#include "commands/parameter_commands.h"
#include "commands/port_box.h"
#include "commands/send_command.h"
#include "commands/startup.h"
#include "protocol/parameter_record.h"
#include "protocol/parameter_rules.h"

namespace quorvex {

Application::Application()
    : device_(surface_),
      window_(std::make_unique<qt::MainWindow>()),
      context_{device_, commandWindow_, form_}
{
    controls_.attach(window_.get());
    routeEvents();
    // The window's created event: the port list first, then the start-up settings.
    initPortList(context_);
    onWindowCreated(context_);
}

Application::~Application() = default;

void Application::routeEvents()
{
    qt::MainWindow &w = *window_;
    Context *ctx = &context_;
    QObject::connect(&w, &qt::MainWindow::willBeDestroyed, &w, [ctx] { onWindowDestroying(*ctx); });
    QObject::connect(w.connectButton(), &QPushButton::clicked, &w, [ctx] { onConnectClicked(*ctx); });
    QObject::connect(w.readButton(), &QPushButton::clicked, &w, [ctx] { onReadClicked(*ctx); });
    QObject::connect(w.setButton(), &QPushButton::clicked, &w, [ctx] { onSetClicked(*ctx); });
    QObject::connect(w.sendButton(), &QPushButton::clicked, &w, [ctx] { onSendClicked(*ctx); });
    QObject::connect(w.timeoutBox(), &qt::EditBox::changed, &w, [ctx] { applyRangeRule(ctx->form, kTimeoutField); });
    QObject::connect(w.intervalBox(), &qt::EditBox::changed, &w, [ctx] { applyRangeRule(ctx->form, kIntervalField); });
    QObject::connect(w.portBox(), &qt::DropDownList::willPopUp, &w, [ctx] { refillPortList(*ctx); });
    QObject::connect(w.portBox(), &qt::DropDownList::itemSelected, &w, [ctx] { onPortSelected(*ctx); });
}

} // namespace quorvex
