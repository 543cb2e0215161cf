/*
 * Shows modal message boxes and ends them from code: a per-thread count tells whether one is up,
 * and the shared caption picks it out among the thread's windows.
 */
#include "win32/message_box.h"

#include "text/gbk_text.h"
#include "win32/windows_headers.h"

namespace quorvex::win32 {

namespace {

thread_local int t_openMessages = 0;

const std::string &caption()
{
    static const std::string text = gbkFromUtf8("信息：");
    return text;
}

BOOL CALLBACK closeIfMessage(HWND window, LPARAM)
{
    char kind[16] = {};
    GetClassNameA(window, kind, sizeof kind);
    char title[32] = {};
    GetWindowTextA(window, title, sizeof title);
    // A message box is a dialog of the system's class "#32770".
    if (lstrcmpA(kind, "#32770") == 0 && caption() == title)
        EndDialog(window, IDOK);
    // TRUE keeps the enumeration going, so nested boxes are all ended, not just the first one
    // found.
    return TRUE;
}

} // namespace

void showMessage(const std::string &text)
{
    ++t_openMessages;
    MessageBoxA(nullptr, text.c_str(), caption().c_str(), MB_OK | MB_TASKMODAL);
    --t_openMessages;
}

void closeOpenMessages()
{
    if (t_openMessages > 0)
        EnumThreadWindows(GetCurrentThreadId(), &closeIfMessage, 0);
}

} // namespace quorvex::win32
