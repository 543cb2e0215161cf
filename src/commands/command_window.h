#pragma once
// What the operator commands touch of a window beyond the exchange's boxes
// (ExchangeSurface) and the ten parameters (ParameterForm): the four action
// buttons' captions and enabled state, and the port box. The Qt window and the
// Win32 window each implement it, so both run the same command code; a test
// may implement it in memory.
//
// Texts are GBK bytes, like every text of the system; a description is UTF-8
// (it names a device for the operator and never goes to the device). All calls
// come from the session's (UI) thread.

#include <string>

namespace quorvex {

enum class ActionButton { Connect, Read, Set, Send };

class CommandWindow {
public:
    virtual ~CommandWindow() = default;

    // False once the operator has closed the window: a procedure then ends at
    // its next step without touching a control or showing a message.
    virtual bool exists() const = 0;

    virtual void setCaption(ActionButton button, const std::string &caption) = 0;
    // All four action buttons at once: disabled while a command runs, so no
    // second command starts inside one of its waits. The window keeps the
    // keyboard focus where the operator left it (a button pressed from the
    // keyboard gets it back when the buttons are enabled again).
    virtual void setActionButtonsEnabled(bool enabled) = 0;

    // The port box: a drop-down list whose items carry an item value. These
    // calls raise no item-selected event.
    virtual void clearPortItems() = 0;
    // Appends an item and selects nothing; `description` says which device it
    // stands for (shown as the item's tip).
    virtual void addPortItem(const std::string &text, int value, const std::string &description) = 0;
    // Past the last item selects the last one; -1 and below select nothing.
    virtual void selectPortItem(int index) = 0;
    virtual int selectedPortIndex() const = 0; // -1 when nothing is selected
    virtual int portItemValue(int index) const = 0; // -1 outside the list
    // The box's own tip: the selected port's device path and description.
    virtual void setPortTip(const std::string &description) = 0;
};

} // namespace quorvex
