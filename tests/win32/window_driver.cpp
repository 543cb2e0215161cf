// quorvex-window-driver.exe: the hands and eyes of the Windows window's tests.
// It starts quorvex.exe, finds its window and controls (by the name property
// each control carries, by class and caption for the message box), clicks with
// BM_CLICK, types with WM_SETTEXT and reads back through the wide messages
// (WM_GETTEXT, CB_GETLBTEXT), IsWindowEnabled and GetWindowRect, as another
// program on the desktop would. It knows nothing of what the window should
// show: the test on the other end of its pipes decides that.
//
// One command a line on standard input, one answer a line on standard output,
// both UTF-8: "ok ..." or "error ...". Texts are escaped (\\ \r \n \t \xHH).
//   addport N NAME       registers COM port N with SetupAPI as present, friendly name NAME
//   addusbport N INSTANCE HARDWARE LOCATION NAME
//                        the same as a USB adapter: that instance id, first hardware id and location
//   launch PATH          starts the program, waits for its window
//   window               caption, styles, outer and client rectangle, screen, its monitor's
//                        work area, DPI awareness
//   codepage             the ANSI code page this program (and what it launches) runs under
//   program FILE         a program file's version resource and its number of icons
//   layout               one line per named control (after "ok COUNT")
//   caret NAME [POS]     puts an edit box's caret at POS (EM_SETSEL); answers where it is
//   text NAME | type NAME TEXT | click NAME | enabled NAME
//   buttons              the four action buttons: caption:enabled, connect read set send
//   trace start | trace stop    the distinct states of `buttons`, sampled every millisecond
//   items NAME           the selection, then text=value for every item
//   dropped NAME         the field's and the open list's heights
//   choose NAME INDEX    opens the list, selects INDEX and confirms it, as the operator does
//   focus                the name of the control with the keyboard focus (- for none)
//   key VK               a key pressed and released on the focused control (virtual-key code)
//   chars NAME TEXT      TEXT typed into the control, one character at a time
//   message              "ok none", or whether the window is usable and the open message's text
//   dismiss              presses the message box's OK
//   screenshot FILE      the window as a 24-bit BMP
//   close                closes the window, waits for the program to end: its exit code
//   quit

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <setupapi.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const GUID kComPortInterface = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
const GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr UINT kSendTimeoutMs = 5000;

std::wstring wide(const std::string &utf8)
{
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string escaped(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

std::string unescaped(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

struct Target {
    PROCESS_INFORMATION process {};
    HWND window = nullptr;
};
Target g_target;

std::string nameOf(HWND control)
{
    const auto atom = ATOM(reinterpret_cast<ULONG_PTR>(GetPropW(control, L"quorvex.name")));
    if (!atom)
        return {};
    wchar_t name[256] = {};
    const UINT n = GlobalGetAtomNameW(atom, name, 256);
    return utf8(std::wstring(name, n));
}

struct Found {
    std::string name;
    HWND handle = nullptr;
};

BOOL CALLBACK collect(HWND child, LPARAM list)
{
    std::string name = nameOf(child);
    if (!name.empty())
        reinterpret_cast<std::vector<Found> *>(list)->push_back({std::move(name), child});
    return TRUE;
}

std::vector<Found> namedControls()
{
    std::vector<Found> found;
    if (g_target.window)
        EnumChildWindows(g_target.window, &collect, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND control(const std::string &name)
{
    for (const Found &f : namedControls()) {
        if (f.name == name)
            return f.handle;
    }
    return nullptr;
}

LRESULT send(HWND to, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(to, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &result))
        return -1;
    return LRESULT(result);
}

std::string textOf(HWND window)
{
    const LRESULT length = send(window, WM_GETTEXTLENGTH, 0, 0);
    if (length <= 0)
        return {};
    std::wstring buffer(std::size_t(length) + 1, L'\0');
    const LRESULT got = send(window, WM_GETTEXT, WPARAM(length + 1), reinterpret_cast<LPARAM>(buffer.data()));
    return utf8(buffer.substr(0, std::size_t(got > 0 ? got : 0)));
}

std::string className(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return utf8(name);
}

constexpr const char *kButtonNames[] = {"连接按钮", "读取按钮", "设置按钮", "发送按钮"};
using Buttons = std::array<HWND, std::size(kButtonNames)>;

Buttons buttonHandles()
{
    Buttons handles {};
    for (std::size_t i = 0; i < handles.size(); ++i)
        handles[i] = control(kButtonNames[i]);
    return handles;
}

// "连接:1 读取:0 ...": each button's caption and whether it is enabled. Both
// are read as the system keeps them for a window of another process, without
// a message to the window, so a reading is quick even while the window's
// thread is busy with a command.
std::string buttonsOf(const Buttons &handles)
{
    std::string out;
    for (HWND b : handles) {
        if (!out.empty())
            out += ' ';
        if (!b) {
            out += '?';
            continue;
        }
        wchar_t caption[64] = {};
        const int length = GetWindowTextW(b, caption, int(std::size(caption)));
        out += utf8(std::wstring(caption, std::size_t(std::max(length, 0)))) + ':' + (IsWindowEnabled(b) ? "1" : "0");
    }
    return out;
}

std::string buttons() { return buttonsOf(buttonHandles()); }

// The message box of the target: a visible dialog of the system's class with the caption "信息：".
struct MessageSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK findMessage(HWND window, LPARAM search)
{
    auto *s = reinterpret_cast<MessageSearch *>(search);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == s->process && IsWindowVisible(window) && className(window) == "#32770"
        && textOf(window) == "信息：") {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND messageBox()
{
    MessageSearch search {g_target.process.dwProcessId, nullptr};
    EnumWindows(&findMessage, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK findStaticText(HWND child, LPARAM out)
{
    if (className(child) == "Static") {
        const std::string text = textOf(child);
        if (!text.empty()) {
            *reinterpret_cast<std::string *>(out) = text;
            return FALSE;
        }
    }
    return TRUE;
}

struct WindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK findMainWindow(HWND window, LPARAM search)
{
    auto *s = reinterpret_cast<WindowSearch *>(search);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == s->process && IsWindowVisible(window) && className(window) == "QuorvexMainWindow") {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// `hardwareId` and `location` are left unset when empty.
std::string addPort(int number, const std::string &friendlyName, std::wstring instance = {},
                    const std::string &hardwareId = {}, const std::string &location = {})
{
    HDEVINFO set = SetupDiCreateDeviceInfoList(&kPortsClass, nullptr);
    if (set == INVALID_HANDLE_VALUE)
        return "error no device set";
    SP_DEVINFO_DATA device {};
    device.cbSize = sizeof device;
    if (instance.empty())
        instance = L"ROOT\\PORTS\\" + std::to_wstring(1000 + number);
    // A text property, or a multi-string of one string (its second NUL ends the list).
    const auto setText = [&](DWORD property, const std::string &text) {
        const std::wstring value = wide(text) + L'\0';
        return SetupDiSetDeviceRegistryPropertyW(set, &device, property, reinterpret_cast<const BYTE *>(value.c_str()),
                                                 DWORD((value.size() + 1) * sizeof(wchar_t)));
    };
    bool ok = SetupDiCreateDeviceInfoW(set, instance.c_str(), &kPortsClass, L"Serial port", nullptr, 0, &device)
        && setText(SPDRP_FRIENDLYNAME, friendlyName)
        && (hardwareId.empty() || setText(SPDRP_HARDWAREID, hardwareId))
        && (location.empty() || setText(SPDRP_LOCATION_INFORMATION, location))
        && SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr);
    SP_DEVICE_INTERFACE_DATA iface {};
    iface.cbSize = sizeof iface;
    ok = ok && SetupDiCreateDeviceInterfaceW(set, &device, &kComPortInterface, nullptr, 0, &iface);
    std::vector<BYTE> detailBuffer(1024);
    auto *detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W *>(detailBuffer.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    ok = ok && SetupDiGetDeviceInterfaceDetailW(set, &iface, detail, DWORD(detailBuffer.size()), nullptr, nullptr);
    SetupDiDestroyDeviceInfoList(set);
    if (!ok)
        return "error SetupAPI refused the port: " + std::to_string(GetLastError());
    // Present, as a plugged-in adapter's interface is: its "#" key's Control\Linked is 1.
    HKEY classes;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      L"System\\CurrentControlSet\\Control\\DeviceClasses\\{86e0d1e0-8089-11d0-9ce4-08003e301f73}", 0,
                      KEY_ALL_ACCESS, &classes))
        return "error no interface class key";
    bool linked = false;
    wchar_t key[512];
    for (DWORD i = 0;; ++i) {
        DWORD length = 512;
        if (RegEnumKeyExW(classes, i, key, &length, nullptr, nullptr, nullptr, nullptr))
            break;
        std::wstring lower(key);
        std::wstring wanted = instance;
        for (auto &c : wanted)
            c = c == L'\\' ? L'#' : wchar_t(towlower(c));
        for (auto &c : lower)
            c = wchar_t(towlower(c));
        if (lower.find(wanted) == std::wstring::npos)
            continue;
        HKEY control;
        const std::wstring sub = std::wstring(key) + L"\\#\\Control";
        if (!RegCreateKeyExW(classes, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &control, nullptr)) {
            const DWORD one = 1;
            linked = !RegSetValueExW(control, L"Linked", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4);
            RegCloseKey(control);
        }
    }
    RegCloseKey(classes);
    return linked ? "ok" : "error the interface could not be marked present";
}

std::string launch(const std::string &commandLine)
{
    std::wstring line = wide(commandLine);
    STARTUPINFOW start {};
    start.cb = sizeof start;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                        &g_target.process))
        return "error CreateProcess " + std::to_string(GetLastError());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        WindowSearch search {g_target.process.dwProcessId, nullptr};
        EnumWindows(&findMainWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            g_target.window = search.found;
            return "ok " + std::to_string(g_target.process.dwProcessId);
        }
        if (WaitForSingleObject(g_target.process.hProcess, 10) == WAIT_OBJECT_0)
            return "error the program ended before its window showed";
    }
    return "error no window";
}

std::string rectText(const RECT &r)
{
    return std::to_string(r.left) + ' ' + std::to_string(r.top) + ' ' + std::to_string(r.right - r.left) + ' '
        + std::to_string(r.bottom - r.top);
}

RECT workArea(HWND window)
{
    MONITORINFO info {};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

std::string windowFacts()
{
    HWND w = g_target.window;
    RECT outer, client;
    GetWindowRect(w, &outer);
    GetClientRect(w, &client);
    std::ostringstream out;
    out << "ok style=" << std::hex << GetWindowLongW(w, GWL_STYLE) << " exstyle=" << GetWindowLongW(w, GWL_EXSTYLE)
        << std::dec << " outer=" << rectText(outer)
        << " client=" << client.right << 'x' << client.bottom << " screen=" << GetSystemMetrics(SM_CXSCREEN) << 'x'
        << GetSystemMetrics(SM_CYSCREEN) << " work=" << rectText(workArea(w))
        << " awareness=" << int(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(w)))
        << " caption=" << escaped(textOf(w));
    return out.str();
}

// name, class, frame name (- for the window), place in the frame's client area,
// style, extended style, enabled, check state, text limit (edit boxes), text,
// control id, whether GetDlgItem finds the control by that id in its parent.
std::string layout()
{
    const std::vector<Found> controls = namedControls();
    std::string out = "ok " + std::to_string(controls.size());
    for (const Found &f : controls) {
        HWND parent = GetParent(f.handle);
        RECT r;
        GetWindowRect(f.handle, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
        const std::string frame = parent == g_target.window ? "-" : nameOf(parent);
        std::ostringstream line;
        line << '\n'
             << f.name << '\t' << className(f.handle) << '\t' << frame << '\t' << r.left << '\t' << r.top << '\t'
             << r.right - r.left << '\t' << r.bottom - r.top << '\t' << std::hex << GetWindowLongW(f.handle, GWL_STYLE)
             << '\t' << GetWindowLongW(f.handle, GWL_EXSTYLE) << std::dec << '\t'
             << (IsWindowEnabled(f.handle) ? 1 : 0) << '\t' << send(f.handle, BM_GETCHECK, 0, 0) << '\t'
             << (className(f.handle) == "Edit" ? std::to_string(send(f.handle, EM_GETLIMITTEXT, 0, 0)) : "-") << '\t'
             << escaped(textOf(f.handle)) << '\t' << GetDlgCtrlID(f.handle) << '\t'
             << (GetDlgItem(parent, GetDlgCtrlID(f.handle)) == f.handle ? 1 : 0);
        out += line.str();
    }
    return out;
}

std::string items(HWND box)
{
    const LRESULT count = send(box, CB_GETCOUNT, 0, 0);
    std::string out = "ok " + std::to_string(send(box, CB_GETCURSEL, 0, 0));
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = send(box, CB_GETLBTEXTLEN, WPARAM(i), 0);
        std::wstring text(std::size_t(length > 0 ? length : 0) + 1, L'\0');
        send(box, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::size_t(length > 0 ? length : 0));
        out += ' ' + utf8(text) + '=' + std::to_string(int(send(box, CB_GETITEMDATA, WPARAM(i), 0)));
    }
    return out;
}

std::string dropped(HWND box)
{
    RECT field, open {};
    GetWindowRect(box, &field);
    send(box, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&open));
    return "ok field=" + std::to_string(field.bottom - field.top) + " open=" + std::to_string(open.bottom - open.top);
}

std::string choose(HWND box, int index)
{
    // The list drops down (CBN_DROPDOWN: the window refills it first), the
    // operator picks an item, the choice is confirmed (CBN_SELENDOK), the list closes.
    send(box, CB_SHOWDROPDOWN, TRUE, 0);
    if (send(box, CB_SETCURSEL, WPARAM(index), 0) != index)
        return "error no item " + std::to_string(index);
    const int id = GetDlgCtrlID(box);
    send(GetParent(box), WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), reinterpret_cast<LPARAM>(box));
    send(box, CB_SHOWDROPDOWN, FALSE, 0);
    return "ok";
}

std::string screenshot(const std::string &path)
{
    HWND w = g_target.window;
    RECT r;
    GetWindowRect(w, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom-up, as a BMP file holds it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const DWORD stride = DWORD((width * 3 + 3) & ~3);
    BITMAPFILEHEADER file {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + stride * DWORD(height);
    std::string result = "error cannot write " + path;
    if (FILE *out = _wfopen(wide(path).c_str(), L"wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        std::fwrite(bits, stride, std::size_t(height), out);
        std::fclose(out);
        result = "ok " + std::to_string(width) + 'x' + std::to_string(height);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return result;
}

std::string programFacts(const std::string &path)
{
    const std::wstring file = wide(path);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<BYTE> info(size ? size : 1);
    if (!size || !GetFileVersionInfoW(file.c_str(), 0, size, info.data()))
        return "error no version resource";
    auto value = [&](const wchar_t *name) {
        wchar_t *text = nullptr;
        UINT length = 0;
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void **>(&text), &length) || !text)
            return std::string();
        return utf8(std::wstring(text, length ? length - 1 : 0));
    };
    const UINT icons = ExtractIconExW(file.c_str(), -1, nullptr, nullptr, 0);
    return "ok version=" + value(L"ProductVersion") + " file=" + value(L"OriginalFilename") + " icons="
        + std::to_string(icons);
}

std::string closeTarget()
{
    if (!g_target.process.hProcess)
        return "error nothing runs";
    if (g_target.window)
        PostMessageW(g_target.window, WM_CLOSE, 0, 0);
    const DWORD waited = WaitForSingleObject(g_target.process.hProcess, 10000);
    DWORD code = 0;
    GetExitCodeProcess(g_target.process.hProcess, &code);
    CloseHandle(g_target.process.hProcess);
    CloseHandle(g_target.process.hThread);
    g_target = {};
    return waited == WAIT_OBJECT_0 ? "ok " + std::to_string(code) : "error the program did not end";
}

// Samples the buttons every millisecond on a thread of its own and keeps each state that differs from the last.
class Trace {
public:
    void start()
    {
        stop();
        // The buttons are looked up once: a lookup asks for every control's
        // name, which is slow under Wine while the window is busy.
        const Buttons handles = buttonHandles();
        handles_ = handles;
        // The state before anything is clicked, taken before "trace start" is answered.
        states_ = {buttonsOf(handles)};
        running_ = true;
        thread_ = std::thread([this, handles] {
            while (running_) {
                const std::string now = buttonsOf(handles);
                {
                    std::lock_guard lock(mutex_);
                    if (states_.empty() || states_.back() != now)
                        states_.push_back(now);
                }
                Sleep(1);
            }
        });
    }
    std::string stop()
    {
        const bool wasRunning = running_.exchange(false);
        if (thread_.joinable())
            thread_.join();
        std::lock_guard lock(mutex_);
        // The state at the stop ends the trace: on a busy machine the sampling
        // thread may not have run since the last change.
        if (wasRunning) {
            const std::string now = buttonsOf(handles_);
            if (states_.empty() || states_.back() != now)
                states_.push_back(now);
        }
        std::string out = "ok";
        for (std::size_t i = 0; i < states_.size(); ++i)
            out += (i == 0 ? " " : "|") + states_[i];
        return out;
    }

private:
    std::atomic<bool> running_ {false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> states_;
    Buttons handles_ {};
};

Trace g_trace;

std::string answer(const std::string &line)
{
    std::istringstream in(line);
    std::string command, name;
    in >> command;
    auto rest = [&] {
        std::string tail;
        std::getline(in, tail);
        if (!tail.empty() && tail.front() == ' ')
            tail.erase(0, 1);
        return tail;
    };
    if (command == "addport") {
        int number = 0;
        in >> number;
        return addPort(number, rest());
    }
    if (command == "addusbport") {
        int number = 0;
        std::string instance, hardwareId, location;
        in >> number >> instance >> hardwareId >> location;
        return addPort(number, rest(), wide(instance), hardwareId, location);
    }
    if (command == "launch")
        return launch(rest());
    if (command == "program")
        return programFacts(rest());
    if (command == "quit")
        return "ok";
    if (command == "codepage")
        return "ok " + std::to_string(GetACP());
    if (!g_target.window)
        return "error no window";
    if (command == "window")
        return windowFacts();
    if (command == "layout")
        return layout();
    if (command == "buttons")
        return "ok " + buttons();
    if (command == "trace") {
        in >> name;
        if (name == "start") {
            g_trace.start();
            return "ok";
        }
        return g_trace.stop();
    }
    if (command == "message") {
        HWND box = messageBox();
        if (!box)
            return "ok none";
        std::string text;
        EnumChildWindows(box, &findStaticText, reinterpret_cast<LPARAM>(&text));
        return std::string("ok ") + (IsWindowEnabled(g_target.window) ? "usable " : "blocked ") + escaped(text);
    }
    if (command == "dismiss") {
        HWND box = messageBox();
        HWND ok = box ? GetDlgItem(box, IDOK) : nullptr;
        if (!ok)
            return "error no message";
        PostMessageW(ok, BM_CLICK, 0, 0);
        return "ok";
    }
    if (command == "focus") {
        GUITHREADINFO thread {};
        thread.cbSize = sizeof thread;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(g_target.window, nullptr), &thread) || !thread.hwndFocus)
            return "ok -";
        const std::string name = nameOf(thread.hwndFocus);
        return "ok " + (name.empty() ? std::string("-") : name);
    }
    if (command == "key") {
        int vk = 0;
        in >> vk;
        GUITHREADINFO thread {};
        thread.cbSize = sizeof thread;
        GetGUIThreadInfo(GetWindowThreadProcessId(g_target.window, nullptr), &thread);
        HWND to = thread.hwndFocus ? thread.hwndFocus : g_target.window;
        // Posted, as the keyboard's messages come: through the window's queue and its dialog navigation.
        const UINT scan = MapVirtualKeyW(UINT(vk), MAPVK_VK_TO_VSC);
        PostMessageW(to, WM_KEYDOWN, WPARAM(vk), LPARAM(1 | (scan << 16)));
        PostMessageW(to, WM_KEYUP, WPARAM(vk), LPARAM(1 | (scan << 16) | (3u << 30)));
        return "ok";
    }
    if (command == "screenshot")
        return screenshot(rest());
    if (command == "close")
        return closeTarget();
    in >> name;
    HWND c = control(name);
    if (!c)
        return "error no control " + name;
    if (command == "text")
        return "ok " + escaped(textOf(c));
    if (command == "enabled")
        return IsWindowEnabled(c) ? "ok 1" : "ok 0";
    if (command == "click") {
        // Posted: the click's handler runs while this program goes on watching.
        PostMessageW(c, BM_CLICK, 0, 0);
        return "ok";
    }
    if (command == "type") {
        const std::wstring text = wide(unescaped(rest()));
        send(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        return "ok";
    }
    if (command == "chars") {
        for (wchar_t ch : wide(unescaped(rest())))
            PostMessageW(c, WM_CHAR, WPARAM(ch), 1);
        return "ok";
    }
    if (command == "items")
        return items(c);
    if (command == "caret") {
        int at = -1;
        if (in >> at)
            send(c, EM_SETSEL, WPARAM(at), LPARAM(at));
        // The answer, not pointers: they would point into this process.
        const LRESULT selection = send(c, EM_GETSEL, 0, 0);
        return "ok " + std::to_string(LOWORD(selection)) + ' ' + std::to_string(HIWORD(selection));
    }
    if (command == "dropped")
        return dropped(c);
    if (command == "choose") {
        int index = -1;
        in >> index;
        return choose(c, index);
    }
    return "error unknown command " + command;
}

} // namespace

int main()
{
    // Lines end in LF alone, both ways.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.empty())
            continue;
        const std::string reply = answer(line) + "\n";
        std::fwrite(reply.data(), 1, reply.size(), stdout);
        if (line == "quit")
            break;
    }
    g_trace.stop();
    if (g_target.process.hProcess)
        TerminateProcess(g_target.process.hProcess, 1);
    return 0;
}
