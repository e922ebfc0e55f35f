/*
 * Turns a list of problems into findings text, in the format given by the path's extension, and
 * writes it to a file; the interactive entry asks for the path first, logs a success and reports a
 * failed write in a message box.
 */
#include "ui/exportList.h"

#include "model/finding.h"
#include "model/messages.h"
#include "model/product.h"

#include "t_assert.h"
#include "t_string.h"
#include "t_util.h"

#include <windows.h>

namespace {

const char DEFAULT_NAME[] = "orvane-findings.csv";

} // namespace

bool exportFindingsTo(const char* path, const std::vector<const Problem*>& problems, time_t runTime)
{
    FindingRun run;
    currentFindingRun(runTime, run);
    std::string text;
    writeFindings(problems, run, findingFormatOf(path), text);
    return writeFindingsFile(path, text);
}

bool exportFindings(const std::vector<const Problem*>& problems, time_t runTime)
{
    char path[MAX_PATH + 1];
    // The Save dialog starts with this suggested name.
    tstrcpy(path, sizeof path, DEFAULT_NAME);
    if (!tselectFile(path, sizeof path, true, nullptr, msg(MSG_EXPORT_FILTER), msg(MSG_TITLE_EXPORT)))
        return false;
    if (exportFindingsTo(path, problems, runTime)) {
        VORN_log("%s: %s", msg(MSG_TITLE_EXPORT), path);
        return true;
    }
    tstr text;
    text.format(msg(MSG_CANNOT_ACCESS), path);
    tmessageBox(text, PRODUCT_NAME, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return false;
}
