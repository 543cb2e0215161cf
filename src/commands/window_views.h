#pragma once
// What the procedures see of a window, written once over its control
// operations (window_controls.h): the parameter form over the ten parameter
// controls (which stay the record's only storage), the exchange's surface (the
// send, receive and version boxes, the message box, the connect button when
// the link drops) and the command window (the action buttons and the port
// box). Once the window has closed the surface reads as ended.

#include "commands/command_window.h"
#include "commands/window_controls.h"
#include "protocol/exchange_surface.h"
#include "protocol/parameter_form.h"

namespace quorvex {

class WindowParameterForm : public ParameterForm {
public:
    explicit WindowParameterForm(WindowControls &controls) : controls_(controls) {}

    void selectItem(int field, int index) override;
    int selectedIndex(int field) const override;
    std::string selectedItemText(int field) const override;
    void writeText(int field, const std::string &text) override;
    std::string text(int field) const override;

private:
    WindowControls &controls_;
};

class WindowSurface : public ExchangeSurface {
public:
    explicit WindowSurface(WindowControls &controls) : controls_(controls) {}

    void showSentLine(const std::string &line) override;
    std::string sendText() const override;
    void clearReply() override;
    void showReply(const std::string &frame) override;
    std::string replyText() const override;
    void showVersion(const std::string &version) override;
    bool alive() const override { return controls_.exists(); }
    void showMessage(const std::string &text) override { controls_.showMessage(text); }
    void linkDropped() override;

private:
    WindowControls &controls_;
};

class WindowCommandWindow : public CommandWindow {
public:
    explicit WindowCommandWindow(WindowControls &controls) : controls_(controls) {}

    bool exists() const override { return controls_.exists(); }
    void setCaption(ActionButton button, const std::string &caption) override;
    void setActionButtonsEnabled(bool enabled) override;

    void clearPortItems() override;
    void addPortItem(const std::string &text, int value, const std::string &description) override;
    void selectPortItem(int index) override;
    int selectedPortIndex() const override;
    int portItemValue(int index) const override;
    void setPortTip(const std::string &description) override;

private:
    WindowControls &controls_;
};

} // namespace quorvex
