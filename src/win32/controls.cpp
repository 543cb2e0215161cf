#include "win32/controls.h"

#include <vector>

namespace quorvex::win32 {

std::string windowText(HWND window)
{
    if (!window)
        return {};
    const int length = GetWindowTextLengthA(window);
    if (length <= 0)
        return {};
    std::vector<char> buffer(std::size_t(length) + 1, '\0');
    const int got = GetWindowTextA(window, buffer.data(), length + 1);
    return std::string(buffer.data(), std::size_t(got > 0 ? got : 0));
}

void EditBox::writeBytes(const std::string &bytes)
{
    if (!box_)
        return;
    ++systemWrites_;
    // A text is bytes without NUL; a NUL would end it here as it does in the control.
    SetWindowTextA(box_, bytes.c_str());
    keepsBytes_ = true;
    writtenBytes_ = bytes;
    writtenText_ = windowText(box_);
    --systemWrites_;
    // Raised after the bytes are kept: the change handler reads them.
    if (changed)
        changed();
}

std::string EditBox::bytes() const
{
    const std::string now = windowText(box_);
    if (keepsBytes_ && now == writtenText_)
        return writtenBytes_;
    return now;
}

void EditBox::notifyChanged()
{
    // The control announces a system write itself too (WM_SETTEXT); that one
    // is raised by writeBytes, once, after the bytes are kept.
    if (systemWrites_ == 0 && changed)
        changed();
}

namespace {

const char kFilteredProcedure[] = "quorvex.digitFilter.procedure";

bool isFilteredOut(WPARAM c) { return c >= 0x20 && c != '-' && !(c >= '0' && c <= '9'); }

LRESULT CALLBACK digitFilterProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto original = reinterpret_cast<WNDPROC>(GetPropA(box, kFilteredProcedure));
    if (message == WM_CHAR) {
        if (isFilteredOut(wParam))
            return 0;
        // ES_NUMBER keeps digits only; the minus sign is typed as the control would type it.
        if (wParam == '-') {
            SendMessageA(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("-"));
            return 0;
        }
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        RemovePropA(box, kFilteredProcedure);
    }
    return CallWindowProcA(original, box, message, wParam, lParam);
}

} // namespace

void addDigitFilter(HWND box)
{
    const LONG_PTR original = GetWindowLongPtrA(box, GWLP_WNDPROC);
    SetPropA(box, kFilteredProcedure, reinterpret_cast<HANDLE>(original));
    SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&digitFilterProcedure));
}

void DropDownList::clearItems() { SendMessageA(box_, CB_RESETCONTENT, 0, 0); }

void DropDownList::addItem(const std::string &text, int value)
{
    const LRESULT index = SendMessageA(box_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (index >= 0)
        SendMessageA(box_, CB_SETITEMDATA, WPARAM(index), LPARAM(value));
}

void DropDownList::selectItem(int index)
{
    const int items = count();
    if (index >= items)
        index = items - 1;
    SendMessageA(box_, CB_SETCURSEL, WPARAM(index < 0 ? -1 : index), 0);
}

int DropDownList::selectedIndex() const
{
    const LRESULT index = SendMessageA(box_, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : int(index);
}

int DropDownList::count() const
{
    const LRESULT items = SendMessageA(box_, CB_GETCOUNT, 0, 0);
    return items == CB_ERR ? 0 : int(items);
}

int DropDownList::itemValue(int index) const
{
    if (index < 0 || index >= count())
        return -1;
    // The value was stored as a 32-bit integer; the item data holds it sign-extended.
    return int(SendMessageA(box_, CB_GETITEMDATA, WPARAM(index), 0));
}

std::string DropDownList::itemText(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const LRESULT length = SendMessageA(box_, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (length == CB_ERR || length <= 0)
        return {};
    std::vector<char> buffer(std::size_t(length) + 1, '\0');
    const LRESULT got = SendMessageA(box_, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer.data()));
    return got == CB_ERR ? std::string() : std::string(buffer.data(), std::size_t(got));
}

std::string DropDownList::selectedItemText() const { return itemText(selectedIndex()); }

} // namespace quorvex::win32
