#pragma once
// The commands' view of the Win32 window (CommandWindow): the four action
// buttons' captions and enabled state, and the port box. Captions arrive as
// GBK bytes and go to the controls through code page 936; item tips and the box's tip
// are UTF-8. Once the window has closed nothing is touched.

#include "commands/command_window.h"
#include "win32/main_window.h"

namespace quorvex::win32 {

class Win32CommandWindow : public CommandWindow {
public:
    explicit Win32CommandWindow(MainWindow &window) : window_(window) {}

    bool exists() const override { return window_.exists(); }
    void setCaption(ActionButton button, const std::string &caption) override;
    void setActionButtonsEnabled(bool enabled) override;

    void clearPortItems() override;
    void addPortItem(const std::string &text, int value, const std::string &description) override;
    void selectPortItem(int index) override;
    int selectedPortIndex() const override;
    int portItemValue(int index) const override;
    void setPortTip(const std::string &description) override;

private:
    HWND buttonOf(ActionButton button) const;

    MainWindow &window_;
};

} // namespace quorvex::win32
