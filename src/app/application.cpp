/*
 * Attaches the controls, which the session was constructed with, to the new window, then connects
 * the window's signals, and only then tells the session that the window exists.
 */
#include "app/application.h"

namespace quorvex {

Application::Application()
    : window_(std::make_unique<qt::MainWindow>())
{
    controls_.attach(window_.get());
    routeEvents();
    // Last, so that a routed signal raised during this call already reaches the session.
    session_.windowCreated();
}

Application::~Application() = default;

void Application::routeEvents()
{
    qt::MainWindow &w = *window_;
    // The lambdas keep this raw pointer; it outlives them because window_, declared after
    // session_, is destroyed first and takes its connections with it.
    WindowSession *s = &session_;
    QObject::connect(&w, &qt::MainWindow::willBeDestroyed, &w, [s] { s->windowDestroying(); });
    QObject::connect(w.connectButton(), &QPushButton::clicked, &w, [s] { s->connectClicked(); });
    QObject::connect(w.readButton(), &QPushButton::clicked, &w, [s] { s->readClicked(); });
    QObject::connect(w.setButton(), &QPushButton::clicked, &w, [s] { s->setClicked(); });
    QObject::connect(w.sendButton(), &QPushButton::clicked, &w, [s] { s->sendClicked(); });
    QObject::connect(w.timeoutBox(), &qt::EditBox::changed, &w, [s] { s->timeoutChanged(); });
    QObject::connect(w.intervalBox(), &qt::EditBox::changed, &w, [s] { s->intervalChanged(); });
    QObject::connect(w.portBox(), &qt::DropDownList::willPopUp, &w, [s] { s->portListWillPopUp(); });
    QObject::connect(w.portBox(), &qt::DropDownList::itemSelected, &w, [s] { s->portSelected(); });
}

} // namespace quorvex
