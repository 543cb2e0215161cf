#pragma once
// The commands' view of the main window (CommandWindow): the four action
// buttons' captions and enabled state, and the port box. Captions arrive as
// GBK bytes and are shown converted; item tips and the box's tip are UTF-8.

#include "commands/command_window.h"
#include "qt/main_window.h"

#include <QPointer>

namespace quorvex {

class QtCommandWindow : public CommandWindow {
public:
    explicit QtCommandWindow(MainWindow &window) : window_(&window) {}

    bool exists() const override;
    void setCaption(ActionButton button, const std::string &caption) override;
    void setActionButtonsEnabled(bool enabled) override;

    void clearPortItems() override;
    void addPortItem(const std::string &text, int value, const std::string &description) override;
    void selectPortItem(int index) override;
    int selectedPortIndex() const override;
    int portItemValue(int index) const override;
    void setPortTip(const std::string &description) override;

private:
    QPushButton *buttonOf(ActionButton button) const;

    QPointer<MainWindow> window_; // the window is deleted by its owner; after that nothing is touched
};

} // namespace quorvex
