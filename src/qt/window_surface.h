#pragma once
// The exchange's surface in the main window: the send, receive and version
// boxes, the message box, and the connect button's caption when the link drops.
// Once the window has closed (or is gone) it shows nothing and reads as ended.

#include "protocol/exchange_surface.h"
#include "shell/main_window.h"

#include <QPointer>

namespace quorvex {

class WindowSurface : public ExchangeSurface {
public:
    // The window may come later (the application makes its link first).
    void attach(MainWindow *window) { window_ = window; }

    void showSentLine(const QByteArray &line) override;
    QByteArray sendText() const override;
    void clearReply() override;
    void showReply(const QByteArray &frame) override;
    QByteArray replyText() const override;
    void showVersion(const QByteArray &version) override;
    bool alive() const override;
    void showMessage(const QString &text) override;
    void linkDropped() override;

private:
    QPointer<MainWindow> window_;
};

} // namespace quorvex
