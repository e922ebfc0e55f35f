// The programs of Windows that the program starts for the user (the text
// viewer, Explorer, the registry editor, the services console), named by
// their full path. Started by a bare name, a program is searched for in the
// current folder too, where anything could lie under that name.
#pragma once

#include "t_string.h"

#include <windows.h>

// The full path of `name` ("notepad.exe", "services.msc") in the system
// folder or else the Windows folder; false ("") when it is in neither.
bool WU_systemProgramPath(const char* name, tstr& path);

// `commandLine` with its program (the first word, or the quoted text at its
// start) named by its full path: a bare name (".exe" added when it has no
// extension) is looked up in the program's own folder, the system and
// Windows folders, then in the folders of PATH, as Windows looks it up but
// never in the current folder. A program named with a folder stays as it
// is. False ("") when a bare name is found nowhere.
bool WU_qualifyCommand(const char* commandLine, tstr& out);

// Starts `program` (a full path) with `parameters` through the shell, so
// that a program that needs administrator rights can ask for them. The new
// process's handle, which the caller closes, or null (the shell may give
// none); false when it could not start.
bool WU_shellStart(const char* program, const char* parameters, HANDLE* process);
