// orvane_browser_stub.exe: a stand-in web browser for tests. Registered as
// the open command of the "http" class, it receives what the program would
// open, appends its command line as one line to the file named by the
// variable ORVANE_BROWSER_LOG, and ends without showing anything.
#include <windows.h>

#include <string.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char log[MAX_PATH] = "";
    DWORD length = GetEnvironmentVariableA("ORVANE_BROWSER_LOG", log, sizeof log);
    if (length == 0 || length >= sizeof log)
        return 1;
    HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const char* line = GetCommandLineA();
    DWORD written = 0;
    WriteFile(file, line, (DWORD)strlen(line), &written, nullptr);
    WriteFile(file, "\r\n", 2, &written, nullptr);
    CloseHandle(file);
    return 0;
}
