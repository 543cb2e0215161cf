/*
 * Connects the main window to the session through callbacks holding raw pointers, so the order of
 * setup and teardown matters.
 */
#include "app/application_win.h"

namespace quorvex {

Application::Application(HINSTANCE instance)
    : window_(std::make_unique<win32::MainWindow>(instance))
{
    controls_.attach(window_.get());
    // The lambda holds a bare window pointer, so the destructor empties the dispatcher before
    // destroying the window.
    windowEvents_.setDispatcher([w = window_.get()](MSG &message) { w->dispatch(message); });
    routeEvents();
    session_.windowCreated();
}

Application::~Application()
{
    windowEvents_.setDispatcher({});
    // The controls are detached only afterwards, so they stay attached if this runs
    // willBeDestroyed.
    window_.reset();
    controls_.attach(nullptr);
}

void Application::routeEvents()
{
    win32::MainWindow &w = *window_;
    // Stays valid for the handlers because session_ outlives window_.
    WindowSession *s = &session_;
    win32::MainWindow::Handlers handlers;
    handlers.willBeDestroyed = [s] { s->windowDestroying(); };
    handlers.connectClicked = [s] { s->connectClicked(); };
    handlers.readClicked = [s] { s->readClicked(); };
    handlers.setClicked = [s] { s->setClicked(); };
    handlers.sendClicked = [s] { s->sendClicked(); };
    handlers.portListWillPopUp = [s] { s->portListWillPopUp(); };
    handlers.portSelected = [s] { s->portSelected(); };
    w.setHandlers(std::move(handlers));
    w.timeoutBox().changed = [s] { s->timeoutChanged(); };
    w.intervalBox().changed = [s] { s->intervalChanged(); };
}

} // namespace quorvex
