/*
 * Scans the task definition files under the system's Tasks folder and compares each with the
 * snapshot section "taskFiles". The snapshot has one subsection per file, named by its path below
 * the folder with slashes ("/Vendor/Updater"), holding the first action's program plus a
 * parameters text that also carries the further actions. run opens the snapshot, and _walk
 * descends the folders and hands each file to _check. _check parses the file with
 * readTaskDefinition, whose text search works on the UTF-16 form toWide makes, and reports a new
 * or changed task. _prune then drops the records of files gone, and applyAction writes a confirmed
 * program and parameters back.
 */
#include "scan/chkTaskFiles.h"

#include "model/messages.h"
#include "model/problem.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_file.h"
#include "t_handle.h"
#include "tprofile.h"
#include "win32/wwow64.h"

#include <windows.h>

#include <string.h>

namespace {

const char* const SNAPSHOT_KEY = "taskFiles";
const char* const KEY_PROGRAM = "program";
const char* const KEY_PARAMETERS = "parameters";
// A task definition is a few kilobytes; a larger file is read this far.
const DWORD MAX_DEFINITION = 1024 * 1024;

// The problems are those of the task scanner.
const unsigned KIND_TASK_FILE = 0x1000000;
const int HELP_TASK_FILE_NEW = 50, HELP_TASK_FILE_CHANGED = 51;

// The bytes of a definition in UTF-16.
std::wstring toWide(const std::string& bytes)
{
    const unsigned char* p = (const unsigned char*)bytes.data();
    size_t size = bytes.size();
    bool bigEndian = size >= 2 && p[0] == 0xFE && p[1] == 0xFF;
    bool littleEndian = size >= 2 && p[0] == 0xFF && p[1] == 0xFE;
    // Without a mark, "<" followed by a zero byte is UTF-16 too.
    bool unmarked16 = size >= 2 && !bigEndian && !littleEndian && ((p[0] != 0) != (p[1] != 0));
    std::wstring wide;
    if (bigEndian || littleEndian || unmarked16) {
        bool big = bigEndian || (unmarked16 && p[0] == 0);
        size_t start = (bigEndian || littleEndian) ? 2 : 0;
        // Pairs are combined two bytes at a time; a trailing odd byte is dropped by the i + 1 <
        // size test.
        for (size_t i = start; i + 1 < size; i += 2)
            wide += (wchar_t)(big ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]));
        return wide;
    }
    // A UTF-8 byte order mark of three bytes is skipped; text without one is decoded as UTF-8 as
    // well.
    size_t start = size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ? 3 : 0;
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + start, (int)(size - start), nullptr, 0);
    if (length > 0) {
        wide.resize(length);
        MultiByteToWideChar(CP_UTF8, 0, bytes.data() + start, (int)(size - start), &wide[0], length);
    }
    return wide;
}

// The XML entities of a text, decoded.
std::wstring decodeEntities(const std::wstring& text)
{
    static const struct {
        const wchar_t* name;
        wchar_t character;
    } NAMED[] = {{L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}};
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only an ampersand with a semicolon at most ten characters on starts an entity; anything
        // else is copied unchanged.
        size_t end = text[i] == L'&' ? text.find(L';', i) : std::wstring::npos;
        if (end == std::wstring::npos || end - i > 10) {
            out += text[i];
            continue;
        }
        std::wstring name = text.substr(i + 1, end - i - 1);
        wchar_t decoded = 0;
        // Numeric references take hex after "#x" or "#X" and decimal otherwise: "&#x41;" and
        // "&#65;" both give 'A'.
        if (name.size() > 1 && name[0] == L'#')
            decoded = (wchar_t)(name[1] == L'x' || name[1] == L'X' ? wcstoul(name.c_str() + 2, nullptr, 16)
                                                                   : wcstoul(name.c_str() + 1, nullptr, 10));
        for (const auto& entity : NAMED)
            if (name == entity.name)
                decoded = entity.character;
        // An unknown name or a reference decoding to zero leaves the ampersand in the output and
        // goes on with the next character.
        if (decoded == 0) {
            out += text[i];
            continue;
        }
        out += decoded;
        i = end;
    }
    return out;
}

// The start of the element `name` at or after `from` ("<name>" or "<name "),
// or npos.
size_t findElement(const std::wstring& text, const wchar_t* name, size_t from, size_t limit)
{
    std::wstring open = std::wstring(L"<") + name;
    for (size_t at = text.find(open, from); at != std::wstring::npos && at < limit;
         at = text.find(open, at + 1)) {
        wchar_t next = at + open.size() < text.size() ? text[at + open.size()] : 0;
        // The following character must end the name, so a search for "Exec" skips
        // "<ExecutionTimeLimit".
        if (next == L'>' || next == L' ' || next == L'\t' || next == L'\r' || next == L'\n' || next == L'/')
            return at;
    }
    return std::wstring::npos;
}

// The text of the element `name` between `from` and `limit`; empty when none.
std::wstring elementText(const std::wstring& text, const wchar_t* name, size_t from, size_t limit)
{
    size_t at = findElement(text, name, from, limit);
    if (at == std::wstring::npos)
        return std::wstring();
    size_t start = text.find(L'>', at);
    // A self-closing element such as "<Data/>" has no text, so it gives an empty string.
    if (start == std::wstring::npos || start >= limit || text[start - 1] == L'/')
        return std::wstring();
    // The closing tag is searched from the element's '>' and must not pass the limit, so a tag of
    // a later action is not taken.
    size_t end = text.find(std::wstring(L"</") + name, start);
    if (end == std::wstring::npos || end > limit)
        return std::wstring();
    return decodeEntities(text.substr(start + 1, end - start - 1));
}

std::string narrow(const std::wstring& wide)
{
    if (wide.empty())
        return std::string();
    // The text is brought to the system's ANSI code page, the form the snapshot's strings are kept
    // in here.
    int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), (int)wide.size(), nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), (int)wide.size(), &out[0], size, nullptr, nullptr);
    return out;
}

std::string trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    // Leading and trailing blanks and line ends go: "  C:\a.exe \r\n" becomes "C:\a.exe".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A file's first MAX_DEFINITION bytes; false when it cannot be read.
bool readBytes(const std::string& path, std::string& bytes)
{
    // Sharing read and write lets a file be read while another process has it open.
    tFileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    if (!file.valid())
        return false;
    DWORD size = GetFileSize(file.get(), nullptr);
    if (size == INVALID_FILE_SIZE)
        return false;
    bytes.assign(size < MAX_DEFINITION ? size : MAX_DEFINITION, '\0');
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file.get(), &bytes[0], (DWORD)bytes.size(), &read, nullptr))
        return false;
    // The string is cut to the bytes ReadFile actually delivered; an empty file gives true with no
    // bytes.
    bytes.resize(read);
    return true;
}

} // namespace

bool readTaskDefinition(const std::string& bytes, std::vector<TaskAction>& actions)
{
    actions.clear();
    std::wstring text = toWide(bytes);
    // Without a Task element the bytes are no definition: false, with no actions.
    if (findElement(text, L"Task", 0, text.size()) == std::wstring::npos)
        return false;
    size_t from = findElement(text, L"Actions", 0, text.size());
    // A definition without Actions is still valid and yields an empty list.
    if (from == std::wstring::npos)
        return true;
    size_t limit = text.find(L"</Actions>", from);
    if (limit == std::wstring::npos)
        limit = text.size();
    // The actions in their order: Exec with its command, ComHandler with its class.
    for (size_t at = from; at < limit;) {
        size_t exec = findElement(text, L"Exec", at, limit);
        size_t handler = findElement(text, L"ComHandler", at, limit);
        // The earlier of the two next hits is taken, which keeps the file's order of actions. A
        // missing element is npos, the largest value, so the other hit wins.
        size_t next = exec < handler ? exec : handler;
        if (next == std::wstring::npos || next >= limit)
            break;
        bool isExec = next == exec;
        size_t end = text.find(isExec ? L"</Exec>" : L"</ComHandler>", next);
        // Without a closing tag the action runs to the end of Actions, and the next search starts
        // past it.
        if (end == std::wstring::npos || end > limit)
            end = limit;
        TaskAction action;
        if (isExec) {
            action.program = trimmed(narrow(elementText(text, L"Command", next, end)));
            action.parameters = trimmed(narrow(elementText(text, L"Arguments", next, end)));
        } else {
            action.program = trimmed(narrow(elementText(text, L"ClassId", next, end)));
            action.parameters = trimmed(narrow(elementText(text, L"Data", next, end)));
        }
        actions.push_back(action);
        at = end + 1;
    }
    return true;
}

TaskFileScanner::TaskFileScanner(RunContext& run, const char* folder) : Scanner(run)
{
    // A folder given by the caller is used and shown as is.
    if (folder != nullptr) {
        m_folder = m_shownFolder = folder;
        return;
    }
    // The real system folder: a 32-bit program on 64-bit Windows reaches it
    // through Sysnative.
    char system[MAX_PATH + 1];
    UINT length = GetSystemDirectoryA(system, sizeof system);
    // Without the system directory m_folder stays empty, and run then does nothing.
    if (length == 0 || length >= sizeof system)
        return;
    m_shownFolder = std::string(system) + "\\Tasks";
    tstr native;
    WU_nativePath(m_shownFolder.c_str(), native);
    m_folder = native.c_str();
}

void TaskFileScanner::run()
{
    tAssert::trace(TL_CALLS, "+TaskFileScanner::run()");
    // The definitions go with the tasks: a startup review lists neither here.
    if (m_folder.empty() || m_run.options().review) {
        tAssert::trace(TL_CALLS, "-TaskFileScanner::run");
        return;
    }
    tProfile area(PF_INI, SNAPSHOT_KEY, nullptr);
    if (!m_reporter->startSnapshot(area, MSG_AREA_SCHEDULED_TASKS, false)) {
        tAssert::trace(TL_CALLS, "-TaskFileScanner::run");
        return;
    }
    std::vector<std::string> seen;
    // Records are pruned only after the top folder was listed and the run was not cancelled;
    // otherwise every record of an unseen file would be deleted.
    if (_walk(area, m_folder, "", seen) && !m_run.cancelled())
        _prune(area, seen);
    m_reporter->endSnapshot();
    tAssert::trace(TL_CALLS, "-TaskFileScanner::run");
}

bool TaskFileScanner::_walk(tProfile& area, const std::string& folder, const std::string& name,
                            std::vector<std::string>& seen)
{
    tFileFinder finder;
    if (!finder.start(folder.c_str(), "*"))
        return false;
    // Subfolders are walked only after finder.end(), so a single search is open at a time however
    // deep the folders go.
    std::vector<std::string> subfolders;
    while (!m_run.cancelled() && finder.next()) {
        const char* entry = finder.name();
        if (strcmp(entry, ".") == 0 || strcmp(entry, "..") == 0)
            continue;
        // The snapshot name adds "/" and the entry at each level: "" and "Vendor" give "/Vendor",
        // then "/Vendor/Updater".
        std::string path = folder + "\\" + entry, entryName = name + "/" + entry;
        if (finder.isFolder()) {
            subfolders.push_back(entry);
            continue;
        }
        seen.push_back(entryName);
        progress(path.c_str());
        _check(area, path, entryName);
    }
    finder.end();
    for (const std::string& subfolder : subfolders) {
        // A folder that cannot be read keeps the records below it.
        std::string entryName = name + "/" + subfolder;
        if (!_walk(area, folder + "\\" + subfolder, entryName, seen))
            seen.push_back(entryName + "/");
    }
    return true;
}

void TaskFileScanner::_check(tProfile& area, const std::string& path, const std::string& name)
{
    std::string bytes;
    std::vector<TaskAction> actions;
    // A file that is no definition (or cannot be read) shows an empty program.
    if (readBytes(path, bytes))
        readTaskDefinition(bytes, actions);
    std::string program, parameters;
    // Further actions are appended to the parameters: actions "a.exe -x" and "b.exe -y" give
    // program "a.exe" and parameters "-x; b.exe -y".
    for (size_t i = 0; i < actions.size(); ++i) {
        if (i == 0) {
            program = actions[i].program;
            parameters = actions[i].parameters;
        } else {
            parameters += "; " + actions[i].program + " " + actions[i].parameters;
        }
    }
    tProfile section(area, name.c_str(), PF_READONLY);
    tstr oldProgram, oldParameters;
    // known comes from the getString result for the program value; the comparisons ignore case.
    bool known = section.getString(KEY_PROGRAM, oldProgram, "");
    section.getString(KEY_PARAMETERS, oldParameters, "");
    bool sameProgram = lstrcmpiA(program.c_str(), oldProgram) == 0;
    bool sameParameters = lstrcmpiA(parameters.c_str(), oldParameters) == 0;
    if (known && sameProgram && sameParameters)
        return;

    tstr item, description, command;
    command.format("%s %s", program.c_str(), parameters.c_str());
    // Shown as the system names it, not through Sysnative.
    std::string shown = m_shownFolder + name;
    for (char& c : shown)
        if (c == '/')
            c = '\\';
    item.format(msg(MSG_TASK_ITEM), shown.c_str());
    int helpTopic = HELP_TASK_FILE_CHANGED;
    if (!known) {
        helpTopic = HELP_TASK_FILE_NEW;
        item.appendFormat(" (%s)", msg(MSG_CREATED));
        description.format(msg(MSG_TASK_NEW), command.c_str());
    } else {
        // A changed task names its accepted program and parameters in the item. Only a change of
        // the parameters alone gets the parameters message; a changed program gets the whole
        // command.
        item.appendFormat(" (%s %s)", oldProgram.c_str(), oldParameters.c_str());
        if (sameProgram)
            description.format(msg(MSG_TASK_PARAMETERS_CHANGED), parameters.c_str());
        else
            description.format(msg(MSG_TASK_CHANGED), command.c_str());
    }
    Problem* problem = TCOUNT::count(
        TC_PROBLEM, new Problem(this, KIND_TASK_FILE, helpTopic, item, description, 0), __FILE__, __LINE__);
    // These texts are what applyAction later writes, keyed by the snapshot name.
    problem->m_texts[TASK_FILE_TEXT_NAME] = name.c_str();
    problem->m_texts[TASK_FILE_TEXT_PROGRAM] = program.c_str();
    problem->m_texts[TASK_FILE_TEXT_PARAMETERS] = parameters.c_str();
    problem->m_texts[TASK_FILE_TEXT_PATH] = path.c_str();
    m_reporter->report(problem);
}

// Drops the records of definitions gone; those below a folder that could
// not be read ("name/" in `seen`) stay.
void TaskFileScanner::_prune(tProfile& area, const std::vector<std::string>& seen)
{
    tstr name;
    // Enumeration indices shift after a deletion, so i advances only when the key stays or could
    // not be deleted.
    for (int i = 0; area.enumSubkey(i, name);) {
        bool kept = false;
        for (const std::string& entry : seen) {
            bool folder = !entry.empty() && entry.back() == '/';
            // A folder entry such as "/Vendor/" keeps every record whose name starts with it,
            // ignoring case.
            if (folder ? _strnicmp(name, entry.c_str(), entry.size()) == 0
                       : lstrcmpiA(name, entry.c_str()) == 0) {
                kept = true;
                break;
            }
        }
        if (!kept && area.deleteKey(name, true))
            continue;
        ++i;
    }
}

bool TaskFileScanner::applyAction(Problem* problem)
{
    VORN_ASSERT(problem != nullptr && problem->m_actions == this);
    // Only Confirm is handled; any other action returns false.
    if (problem == nullptr || problem->m_action != ACTION_CONFIRM) {
        VORN_ASSERT_MSG(problem == nullptr, "TaskFileScanner::applyAction: only Confirm fits");
        return false;
    }
    tProfile area(PF_INI, SNAPSHOT_KEY, nullptr);
    // Opened without PF_READONLY, so the task's subsection can be written, and created where it is
    // new.
    tProfile section(area, problem->m_texts[TASK_FILE_TEXT_NAME]);
    // The parameters are written only after the program was stored, and either failing write makes
    // the result false.
    return section.setString(KEY_PROGRAM, problem->m_texts[TASK_FILE_TEXT_PROGRAM]) &&
           section.setString(KEY_PARAMETERS, problem->m_texts[TASK_FILE_TEXT_PARAMETERS]);
}
