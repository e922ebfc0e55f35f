// Folders where code is picked up one level down (the profiles of
// PowerShell, the Office start-up folders and the user's Word template, the
// print processors, the setup and Group Policy scripts), and the top level of
// the folders any program of the user can write, where only programs,
// libraries and scripts are watched. They are watched whatever the user's
// list of monitored files holds, by the paths this user and machine give them.
#pragma once

#include <string>
#include <vector>

struct PlaceFolder {
    std::string spec;     // a monitored file spec: "folder\*" or one file
    bool executablesOnly; // only the programs, libraries and scripts of the folder; no subfolder
};

// The specs of this user and machine. A folder that a variable or the shell
// cannot name is left out.
std::vector<PlaceFolder> placeFolderSpecs();

// True when a file of this name is a program, a library or a script that
// Windows or a script host runs (ignoring case).
bool isExecutableFileName(const char* name);
