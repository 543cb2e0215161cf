#pragma once
// The control kinds of the Win32 window with the operations the procedures
// use, over the standard EDIT and COMBOBOX controls. Changes made through
// these operations raise no item-selected event; a system write of an edit
// box's text raises its change event exactly once.
//
// The system's texts are GBK bytes; the controls are spoken to through the
// wide messages only, and this is where the two meet: always through code
// page 936, whatever the system's ANSI code page is (1252 on a European
// Windows, 65001 with the UTF-8 option), so every text shows and goes out as
// it does on a Chinese Windows.

#include "text/wide_text.h" // the window's own UTF-8 texts (its layout table, tips)
#include "win32/windows_headers.h"

#include <functional>
#include <string>
#include <string_view>

namespace quorvex::win32 {

// GBK bytes as code page 936 reads them (as a 936 system's ANSI functions do).
std::wstring wideFromGbk(std::string_view gbk);
// Text to GBK bytes through code page 936; a character it lacks becomes '?'.
std::string gbkFromWide(std::wstring_view text);

// The text of any window (a caption, a label), as GBK bytes.
std::string windowText(HWND window);
// Sets a window's text from GBK bytes.
void setWindowText(HWND window, const std::string &gbk);

// A one-line EDIT without a length limit of its own (EM_SETLIMITTEXT 0).
// Every change of its text, by the operator or by a system write, raises
// `changed` once: also a write of the text it already holds.
//
// The system's texts are bytes. A system write (writeBytes) shows them as the
// code page reads them and keeps the bytes: until the operator changes the
// text, bytes() gives them back exactly as written, also those the code page
// cannot show. Text the operator types or pastes is read as GBK.
//
// A rewrite made while the box announces the operator's own change (the range
// rule holding a typed number at its end) leaves the caret where the typing
// left it, or at the end of a shorter text, instead of at the start.
class EditBox {
public:
    void attach(HWND box) { box_ = box; }
    HWND handle() const { return box_; }

    void writeBytes(const std::string &bytes);
    std::string bytes() const;

    // The box's EN_CHANGE, as the window receives it.
    void notifyChanged();
    std::function<void()> changed;

private:
    HWND box_ = nullptr;
    // The bytes of the last system write, and the text the box held right
    // after it: while the text is still that one, the bytes stand for it.
    bool keepsBytes_ = false;
    std::string writtenBytes_;
    std::wstring writtenText_;
    int systemWrites_ = 0; // nesting depth of writeBytes, whose change event is raised by hand
    bool operatorChange_ = false; // inside `changed` for the operator's own edit
};

// The digit filter of an edit box: typed characters from space upwards other
// than '-' and '0'-'9' are dropped; control keys pass, and pasted or written
// text is not filtered. The box also carries ES_NUMBER, which alone would drop
// the minus sign too.
void addDigitFilter(HWND box);

// A CBS_DROPDOWNLIST combo box; each item carries a 32-bit item value.
class DropDownList {
public:
    void attach(HWND box) { box_ = box; }
    HWND handle() const { return box_; }

    void clearItems();
    void addItem(const std::string &text, int value); // selects nothing
    // Past the last item selects the last one; -1 and below select nothing.
    void selectItem(int index);
    int selectedIndex() const; // -1 when nothing is selected
    int count() const;
    int itemValue(int index) const; // -1 outside the list
    std::string itemText(int index) const;
    std::string selectedItemText() const; // empty when nothing is selected

private:
    HWND box_ = nullptr;
};

} // namespace quorvex::win32
