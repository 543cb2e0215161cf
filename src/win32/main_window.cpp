#include "win32/main_window.h"

#include "commands/window_layout.h"
#include "link/timed_waits.h"
#include "win32/dpi_support.h"
#include "win32/message_box.h"

#include <commctrl.h>

#include <algorithm>

namespace quorvex::win32 {

namespace {

const wchar_t kWindowClass[] = L"QuorvexMainWindow";
const wchar_t kFrameClass[] = L"QuorvexGroupFrame";
constexpr int kBaseDpi = 96;
// The item-selected event runs after the list's own notification has been handled.
constexpr UINT kPortSelectedMessage = WM_APP + 1;

LRESULT CALLBACK frameForwarding(HWND frame, UINT message, WPARAM wParam, LPARAM lParam);

void registerClasses(HINSTANCE instance, WNDPROC windowProcedure)
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    WNDCLASSEXW window {};
    window.cbSize = sizeof window;
    window.lpfnWndProc = windowProcedure;
    window.hInstance = instance;
    window.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window.lpszClassName = kWindowClass;
    window.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    window.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    RegisterClassExW(&window);

    WNDCLASSEXW frame {};
    frame.cbSize = sizeof frame;
    frame.lpfnWndProc = &frameForwarding;
    frame.hInstance = instance;
    frame.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    frame.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    frame.lpszClassName = kFrameClass;
    RegisterClassExW(&frame);

    // The port box's tip.
    INITCOMMONCONTROLSEX controls {sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
}

// A group frame: a rectangle outlined by a solid black line one pixel wide,
// inside the window's background. Its controls' notifications and colour
// questions go on to the main window, which handles them all in one place.
LRESULT CALLBACK frameForwarding(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
        return SendMessageW(GetParent(frame), message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(frame, &paint);
        RECT inside;
        GetClientRect(frame, &inside);
        FrameRect(dc, &inside, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        EndPaint(frame, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(frame, message, wParam, lParam);
    }
}

// The largest scale at which the window's outer size fits the work area, up
// to the monitor's own; never below 100 %: a window too large even then is
// placed at the work area's top-left corner, its title bar on the screen.
int fittedLayoutDpi(int dpi, const RECT &work)
{
    const int width = int(work.right - work.left);
    const int height = int(work.bottom - work.top);
    const int fits = std::min(width * kBaseDpi / kWindowOuterWidth, height * kBaseDpi / kWindowOuterHeight);
    return std::max(kBaseDpi, std::min(dpi, fits));
}

int CALLBACK noteFamily(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM found)
{
    *reinterpret_cast<bool *>(found) = true;
    return 0; // one is enough
}

// Whether the system has a face by this name (its enumeration by name, no font made).
bool knowsFace(const std::wstring &face)
{
    LOGFONTW wanted {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, face.c_str(), LF_FACESIZE);
    bool found = false;
    if (HDC screen = GetDC(nullptr)) {
        EnumFontFamiliesExW(screen, &wanted, &noteFamily, reinterpret_cast<LPARAM>(&found), 0);
        ReleaseDC(nullptr, screen);
    }
    return found;
}

// The face by its Chinese name, which a Windows whose language is not Chinese
// may not know the face by: there its English name, when the system knows that
// one and not the other (it would otherwise draw in some other face of the
// character set).
std::wstring windowFontFace()
{
    const std::wstring chinese = wideFromUtf8(kWindowFontFace);
    const std::wstring english = L"Microsoft YaHei";
    return !knowsFace(chinese) && knowsFace(english) ? english : chinese;
}

RECT workAreaOf(HMONITOR monitor)
{
    MONITORINFO info {};
    info.cbSize = sizeof info;
    if (monitor && GetMonitorInfoW(monitor, &info))
        return info.rcWork;
    RECT work {};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        work = RECT {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return work;
}

} // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance)
{
    resumePumpWaits();
    registerClasses(instance, &MainWindow::windowProcedure);
    white_ = CreateSolidBrush(RGB(255, 255, 255));
    // Made hidden where the system opens a new window (on the monitor it was
    // started from), at the laid-out size; that monitor's DPI and work area,
    // known once it exists, give the real size and place.
    window_ = CreateWindowExW(0, kWindowClass, wideFromUtf8(kWindowCaption).c_str(),
                              WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, CW_USEDEFAULT,
                              CW_USEDEFAULT, kWindowOuterWidth, kWindowOuterHeight, nullptr, nullptr, instance, this);
    if (!window_)
        return;
    dpi_ = dpiOfWindow(window_);
    RECT opened {};
    GetWindowRect(window_, &opened);
    const RECT work = workAreaOf(MonitorFromPoint(POINT {opened.left, opened.top}, MONITOR_DEFAULTTOPRIMARY));
    layoutDpi_ = fittedLayoutDpi(dpi_, work);
    buildControls();
    orderTabStops();
    // Centred in the work area by its outer size, frame and title bar included.
    placeIn(work, nullptr);
}

// The outer size at the layout's scale, centred in `work`, or at `topLeft`
// moved as far as it takes to lie inside it.
void MainWindow::placeIn(const RECT &work, const POINT *topLeft)
{
    const int width = scaled(kWindowOuterWidth);
    const int height = scaled(kWindowOuterHeight);
    int left = topLeft ? int(topLeft->x) : int(work.left) + (int(work.right - work.left) - width) / 2;
    int top = topLeft ? int(topLeft->y) : int(work.top) + (int(work.bottom - work.top) - height) / 2;
    left = std::max(int(work.left), std::min(left, int(work.right) - width));
    top = std::max(int(work.top), std::min(top, int(work.bottom) - height));
    SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

MainWindow::~MainWindow()
{
    // Whoever owns the window is going away: no handler may run any more.
    handlers_ = {};
    if (window_) {
        ended_ = true;
        exists_ = false;
        DestroyWindow(window_);
    }
    for (auto &[pixels, handle] : fonts_)
        DeleteObject(handle);
    if (white_)
        DeleteObject(white_);
}

int MainWindow::scaled(int pixels) const { return MulDiv(pixels, layoutDpi_, kBaseDpi); }

HFONT MainWindow::font(int pixels)
{
    auto found = fonts_.find(pixels);
    if (found != fonts_.end())
        return found->second;
    // The character height (not the cell height) in pixels, normal weight,
    // GB2312, the face by its Chinese name. Scaled down to whole pixels, so a
    // text that fits its control at 96 dots per inch fits it at every scale.
    static const std::wstring face = windowFontFace();
    HFONT made = CreateFontW(-std::max(1, pixels * layoutDpi_ / kBaseDpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, face.c_str());
    fonts_.emplace(pixels, made);
    return made;
}

void MainWindow::buildControls()
{
    std::map<std::string, HWND> frames;
    int row = 0;
    for (const ControlLayout &c : kWindowLayout) {
        const int id = kFirstControlId + row;
        HWND parent = c.frame ? frames.at(c.frame) : window_;
        const std::wstring text = wideFromUtf8(c.text);
        const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
        DWORD style = child;
        DWORD extended = 0;
        const wchar_t *windowClass = L"STATIC";
        switch (c.kind) {
        case ControlKind::Label:
            style |= SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX;
            break;
        case ControlKind::GroupFrame:
            windowClass = kFrameClass;
            extended = WS_EX_CONTROLPARENT;
            break;
        case ControlKind::DropDown:
            windowClass = L"COMBOBOX";
            style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
            break;
        case ControlKind::EditBox:
            windowClass = L"EDIT";
            style |= WS_TABSTOP | ES_AUTOHSCROLL | ((c.traits & kCentred) ? ES_CENTER : ES_LEFT);
            if (c.traits & kDigitFilter)
                style |= ES_NUMBER;
            if (c.traits & kThinBorder)
                style |= WS_BORDER;
            else
                extended = WS_EX_CLIENTEDGE;
            break;
        case ControlKind::PushButton:
            windowClass = L"BUTTON";
            style |= WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE | BS_CENTER | BS_VCENTER;
            break;
        case ControlKind::CheckBox:
            windowClass = L"BUTTON";
            style |= WS_TABSTOP | BS_AUTOCHECKBOX;
            break;
        }
        // The height given to a combo box is that of the field with its open list.
        const int height = c.kind == ControlKind::DropDown ? kOpenListHeightPixels : c.height;
        HWND h = CreateWindowExW(extended, windowClass, text.c_str(), style, scaled(c.x), scaled(c.y), scaled(c.width),
                                 scaled(height), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_,
                                 nullptr);
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font(c.fontPixels)), FALSE);
        const ATOM name = GlobalAddAtomW(wideFromUtf8(c.name).c_str());
        if (name) {
            nameAtoms_.push_back(name);
            SetPropW(h, kNameProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(name)));
        }
        controls_.push_back({c.name, h});

        if (c.kind == ControlKind::GroupFrame)
            frames.emplace(c.name, h);
        if (c.kind == ControlKind::EditBox) {
            SendMessageW(h, EM_SETLIMITTEXT, 0, 0); // 0: as long as the system allows
            if (c.traits & kDigitFilter)
                addDigitFilter(h);
            edits_[c.name].attach(h);
        }
        if (c.kind == ControlKind::DropDown) {
            DropDownList &list = lists_[c.name];
            list.attach(h);
            auto fill = [&list](std::span<const ListItem> items) {
                for (const ListItem &item : items)
                    list.addItem(gbkFromWide(wideFromUtf8(item.text)), item.value);
            };
            if (c.traits & kWithBaudItems)
                fill(kBaudItems);
            if (c.traits & kWithParityItems)
                fill(kParityItems);
            if (c.traits & kWithPortItems) {
                fill(kLaidOutPortItems);
                list.selectItem(kLaidOutPortSelection);
            }
            fitDropDownField(h, scaled(c.height), scaled(kOpenListHeightPixels));
        }
        if (c.kind == ControlKind::CheckBox && (c.traits & kTicked))
            SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
        if (c.traits & kDisabled)
            EnableWindow(h, FALSE);
        if (c.traits & kRedText)
            hintLabel_ = h;
        ++row;
    }
    connectButton_ = control("连接按钮");
    readButton_ = control("读取按钮");
    setButton_ = control("设置按钮");
    sendButton_ = control("发送按钮");

    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_,
                           nullptr);
    if (tip_) {
        // A width makes the tip break lines at the description's line feeds.
        SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 600);
        TOOLINFOW tool {};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = GetParent(portBox().handle()); // a tool named by its window belongs to that window's parent
        tool.uId = reinterpret_cast<UINT_PTR>(portBox().handle());
        tool.lpszText = const_cast<wchar_t *>(L"");
        SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(tip_, TTM_ACTIVATE, FALSE, 0);
    }
}

// Tab follows the table of tab stops: each stop, and the frame that holds it
// the first time one of its controls comes, goes to the bottom of the order of
// its siblings in turn, so the order of the windows is that of the table. A
// disabled control in it is passed over while it stays disabled.
void MainWindow::orderTabStops()
{
    std::vector<HWND> placedFrames;
    auto toBottom = [](HWND h) {
        SetWindowPos(h, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
    };
    for (const char *name : kTabStops) {
        HWND h = control(name);
        if (!h)
            continue;
        HWND frame = GetParent(h);
        if (frame != window_ && std::find(placedFrames.begin(), placedFrames.end(), frame) == placedFrames.end()) {
            toBottom(frame);
            placedFrames.push_back(frame);
        }
        toBottom(h);
    }
}

void MainWindow::applyLayout()
{
    std::map<int, HFONT> previous;
    previous.swap(fonts_);
    fieldItemHeights_.clear();
    int row = 0;
    for (const ControlLayout &c : kWindowLayout) {
        HWND h = controls_[std::size_t(row)].handle;
        ++row;
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font(c.fontPixels)), FALSE);
        if (c.kind == ControlKind::DropDown) {
            // The height given to a combo box is that of the field with its open list.
            SetWindowPos(h, nullptr, scaled(c.x), scaled(c.y), scaled(c.width), scaled(kOpenListHeightPixels),
                         SWP_NOZORDER | SWP_NOACTIVATE);
            fitDropDownField(h, scaled(c.height), scaled(kOpenListHeightPixels));
        } else {
            SetWindowPos(h, nullptr, scaled(c.x), scaled(c.y), scaled(c.width), scaled(c.height),
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    for (auto &[pixels, handle] : previous)
        DeleteObject(handle);
    InvalidateRect(window_, nullptr, TRUE);
}

// The field of a drop-down list is as high as its font makes it; its item
// height is set so the field gets the table's height, whatever the metrics.
void MainWindow::fitDropDownField(HWND box, int fieldHeight, int openHeight)
{
    // Every box of one font and height takes the item height found for the
    // first (each correction makes the box lay itself out again).
    const auto font = reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0));
    const auto known = fieldItemHeights_.find({font, fieldHeight});
    // Corrected from what was asked, not from what the box reports: a box may
    // report another height than it was given (Wine reports 2 pixels more).
    LRESULT asked = 0;
    if (known != fieldItemHeights_.end()) {
        asked = known->second;
        SendMessageW(box, CB_SETITEMHEIGHT, WPARAM(-1), LPARAM(asked));
    } else {
        asked = SendMessageW(box, CB_GETITEMHEIGHT, WPARAM(-1), 0);
    }
    for (int attempt = 0; attempt < 4 && asked != CB_ERR; ++attempt) {
        RECT field;
        GetWindowRect(box, &field);
        const int error = fieldHeight - int(field.bottom - field.top);
        if (error == 0 || asked + error <= 0)
            break;
        asked += error;
        SendMessageW(box, CB_SETITEMHEIGHT, WPARAM(-1), LPARAM(asked));
    }
    if (asked != CB_ERR)
        fieldItemHeights_[{font, fieldHeight}] = asked;
    RECT field;
    GetWindowRect(box, &field);
    POINT topLeft {field.left, field.top};
    ScreenToClient(GetParent(box), &topLeft);
    // The open list with the field: the window's height before the field shrank it.
    SetWindowPos(box, nullptr, topLeft.x, topLeft.y, int(field.right - field.left), openHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND MainWindow::control(const char *name) const
{
    for (const Control &c : controls_) {
        if (c.name == name)
            return c.handle;
    }
    return nullptr;
}

void MainWindow::show(int showCommand)
{
    if (!window_)
        return;
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    SetFocus(portBox().handle());
}

void MainWindow::close()
{
    if (window_)
        SendMessageW(window_, WM_CLOSE, 0, 0);
}

void MainWindow::dispatch(MSG &message)
{
    if (window_ && IsDialogMessageW(window_, &message))
        return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void MainWindow::noteFocusBeforeLock()
{
    // Only the first lock of a command counts: nested locks find the focus already gone.
    const HWND buttons[] = {connectButton_, sendButton_, setButton_, readButton_};
    const HWND focused = GetFocus();
    if (!focusedBeforeLock_ && std::find(std::begin(buttons), std::end(buttons), focused) != std::end(buttons))
        focusedBeforeLock_ = focused;
}

void MainWindow::returnFocusAfterUnlock()
{
    if (!focusedBeforeLock_)
        return;
    const HWND now = GetFocus();
    if (!now || now == window_)
        SetFocus(focusedBeforeLock_);
    focusedBeforeLock_ = nullptr;
}

EditBox *MainWindow::editBox(const char *name)
{
    const auto found = edits_.find(name);
    return found == edits_.end() ? nullptr : &found->second;
}

DropDownList *MainWindow::dropDown(const char *name)
{
    const auto found = lists_.find(name);
    return found == lists_.end() ? nullptr : &found->second;
}

void MainWindow::setTip(HWND control, const std::string &tip)
{
    // The port box is the one control with a tip.
    if (!tip_ || control != portBox().handle())
        return;
    tipText_ = wideFromUtf8(tip);
    TOOLINFOW tool {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = tipText_.data();
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(tip_, TTM_ACTIVATE, tipText_.empty() ? FALSE : TRUE, 0);
}

LRESULT CALLBACK MainWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // The window's object comes with its creation; from here on it handles the messages.
        auto *made = static_cast<MainWindow *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
        made->window_ = window;
    }
    auto *self = reinterpret_cast<MainWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && self->window_ == window)
        return self->handle(message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// The window's own messages, from WM_NCCREATE on.
LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case kPortSelectedMessage:
        if (exists_ && handlers_.portSelected)
            handlers_.portSelected();
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
        return controlColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_ACTIVATE:
        // A window that is not a dialog keeps no focus of its own: the control that had it gets it back.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focused = GetFocus();
            if (focused && IsChild(window_, focused))
                focusBeforeDeactivation_ = focused;
        } else if (focusBeforeDeactivation_ && IsWindow(focusBeforeDeactivation_)
                   && IsWindowEnabled(focusBeforeDeactivation_)) {
            SetFocus(focusBeforeDeactivation_);
            return 0;
        }
        break;
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale: laid out again for it, at the
        // suggested place, as large as its work area allows.
        dpi_ = HIWORD(wParam);
        const RECT *suggested = reinterpret_cast<const RECT *>(lParam);
        const RECT work = workAreaOf(MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST));
        layoutDpi_ = fittedLayoutDpi(dpi_, work);
        applyLayout();
        const POINT topLeft {suggested->left, suggested->top};
        placeIn(work, &topLeft);
        return 0;
    }
    case WM_CLOSE:
        ending();
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        ending();
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        const LRESULT result = DefWindowProcW(window_, message, wParam, lParam);
        for (ATOM name : nameAtoms_)
            GlobalDeleteAtom(name);
        nameAtoms_.clear();
        for (auto &[name, box] : edits_)
            box.attach(nullptr);
        for (auto &[name, list] : lists_)
            list.attach(nullptr);
        controls_.clear();
        connectButton_ = readButton_ = setButton_ = sendButton_ = hintLabel_ = tip_ = nullptr;
        window_ = nullptr;
        return result;
    }
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// The window will be destroyed: the operator has closed it.
void MainWindow::ending()
{
    if (ended_)
        return;
    ended_ = true;
    exists_ = false;
    if (handlers_.willBeDestroyed)
        handlers_.willBeDestroyed();
    interruptPumpWaits();
    closeOpenMessages();
}

void MainWindow::command(int id, int code, HWND from)
{
    if (!exists_)
        return;
    // Return from the keyboard (the dialog navigation's IDOK): it presses the
    // focused button, and in the send box it sends.
    if (id == IDOK && !from) {
        HWND focused = GetFocus();
        if (focused == sendBox().handle())
            focused = sendButton_;
        if (focused == connectButton_ || focused == readButton_ || focused == setButton_ || focused == sendButton_)
            SendMessageW(focused, BM_CLICK, 0, 0);
        return;
    }
    if (code == BN_CLICKED && from) {
        // A click that reaches a disabled button some other way does nothing.
        if (!IsWindowEnabled(from))
            return;
        if (from == connectButton_ && handlers_.connectClicked)
            handlers_.connectClicked();
        else if (from == readButton_ && handlers_.readClicked)
            handlers_.readClicked();
        else if (from == setButton_ && handlers_.setClicked)
            handlers_.setClicked();
        else if (from == sendButton_ && handlers_.sendClicked)
            handlers_.sendClicked();
        return;
    }
    if (code == EN_CHANGE) {
        for (auto &[name, box] : edits_) {
            if (box.handle() == from) {
                box.notifyChanged();
                break;
            }
        }
        return;
    }
    if (from && from == portBox().handle()) {
        if (code == CBN_DROPDOWN && handlers_.portListWillPopUp)
            handlers_.portListWillPopUp();
        else if (code == CBN_SELENDOK)
            PostMessageW(window_, kPortSelectedMessage, 0, 0);
    }
}

// Labels and frames on the window's background, black text (the hint red);
// lists and edit boxes black on white; a disabled edit box greyed.
LRESULT MainWindow::controlColours(HDC dc, HWND control)
{
    if (control == hintLabel_) {
        SetTextColor(dc, RGB(255, 0, 0));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    wchar_t kind[16] = {};
    GetClassNameW(control, kind, int(std::size(kind)));
    const bool enabled = IsWindowEnabled(control);
    const bool field = lstrcmpiW(kind, L"Edit") == 0 || lstrcmpiW(kind, L"ComboBox") == 0
        || lstrcmpiW(kind, L"ComboLBox") == 0;
    if (field && enabled) {
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(white_);
    }
    if (enabled)
        SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

} // namespace quorvex::win32
