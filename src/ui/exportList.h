// Export of the review's list: the listed rows, or the selected ones, saved
// as CSV or JSON (by the extension chosen) for a spreadsheet, a ticket or a
// script. The findings are those of model/finding.h.
#pragma once

#include <time.h>

#include <vector>

class Problem;
class tstr;

// Asks for the file with the Save dialog (owned by the program's main
// window), then writes the findings there. False when the user cancelled
// or the file could not be written (the user has been told).
bool exportFindings(const std::vector<const Problem*>& problems, time_t runTime);
// Writes the findings to `path`, CSV or JSON by its extension; false when
// it could not be written (nothing is told).
bool exportFindingsTo(const char* path, const std::vector<const Problem*>& problems, time_t runTime);
