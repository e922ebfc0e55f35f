// The entry function of orvane.exe: the library, the single-instance lock,
// and the program's parts, built and handed to each other: the user
// interface (Ui) to the run (Main), which hands itself to the scanners as
// their run context.
#include "main.h"
#include "model/messages.h"
#include "model/product.h"
#include "ui/ui.h"

#include "t_assert.h"
#include "t_central.h"
#include "t_count.h"
#include "t_file.h"
#include "t_handle.h"
#include "t_util.h"
#include "win32/wcrashReport.h"
#include "win32/wdisplay.h"
#include "win32/wrunningSign.h"

#include <windows.h>
#include <commctrl.h>

namespace {

// Creates the lock file orvane.tmp in the data folder. While one process
// holds it (others may only read it), the same call fails in a second one.
HANDLE takeLock(tstr& path)
{
    tjoinPath(tdataFolder(0), "orvane.tmp", path);
    tmakeDirs(path, true);
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Without windows the run has no user interface: it checks, saves what it
// recorded, asks and shows nothing, and what it found stays to be reported
// by the next run that can show it.
unsigned runMain(HINSTANCE instance, bool windows, bool reporting)
{
    Ui* ui = windows ? TCOUNT::count(TC_UI, new Ui(), __FILE__, __LINE__) : nullptr;
    Main* main = TCOUNT::count(TC_MAIN, new Main(ui), __FILE__, __LINE__);
    if (main->_init(instance, GetCommandLineA()))
        main->run();
    unsigned status = main->_term();
    delete TCOUNT::uncount(TC_MAIN, main);
    if (ui != nullptr)
        delete TCOUNT::uncount(TC_UI, ui);
    return !windows && !reporting && status == EXIT_CHECKS_RUN ? EXIT_NO_DISPLAY : status;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // The library knows no product: its names, texts and crash report come
    // from here, before anything computes a folder.
    VORN_installCrashReport();
    VORN_setProductNames(PRODUCT_MAKER, PRODUCT_NAME, PRODUCT_NAME);
    installDefaultMessages();
    // The data folder holds the logs: made before the library starts, which
    // writes logs only into a folder that exists, so a first run is logged.
    tmakeDirs(tdataFolder(0), false);
    VORN_Init(PRODUCT_SUPPORT, PRODUCT_NAME, "orvane.exe", ORVANE_LIBRARY_VERSION);

    unsigned status;
    {
        tstr noWindows;
        bool windows = WU_canShowWindows(noWindows);
        // The report mode shows nothing anyway: it needs no display.
        bool reporting = isReportCommandLine(GetCommandLineA());
        if (!windows && !reporting)
            VORN_log(msg(MSG_NO_DISPLAY), noWindows.c_str());
        // The sign that Orvane runs, for the setup and the uninstaller, which
        // run as another user when a standard user gives an administrator's
        // password and cannot see this user's lock file. Held by every
        // instance while it runs, and never a reason not to run.
        tHandle runningSign;
        if (WU_holdRunningSign(PRODUCT_RUNNING_SIGN, runningSign) == WU_SIGN_NONE)
            tAssert::trace(TL_ERR, " WinMain: the running sign %s is taken by another program",
                           PRODUCT_RUNNING_SIGN);
        // Scoped: the texts must be freed before VORN_Term counts leaks.
        tstr lockPath;
        tFileHandle lock(takeLock(lockPath));
        if (!lock && reporting) {
            status = EXIT_REPORT_CANNOT_RUN; // a script is waiting: no box
        } else if (!lock) {
            if (windows)
                tmessageBox(msg(MSG_ANOTHER_INSTANCE), nullptr, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
            else
                VORN_log("%s", msg(MSG_ANOTHER_INSTANCE));
            status = EXIT_ANOTHER_INSTANCE;
        } else {
            status = runMain(instance, windows, reporting);
            lock.reset(); // closed before it is deleted
            DeleteFileA(lockPath);
        }
    }
    VORN_Term();
    return (int)status;
}
