// Test support: an AppData folder of the test program's own, so that the
// library's vorn.ini, the settings file Orvane.ini and the logs of the test
// are its own. Set it before anything computes the folders, that is at
// static initialisation:
//
//     const std::string g_appData = useOwnAppData("orvane_problem");
//
// The folder is removed with everything in it when the program ends.
#pragma once

#include <string>

std::string useOwnAppData(const char* tag);
// Writes <appData>\Pellmark\vorn.ini with `content`.
void writeVornIni(const std::string& appData, const std::string& content);
// vorn.ini settings that send reports to the debug log instead of boxes and
// keep both logs in the AppData folder itself.
std::string unattendedVornIni(const std::string& appData);
