#include "win32/message_box.h"

#include "win32/controls.h"
#include "win32/windows_headers.h"

namespace quorvex::win32 {

namespace {

thread_local int t_openMessages = 0;

const std::wstring &caption()
{
    static const std::wstring text = wideFromUtf8("信息：");
    return text;
}

BOOL CALLBACK closeIfMessage(HWND window, LPARAM)
{
    wchar_t kind[16] = {};
    GetClassNameW(window, kind, int(std::size(kind)));
    wchar_t title[32] = {};
    GetWindowTextW(window, title, int(std::size(title)));
    // A message box is a dialog of the system's class "#32770".
    if (lstrcmpW(kind, L"#32770") == 0 && caption() == title)
        EndDialog(window, IDOK);
    return TRUE;
}

} // namespace

void showMessage(const std::string &text)
{
    ++t_openMessages;
    const std::wstring shown = wideFromGbk(std::string_view(text.c_str()));
    MessageBoxW(nullptr, shown.c_str(), caption().c_str(), MB_OK | MB_TASKMODAL);
    --t_openMessages;
}

void closeOpenMessages()
{
    if (t_openMessages > 0)
        EnumThreadWindows(GetCurrentThreadId(), &closeIfMessage, 0);
}

} // namespace quorvex::win32
