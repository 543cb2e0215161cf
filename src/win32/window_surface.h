#pragma once
// The exchange's surface in the Win32 window: the send, receive and version
// boxes, the message box, and the connect button's caption when the link drops.
// Once the window has closed (or is gone) it shows nothing and reads as ended.

#include "protocol/exchange_surface.h"
#include "win32/main_window.h"

namespace quorvex::win32 {

class WindowSurface : public ExchangeSurface {
public:
    // The window may come later (the application makes its link first) and
    // goes before the surface: detach() then.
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
    MainWindow *window_ = nullptr;
};

} // namespace quorvex::win32
