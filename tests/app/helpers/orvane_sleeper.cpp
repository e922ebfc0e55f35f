// A small program that the process-scanner tests copy under names of their
// own and start: it waits the number of seconds given on its command line
// (120 by default) and ends, so that none outlives its test for long.
#include <windows.h>

#include <stdlib.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    int seconds = commandLine != nullptr && commandLine[0] != 0 ? atoi(commandLine) : 120;
    if (seconds <= 0 || seconds > 600)
        seconds = 120;
    Sleep((DWORD)seconds * 1000);
    return 0;
}
