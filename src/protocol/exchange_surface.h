#pragma once
// What an exchange touches beyond the serial link: the boxes where the system
// shows the line it sends, the reply it receives and the device's version, how
// it tells the operator, and whether the session is still there. The window
// implements it with its controls; MemorySurface (memory_surface.h) holds the
// same texts in memory for a program without a window and for tests.
//
// Every text is bytes (GBK as the device sends and takes them). What is written
// here by the system reads back as the same bytes, whatever they are.
// All calls come from the thread that runs the session.

#include <string>

namespace quorvex {

class ExchangeSurface {
public:
    virtual ~ExchangeSurface() = default;

    // The send box := line (CR LF included).
    virtual void showSentLine(const std::string &line) = 0;
    // The line to send as it stands in the send box now: the system's last
    // line, or whatever the operator has typed since.
    virtual std::string sendText() const = 0;
    // The receive box := "" (before a line goes out).
    virtual void clearReply() = 0;
    // A published frame: the receive box := frame, unless the session has ended.
    virtual void showReply(const std::string &frame) = 0;
    // The receive box's text, read as the reply once frameReady is 1.
    virtual std::string replyText() const = 0;
    // The version box := the reply to the version line.
    virtual void showVersion(const std::string &version) = 0;

    // False once the session has ended (the window closed): a procedure then
    // ends at its next step without touching a box or showing a message.
    virtual bool alive() const = 0;
    // One message to the operator; returns when it has been seen (a modal box)
    // or recorded. Texts are the system's own (protocol/messages.h).
    virtual void showMessage(const std::string &text) = 0;
    // The link was dropped (port closed, connected := 0): the window gives its
    // connect button the idle caption. Called by DeviceLink::markDisconnected.
    virtual void linkDropped() = 0;
};

} // namespace quorvex
