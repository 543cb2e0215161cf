#pragma once
// The parameter form over the Win32 window's ten controls, which stay the
// record's only storage: fields 0..7 the baud and parity boxes, 8 and 9 the
// timeout and polling interval boxes. A text write is a system write of the box
// (its bytes kept, its change event raised once, which runs the range rule).

#include "protocol/parameter_form.h"
#include "win32/main_window.h"

namespace quorvex::win32 {

class WindowParameterForm : public ParameterForm {
public:
    explicit WindowParameterForm(MainWindow &window) : window_(window) {}

    void selectItem(int field, int index) override;
    int selectedIndex(int field) const override;
    std::string selectedItemText(int field) const override;
    void writeText(int field, const std::string &text) override;
    std::string text(int field) const override;

private:
    DropDownList *listOf(int field) const; // fields 0..7
    EditBox *boxOf(int field) const;       // fields 8 and 9

    MainWindow &window_;
};

} // namespace quorvex::win32
