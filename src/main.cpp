// The entry function of orvane.exe.
//
// Until the application core exists, the program brings up what there is
// (the common controls its manifest asks for) and ends as after a command.
#include <windows.h>
#include <commctrl.h>

// Exit code of a run that handled a command or refused the command line.
static const int EXIT_NO_CHECKS = 0x10000000;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    return EXIT_NO_CHECKS;
}
