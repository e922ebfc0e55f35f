// The DPI functions of Windows 10 are looked up once in user32; older systems
// (down to Windows 98) lack them and answer through the screen's device
// context.
#include "win32/wdpi.h"

#include "win32/wsysCount.h"
#include "win32/wwindowUtil.h"

#include <map>
#include <mutex>

namespace {

typedef UINT(WINAPI* GetDpiForWindowFn)(HWND);
typedef int(WINAPI* GetSystemMetricsForDpiFn)(int, UINT);

struct DpiFunctions {
    GetDpiForWindowFn dpiForWindow;
    GetSystemMetricsForDpiFn metricsForDpi;
};

const DpiFunctions& functions()
{
    static const DpiFunctions found = [] {
        DpiFunctions f = {nullptr, nullptr};
        HMODULE user = GetModuleHandleA("user32.dll");
        if (user != nullptr) {
            f.dpiForWindow = (GetDpiForWindowFn)(void*)GetProcAddress(user, "GetDpiForWindow");
            f.metricsForDpi = (GetSystemMetricsForDpiFn)(void*)GetProcAddress(user, "GetSystemMetricsForDpi");
        }
        return f;
    }();
    return found;
}

int validDpi(int dpi)
{
    return dpi >= 48 && dpi <= 96 * 8 ? dpi : (int)WD_BASE_DPI;
}

} // namespace

int WD_systemDpi()
{
    HDC screen = WSYS_getDC(nullptr);
    if (screen == nullptr)
        return WD_BASE_DPI;
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    WSYS_releaseDC(nullptr, screen);
    return validDpi(dpi);
}

int WD_windowDpi(HWND window)
{
    if (window == nullptr)
        return WD_BASE_DPI;
    if (functions().dpiForWindow != nullptr) {
        UINT dpi = functions().dpiForWindow(window);
        if (dpi != 0)
            return validDpi((int)dpi);
    }
    return WD_systemDpi();
}

int WD_scale(int value, int dpi)
{
    return MulDiv(value, dpi, WD_BASE_DPI);
}

int WD_unscale(int value, int dpi)
{
    return dpi > 0 ? MulDiv(value, WD_BASE_DPI, dpi) : value;
}

int WD_metric(int index, int dpi)
{
    if (functions().metricsForDpi != nullptr)
        return functions().metricsForDpi(index, (UINT)dpi);
    int value = GetSystemMetrics(index);
    int system = WD_systemDpi();
    return system == dpi ? value : MulDiv(value, dpi, system);
}

// Loaded once per resource and size and kept for the life of the process,
// as the system keeps its shared icons: windows hold them by handle. (The
// system's own sharing, LR_SHARED, would hand back the first size loaded
// whatever size is asked.)
HICON WD_loadIcon(int id, bool small, int dpi)
{
    int width = WD_metric(small ? SM_CXSMICON : SM_CXICON, dpi);
    int height = WD_metric(small ? SM_CYSMICON : SM_CYICON, dpi);
    static std::mutex lock;
    static std::map<std::pair<int, int>, HICON> loaded;
    std::lock_guard<std::mutex> hold(lock);
    std::pair<int, int> key(id, width * 1000 + height);
    auto found = loaded.find(key);
    if (found != loaded.end())
        return found->second;
    HICON icon = (HICON)LoadImageA(WU_instance(), MAKEINTRESOURCEA(id), IMAGE_ICON, width, height, 0);
    if (icon != nullptr)
        loaded[key] = icon;
    return icon;
}
