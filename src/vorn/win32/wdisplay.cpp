/*
 * Decides in two steps whether windows can be shown: first the window station's flags, then an
 * unshown 1×1 popup window that is created and destroyed at once.
 */
#include "win32/wdisplay.h"

#include <windows.h>

bool WU_canShowWindows(tstr& reason)
{
    reason.assign("");
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    HWINSTA station = GetProcessWindowStation();
    // A failed flag query is not a verdict; only a station known to lack WSF_VISIBLE fails here.
    if (station != nullptr && GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, &needed) &&
        !(flags.dwFlags & WSF_VISIBLE)) {
        reason.assign("the session is not interactive");
        return false;
    }
    // The one sure test: a window of the process's own, never shown.
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    if (probe == nullptr) {
        reason.format("no window can be created, error %lu", GetLastError());
        return false;
    }
    DestroyWindow(probe);
    return true;
}
