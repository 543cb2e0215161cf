#include "win32/controls.h"

#include <algorithm>
#include <vector>

namespace quorvex::win32 {

namespace {

constexpr UINT kGbkCodePage = 936;

// The text of a window through WM_GETTEXT.
std::wstring wideText(HWND window)
{
    if (!window)
        return {};
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    std::vector<wchar_t> buffer(std::size_t(length) + 1, L'\0');
    const int got = GetWindowTextW(window, buffer.data(), length + 1);
    return std::wstring(buffer.data(), std::size_t(got > 0 ? got : 0));
}

} // namespace

// Flags 0, as a system whose ANSI code page is 936 converts in its A functions:
// on such a system the window behaves exactly as it did through them.
std::wstring wideFromGbk(std::string_view gbk)
{
    if (gbk.empty())
        return {};
    const int length = MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), int(gbk.size()), nullptr, 0);
    std::wstring text(std::size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), int(gbk.size()), text.data(), length);
    return text;
}

std::string gbkFromWide(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int length = WideCharToMultiByte(kGbkCodePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string gbk(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(kGbkCodePage, 0, text.data(), int(text.size()), gbk.data(), length, nullptr, nullptr);
    return gbk;
}

std::string windowText(HWND window) { return gbkFromWide(wideText(window)); }

void setWindowText(HWND window, const std::string &gbk)
{
    // A text is bytes without NUL; a NUL would end it here as it does in the control.
    if (window)
        SetWindowTextW(window, wideFromGbk(std::string_view(gbk.c_str())).c_str());
}

void EditBox::writeBytes(const std::string &bytes)
{
    if (!box_)
        return;
    DWORD selStart = 0, selEnd = 0;
    if (operatorChange_)
        SendMessageW(box_, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
    ++systemWrites_;
    setWindowText(box_, bytes);
    keepsBytes_ = true;
    writtenBytes_ = bytes;
    writtenText_ = wideText(box_);
    --systemWrites_;
    if (operatorChange_) {
        // The control put the caret at the start; the operator's next digit goes where the last one went.
        const DWORD caret = std::min<DWORD>(selEnd, DWORD(writtenText_.size()));
        SendMessageW(box_, EM_SETSEL, caret, caret);
    }
    // Raised after the bytes are kept: the change handler reads them.
    if (changed)
        changed();
}

std::string EditBox::bytes() const
{
    const std::wstring now = wideText(box_);
    if (keepsBytes_ && now == writtenText_)
        return writtenBytes_;
    return gbkFromWide(now);
}

void EditBox::notifyChanged()
{
    // The control announces a system write itself too (WM_SETTEXT); that one
    // is raised by writeBytes, once, after the bytes are kept.
    if (systemWrites_ != 0 || !changed)
        return;
    const bool outer = operatorChange_;
    operatorChange_ = true;
    changed();
    operatorChange_ = outer;
}

namespace {

const wchar_t kFilteredProcedure[] = L"quorvex.digitFilter.procedure";

bool isFilteredOut(WPARAM c) { return c >= 0x20 && c != '-' && !(c >= '0' && c <= '9'); }

LRESULT CALLBACK digitFilterProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto original = reinterpret_cast<WNDPROC>(GetPropW(box, kFilteredProcedure));
    if (message == WM_CHAR) {
        if (isFilteredOut(wParam))
            return 0;
        // ES_NUMBER keeps digits only; the minus sign is typed as the control would type it.
        if (wParam == '-') {
            SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"-"));
            return 0;
        }
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        RemovePropW(box, kFilteredProcedure);
    }
    return CallWindowProcW(original, box, message, wParam, lParam);
}

} // namespace

void addDigitFilter(HWND box)
{
    const LONG_PTR original = GetWindowLongPtrW(box, GWLP_WNDPROC);
    SetPropW(box, kFilteredProcedure, reinterpret_cast<HANDLE>(original));
    SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&digitFilterProcedure));
}

void DropDownList::clearItems() { SendMessageW(box_, CB_RESETCONTENT, 0, 0); }

void DropDownList::addItem(const std::string &text, int value)
{
    const std::wstring shown = wideFromGbk(std::string_view(text.c_str()));
    const LRESULT index = SendMessageW(box_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    if (index >= 0)
        SendMessageW(box_, CB_SETITEMDATA, WPARAM(index), LPARAM(value));
}

void DropDownList::selectItem(int index)
{
    const int items = count();
    if (index >= items)
        index = items - 1;
    SendMessageW(box_, CB_SETCURSEL, WPARAM(index < 0 ? -1 : index), 0);
}

int DropDownList::selectedIndex() const
{
    const LRESULT index = SendMessageW(box_, CB_GETCURSEL, 0, 0);
    return index == CB_ERR ? -1 : int(index);
}

int DropDownList::count() const
{
    const LRESULT items = SendMessageW(box_, CB_GETCOUNT, 0, 0);
    return items == CB_ERR ? 0 : int(items);
}

int DropDownList::itemValue(int index) const
{
    if (index < 0 || index >= count())
        return -1;
    // The value was stored as a 32-bit integer; the item data holds it sign-extended.
    return int(SendMessageW(box_, CB_GETITEMDATA, WPARAM(index), 0));
}

std::string DropDownList::itemText(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const LRESULT length = SendMessageW(box_, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (length == CB_ERR || length <= 0)
        return {};
    std::vector<wchar_t> buffer(std::size_t(length) + 1, L'\0');
    const LRESULT got = SendMessageW(box_, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer.data()));
    return got == CB_ERR ? std::string() : gbkFromWide(std::wstring_view(buffer.data(), std::size_t(got)));
}

std::string DropDownList::selectedItemText() const { return itemText(selectedIndex()); }

} // namespace quorvex::win32
