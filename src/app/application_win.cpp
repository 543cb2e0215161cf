#include "app/application_win.h"

#include "commands/connect_commands.h"
#include "commands/parameter_commands.h"
#include "commands/port_box.h"
#include "commands/send_command.h"
#include "commands/startup.h"
#include "protocol/parameter_record.h"
#include "protocol/parameter_rules.h"

namespace quorvex {

Application::Application(HINSTANCE instance)
    : device_(surface_),
      window_(std::make_unique<win32::MainWindow>(instance)),
      context_{device_, commandWindow_, form_}
{
    controls_.attach(window_.get());
    windowEvents_.setDispatcher([w = window_.get()](MSG &message) { w->dispatch(message); });
    routeEvents();
    // The window's created event: the port list first, then the start-up settings.
    initPortList(context_);
    onWindowCreated(context_);
}

Application::~Application()
{
    windowEvents_.setDispatcher({});
    window_.reset();
    controls_.attach(nullptr);
}

void Application::routeEvents()
{
    win32::MainWindow &w = *window_;
    Context *ctx = &context_;
    win32::MainWindow::Handlers handlers;
    handlers.willBeDestroyed = [ctx] { onWindowDestroying(*ctx); };
    handlers.connectClicked = [ctx] { onConnectClicked(*ctx); };
    handlers.readClicked = [ctx] { onReadClicked(*ctx); };
    handlers.setClicked = [ctx] { onSetClicked(*ctx); };
    handlers.sendClicked = [ctx] { onSendClicked(*ctx); };
    handlers.portListWillPopUp = [ctx] { refillPortList(*ctx); };
    handlers.portSelected = [ctx] { onPortSelected(*ctx); };
    w.setHandlers(std::move(handlers));
    // Each box's change applies the range rule to that box.
    w.timeoutBox().changed = [ctx] { applyRangeRule(ctx->form, kTimeoutField); };
    w.intervalBox().changed = [ctx] { applyRangeRule(ctx->form, kIntervalField); };
}

} // namespace quorvex
