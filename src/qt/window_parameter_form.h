#pragma once
// The parameter form over the window's ten controls, which stay the record's
// only storage: fields 0..7 the baud and parity boxes, 8 and 9 the timeout and
// polling interval boxes. A text write is a system write of the box (its bytes
// kept, its change event raised once, which runs the range rule).

#include "protocol/parameter_form.h"
#include "qt/main_window.h"

#include <string>

namespace quorvex {

class WindowParameterForm : public ParameterForm {
public:
    explicit WindowParameterForm(MainWindow &window) : window_(window) {}

    void selectItem(int field, int index) override;
    int selectedIndex(int field) const override;
    std::string selectedItemText(int field) const override;
    void writeText(int field, const std::string &text) override;
    std::string text(int field) const override;

    // The control that holds `field`: a DropDownList for 0..7, an EditBox for 8 and 9.
    DropDownList *listOf(int field) const;
    EditBox *boxOf(int field) const;

private:
    MainWindow &window_;
};

// The text-changed handlers of the timeout and polling interval boxes: each
// applies the range rule to its own box.
void onTimeoutBoxChanged(ParameterForm &form);
void onIntervalBoxChanged(ParameterForm &form);

} // namespace quorvex
