#include "win32/dpi_support.h"

#include "link/windows_startup.h"

namespace quorvex::win32 {

namespace {

constexpr int kBaseDpi = 96;

// A function of a DLL that every Windows loads into a window program already,
// or nullptr where this Windows lacks it.
template <typename Function>
Function loadedFunction(const wchar_t *module, const char *name)
{
    return moduleFunction<Function>(GetModuleHandleW(module), name);
}

// shcore.dll (Windows 8.1 and later) from the system folder alone, never from the program's.
HMODULE shellScaling()
{
    static const HMODULE module = loadSystemLibrary("shcore.dll");
    return module;
}

template <typename Function>
Function shellScalingFunction(const char *name)
{
    return moduleFunction<Function>(shellScaling(), name);
}

int systemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kBaseDpi;
}

} // namespace

int dpiOfMonitor(HMONITOR monitor)
{
    // MDT_EFFECTIVE_DPI is 0.
    using GetDpiForMonitorFunction = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    static const auto getDpiForMonitor = shellScalingFunction<GetDpiForMonitorFunction>("GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (monitor && getDpiForMonitor && getDpiForMonitor(monitor, 0, &x, &y) == S_OK && x > 0)
        return int(x);
    return systemDpi();
}

int dpiOfWindow(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI *)(HWND);
    static const auto getDpiForWindow = loadedFunction<GetDpiForWindowFunction>(L"user32.dll", "GetDpiForWindow");
    if (getDpiForWindow && window) {
        const UINT dpi = getDpiForWindow(window);
        if (dpi > 0)
            return int(dpi);
    }
    return dpiOfMonitor(window ? MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY) : nullptr);
}

void declareDpiAwareness()
{
    // Set by the manifest on every Windows that reads it (Vista on, its
    // per-monitor entries from 8.1 and 10 1607): nothing more to do.
    if (IsProcessDPIAware())
        return;
    using ContextFunction = BOOL(WINAPI *)(HANDLE);
    const auto setContext = loadedFunction<ContextFunction>(L"user32.dll", "SetProcessDpiAwarenessContext");
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (setContext && setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4))))
        return;
    using AwarenessFunction = HRESULT(WINAPI *)(int);
    const auto setAwareness = shellScalingFunction<AwarenessFunction>("SetProcessDpiAwareness");
    // PROCESS_PER_MONITOR_DPI_AWARE
    if (setAwareness && setAwareness(2) == S_OK)
        return;
    SetProcessDPIAware();
}

} // namespace quorvex::win32
