#pragma once
// The main window's controls by name, behind the control operations
// (commands/window_controls.h). Texts are GBK bytes and go to the controls
// through code page 936 (controls.h); tips are UTF-8. A plain drop-down list
// has no tips of its own items: the port box's own tip names the selected
// port. Once the window has closed nothing is touched.

#include "commands/window_controls.h"
#include "win32/main_window.h"

namespace quorvex::win32 {

class MainWindowControls : public WindowControls {
public:
    // The window may come later (the application makes its link first) and
    // goes before the controls' users: attach(nullptr) then.
    void attach(MainWindow *window) { window_ = window; }

    bool exists() const override { return window_ && window_->exists(); }
    std::string text(const char *editBox) const override;
    void writeText(const char *editBox, const std::string &bytes) override;
    void setCaption(const char *button, const std::string &caption) override;
    void setEnabled(const char *button, bool enabled) override;
    void clearItems(const char *list) override;
    void addItem(const char *list, const std::string &text, int value, const std::string &tip) override;
    void selectItem(const char *list, int index) override;
    int selectedIndex(const char *list) const override;
    int itemValue(const char *list, int index) const override;
    std::string selectedItemText(const char *list) const override;
    void setTip(const char *control, const std::string &tip) override;
    void showMessage(const std::string &text) override;
    void noteFocusBeforeLock() override;
    void returnFocusAfterUnlock() override;

private:
    EditBox *edit(const char *name) const { return exists() ? window_->editBox(name) : nullptr; }
    DropDownList *list(const char *name) const { return exists() ? window_->dropDown(name) : nullptr; }
    HWND control(const char *name) const { return exists() ? window_->control(name) : nullptr; }

    MainWindow *window_ = nullptr;
};

} // namespace quorvex::win32
