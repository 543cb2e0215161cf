#pragma once
// The exchange's surface in the main window: the send, receive and version
// boxes, the message box, and the connect button's caption when the link drops.
// Once the window has closed (or is gone) it shows nothing and reads as ended.
// Texts are GBK bytes; the boxes keep them byte for byte (EditBox::writeBytes).

#include "protocol/exchange_surface.h"
#include "qt/main_window.h"

#include <QPointer>

#include <string>

namespace quorvex {

class WindowSurface : public ExchangeSurface {
public:
    // The window may come later (the application makes its link first).
    void attach(MainWindow *window) { window_ = window; }

    void showSentLine(const std::string &line) override;
    std::string sendText() const override;
    void clearReply() override;
    void showReply(const std::string &frame) override;
    std::string replyText() const override;
    void showVersion(const std::string &version) override;
    bool alive() const override;
    void showMessage(const std::string &text) override;
    void linkDropped() override;

private:
    QPointer<MainWindow> window_;
};

} // namespace quorvex
