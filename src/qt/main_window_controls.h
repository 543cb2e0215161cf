#pragma once
// The main window's controls by name, behind the control operations
// (commands/window_controls.h). Captions and texts arrive as GBK bytes and are
// shown converted; edit boxes keep the bytes written (EditBox::writeBytes).
// Items of a list carry their tip as tool tip and accessible description.
// Once the window is deleted nothing is touched.

#include "commands/window_controls.h"
#include "qt/main_window.h"

#include <QPointer>

namespace quorvex::qt {

class MainWindowControls : public WindowControls {
public:
    // The window may come later (the application makes its link first).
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
    void noteFocusAfterLock() override;
    void returnFocusAfterUnlock() override;

private:
    EditBox *edit(const char *name) const { return window_ ? window_->editBox(name) : nullptr; }
    DropDownList *list(const char *name) const { return window_ ? window_->dropDown(name) : nullptr; }
    QPushButton *button(const char *name) const { return window_ ? window_->button(name) : nullptr; }

    QPointer<MainWindow> window_;
};

} // namespace quorvex::qt
