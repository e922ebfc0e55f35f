// The programs an item names: the executable files (programs, libraries,
// drivers, control-panel items, screen savers) whose paths or command lines
// stand in the texts that describe a problem, as the system would find them.
//
//     std::vector<std::string> programs;
//     programsNamedIn("New entry was set to <rundll32 \"C:\\x\\y.dll\",Run>", programs);
//     // C:\windows\system32\rundll32.exe, C:\x\y.dll
#pragma once

#include <string>
#include <vector>

// Appends to `programs` the existing executable files that `text` names, in
// the order they appear, each once (case ignored): every absolute path
// ("C:\..."), shortened from its end to the file that exists (so that
// arguments after it do not count), with environment variables expanded and
// the driver forms "\??\" and "\SystemRoot\" read; and the program of a
// command line that starts without a folder ("rundll32 x.dll,Entry"), found
// along the search path.
void programsNamedIn(const char* text, std::vector<std::string>& programs);

// True when the file name has one of the extensions of code the system runs
// (.exe, .dll, .sys, .ocx, .cpl, .scr, .drv, .com, .efi).
bool isExecutableName(const char* path);

// True when the program is an interpreter or loader that runs what its
// arguments name (rundll32, regsvr32, mshta, powershell, pwsh, cmd, wscript,
// cscript, msiexec): its own signature says nothing about what it will run.
bool isInterpreter(const char* path);
