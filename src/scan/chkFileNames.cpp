// The file scanner's entries whose names the code page cannot write: a
// listing by the code page's functions shows such a name with "?" or a
// look-alike letter, which names another file or a pattern. They are
// reported by their own characters (those the code page lacks as
// "[U+XXXX]") and reached by their UTF-16 path alone: Remove sends exactly
// that file to the recycle bin. Their records cannot be kept in the
// snapshot, whose entry names are the code page's: they are reported at
// every run until they are removed or renamed.
#include "scan/chkFile.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/runContext.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_wideName.h"
#include "win32/wwideNames.h"
#include "win32/wwow64.h"

void FileScanner::_reportWideEntry(const char* folder, const wchar_t* name, DWORD attributes, bool filter)
{
    tstr shownName, shownPath;
    tnameDescribe(name, shownName);
    if (filter && m_ignored.matches(shownName))
        return;
    shownPath.format("%s\\%s", folder, shownName.c_str());
    _step(shownPath);
    bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    tstr item;
    item.format(msg(directory ? MSG_DIRECTORY_ITEM : MSG_FILE_ITEM), shownPath.c_str());
    tstr native;
    WU_nativePath(folder, native);
    std::wstring path = tnameFromAnsi(native) + L"\\" + name;
    tstr utf8Path;
    tnameToUtf8(path.c_str(), utf8Path);
    Problem* problem =
        TCOUNT::count(TC_PROBLEM,
                      new Problem(this, KIND_FILE_NEW, directory ? HELP_DIRECTORY_CREATED : HELP_FILE_CREATED,
                                  item, msg(directory ? MSG_DIRECTORY_CREATED : MSG_FILE_CREATED),
                                  PROBLEM_NEVER_NORMAL | PROBLEM_CAN_REMOVE),
                      __FILE__, __LINE__);
    problem->m_numbers[FILE_NUMBER_WIDE] = 1;
    problem->m_texts[FILE_TEXT_PATH] = utf8Path;
    problem->m_texts[FILE_TEXT_NAME] = shownName;
    m_reporter->report(problem);
}

bool FileScanner::_removeWideEntry(Problem* problem)
{
    VORN_ASSERT_MSG(problem->m_action == ACTION_REMOVE,
                    "FileScanner: only Remove reaches a name outside the code page");
    if (problem->m_action != ACTION_REMOVE)
        return false;
    std::wstring path = tnameFromUtf8(problem->m_texts[FILE_TEXT_PATH]);
    tstr shown;
    tnameDescribe(path.c_str(), shown);
    if (!WU_recycleWide(path.c_str())) {
        tstr text;
        text.format(msg(MSG_FAILED_TO_DELETE), shown.c_str());
        VORN_log("%s", text.c_str());
        m_run.ask(text, MB_OK | MB_ICONWARNING);
        return false;
    }
    VORN_log(msg(MSG_FILE_RECYCLED), shown.c_str());
    return true;
}
