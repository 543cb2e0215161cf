// quorvex-bare-window.exe: what any Win32 program with quorvex.exe's window
// pays before it does anything: a fixed 590 x 588 window (at 100 %) holding
// the same kinds and number of controls as the tool's (15 labels, 3 group
// frames of a class of its own, 9 drop-down lists with their items, 5 edit
// boxes, 4 push buttons, 1 check box and the port box's tip) at the same
// places, with the same Chinese texts in the same face (微软雅黑) at the same
// sizes (16 pixels, 13 for the hint and the check box, 15 for 发送), through the wide
// functions, per-monitor DPI aware by the same manifest. Nothing else: no
// ports listed or opened, no handlers. The start-up bench
// (scripts/bench-windows.sh) measures it beside quorvex.exe.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>

#include <initializer_list>

namespace {

enum Kind { Label, Frame, List, Edit, Button, Check };

struct Control {
    Kind kind;
    int frame; // index of the group frame it sits in, -1 for the window
    int x, y, w, h;
    int items; // list items
    const wchar_t *text;
    int fontPixels = 16;
};

// Frames first, so the others can be placed in them.
const Control kControls[] = {
    {Frame, -1, 32, 40, 264, 64, 0, L""},
    {Frame, -1, 32, 120, 520, 304, 0, L""},
    {Frame, -1, 40, 440, 520, 96, 0, L""},
    {Label, -1, 32, 16, 264, 24, 0, L"上电前5秒，指示灯全亮期间，才能连接成功！", 13},
    {Label, 0, 16, 20, 56, 24, 0, L"串口号："},
    {List, 0, 80, 18, 88, 32, 2, nullptr},
    {Button, 0, 176, 16, 64, 32, 0, L"连接"},
    {Label, -1, 400, 56, 64, 32, 0, L"版本号："},
    {Edit, -1, 464, 56, 88, 32, 0, L""},
    {Label, 1, 40, 16, 104, 32, 0, L"COM1波特率："},
    {List, 1, 152, 16, 88, 32, 9, nullptr},
    {Label, 1, 40, 64, 104, 32, 0, L"COM1校验位："},
    {List, 1, 152, 64, 88, 32, 3, nullptr},
    {Label, 1, 64, 112, 88, 32, 0, L"超时时间："},
    {Edit, 1, 152, 112, 88, 32, 0, L""},
    {Label, 1, 64, 160, 88, 32, 0, L"轮询间隔："},
    {Edit, 1, 152, 160, 88, 32, 0, L""},
    {Button, 1, 96, 208, 64, 32, 0, L"读取"},
    {Button, 1, 176, 208, 64, 32, 0, L"设置"},
    {Label, 1, 272, 16, 104, 32, 0, L"COM2波特率："},
    {List, 1, 384, 16, 88, 32, 9, nullptr},
    {Label, 1, 272, 64, 104, 32, 0, L"COM2校验位："},
    {List, 1, 384, 64, 88, 32, 3, nullptr},
    {Label, 1, 272, 112, 104, 32, 0, L"COM3波特率："},
    {List, 1, 384, 112, 88, 32, 9, nullptr},
    {Label, 1, 272, 160, 104, 32, 0, L"COM3校验位："},
    {List, 1, 384, 160, 88, 32, 3, nullptr},
    {Label, 1, 272, 208, 104, 32, 0, L"COM4波特率："},
    {List, 1, 384, 208, 88, 32, 9, nullptr},
    {Label, 1, 272, 256, 104, 32, 0, L"COM4校验位："},
    {List, 1, 384, 256, 88, 32, 3, nullptr},
    {Label, 2, 16, 16, 72, 30, 0, L"发送数据："},
    {Edit, 2, 96, 16, 248, 30, 0, L""},
    {Check, 2, 352, 20, 96, 24, 0, L"加回车换行", 13},
    {Button, 2, 448, 40, 64, 32, 0, L"发送", 15},
    {Label, 2, 16, 50, 72, 30, 0, L"接收数据："},
    {Edit, 2, 96, 50, 336, 30, 0, L""},
};

const wchar_t *const kItems[] = {L"1200", L"2400", L"4800", L"9600", L"19200", L"38400", L"57600", L"115200", L"230400"};

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    WNDCLASSEXW kind {};
    kind.cbSize = sizeof kind;
    kind.lpfnWndProc = &procedure;
    kind.hInstance = instance;
    kind.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    kind.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    kind.lpszClassName = L"BareWindow";
    RegisterClassExW(&kind);
    kind.lpszClassName = L"BareFrame";
    RegisterClassExW(&kind);
    INITCOMMONCONTROLSEX common {sizeof common, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&common);

    HWND window = CreateWindowExW(0, L"BareWindow", L"Quorvex-V1.00",
                                  WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 590, 588, nullptr, nullptr, instance, nullptr);
    const int dpi = int(GetDpiForWindow(window));
    auto scaled = [dpi](int pixels) { return MulDiv(pixels, dpi, 96); };
    HFONT fonts[17] = {};
    for (int pixels : {13, 15, 16})
        fonts[pixels] = CreateFontW(-scaled(pixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                    L"微软雅黑");
    HWND frames[3] = {};
    int frameCount = 0;
    for (const Control &c : kControls) {
        const wchar_t *windowClass = L"STATIC";
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        DWORD extended = 0;
        switch (c.kind) {
        case Label: style |= SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX; break;
        case Frame: windowClass = L"BareFrame"; extended = WS_EX_CONTROLPARENT; break;
        case List: windowClass = L"COMBOBOX"; style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST; break;
        case Edit: windowClass = L"EDIT"; style |= WS_TABSTOP | ES_AUTOHSCROLL; extended = WS_EX_CLIENTEDGE; break;
        case Button: windowClass = L"BUTTON"; style |= WS_TABSTOP | BS_PUSHBUTTON; break;
        case Check: windowClass = L"BUTTON"; style |= WS_TABSTOP | BS_AUTOCHECKBOX; break;
        }
        const int height = c.kind == List ? 160 : c.h;
        HWND h = CreateWindowExW(extended, windowClass, c.text ? c.text : L"", style, scaled(c.x), scaled(c.y),
                                 scaled(c.w), scaled(height), c.frame < 0 ? window : frames[c.frame], nullptr, instance,
                                 nullptr);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[c.fontPixels]), FALSE);
        for (int i = 0; i < c.items; ++i)
            SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kItems[i]));
        if (c.kind == Frame)
            frames[frameCount++] = h;
    }
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance,
                               nullptr);
    (void)tip;
    SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - scaled(590)) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - scaled(588)) / 2, scaled(590), scaled(588), SWP_NOZORDER);
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    for (HFONT font : fonts)
        if (font)
            DeleteObject(font);
    return 0;
}
