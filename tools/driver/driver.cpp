/*
 * Starts a program under test with a chosen environment and then, by polling, watches its
 * top-level dialogs of class "#32770" and answers them. A newly seen dialog is timestamped,
 * recorded once it has lingered (with an optional screenshot), and closed by pressing a button
 * chosen by the first matching answer rule or by its default. Dialogs of the main thread go to
 * m_windows and those of other threads to m_passive. A main-thread dialog that stays hidden is
 * sent the tray click after a delay. Variables, answers and the screenshot folder are set before
 * start; waitForWindows, waitUntil and wait all drive poll, and wait stores the exit code and
 * closes the process.
 */
#include "driver.h"

#include "remote_window.h"

#include <string.h>

#include <algorithm>

namespace {

// Pause between polls in waitForWindows and waitUntil, and the longest wait on the process handle
// in each turn of wait.
const DWORD POLL_MS = 50;
// A dialog is read only after this long: its controls get their texts while
// it initialises.
const DWORD DEFAULT_LINGER_MS = 150;
// A hidden dialog of the main thread waits this long for the tray click.
const DWORD DEFAULT_TRAY_CLICK_MS = 1000;
// The program's tray callback message (WM_TRAY_CALLBACK of its window
// framework) and the identifier of its icon.
const UINT TRAY_CALLBACK = 0x1400;
const WPARAM TRAY_ICON_ID = 666;

// The name of an environment entry "NAME=value". Entries such as "=C:=C:\"
// (the current folder of each drive) start with the "=" that is part of the name.
std::string variableName(const char* entry)
{
    // The search starts one past the first character so that a leading "=" stays in the name:
    // "=C:=C:\" gives "=C:" and "Path=x" gives "Path". An entry with no later "=" is all name.
    const char* equal = strchr(entry + 1, '=');
    return equal ? std::string(entry, equal - entry) : std::string(entry);
}

bool sameName(const std::string& a, const std::string& b)
{
    // Case is ignored, so setVariable("appdata") replaces an inherited "AppData" in
    // _environmentBlock.
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

bool contains(const std::string& text, const std::string& part)
{
    // An empty part never matches, so an answer with empty text matches no dialog rather than
    // every one.
    return !part.empty() && text.find(part) != std::string::npos;
}

// A caption as part of a file name: letters and digits, the rest "_".
std::string fileNamePart(const std::string& text)
{
    std::string name;
    for (char c : text) {
        // Only ASCII letters and digits are kept, and the name stops at 40 characters: "Save
        // as..." gives "Save_as___".
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += plain ? c : '_';
        if (name.size() >= 40)
            break;
    }
    // An empty caption still gives the file name a part after its number.
    return name.empty() ? std::string("window") : name;
}

} // namespace

Driver::Driver()
    : m_lingerMs(DEFAULT_LINGER_MS), m_trayClickMs(DEFAULT_TRAY_CLICK_MS), m_process(nullptr), m_processId(0),
      m_threadId(0), m_exitCode(DRIVER_NOT_STARTED), m_timedOut(false)
{
}

Driver::~Driver()
{
    // A started program does not outlive its driver.
    _terminate();
}

void Driver::setAppData(const std::string& folder)
{
    setVariable("AppData", folder);
}

void Driver::setVariable(const std::string& name, const std::string& value)
{
    // Setting a name again, in any case, replaces its value in place and keeps its first spelling
    // and its position.
    for (auto& variable : m_variables) {
        if (sameName(variable.first, name)) {
            variable.second = value;
            return;
        }
    }
    m_variables.push_back(std::make_pair(name, value));
}

void Driver::answer(const std::string& text, int button)
{
    m_answers.push_back(DriverAnswer{text, button});
}

void Driver::clearAnswers()
{
    m_answers.clear();
}

// The driver's own environment with the chosen variables replaced: a block of
// "NAME=value" entries, each ended by a zero, and one more zero.
std::string Driver::_environmentBlock() const
{
    std::string block;
    char* inherited = GetEnvironmentStringsA();
    for (const char* entry = inherited; entry && *entry; entry += strlen(entry) + 1) {
        std::string name = variableName(entry);
        bool replaced = std::any_of(
            m_variables.begin(), m_variables.end(),
            [&](const std::pair<std::string, std::string>& v) { return sameName(v.first, name); });
        // An inherited entry whose name was chosen is dropped here and written below with the new
        // value, so each name appears once.
        if (!replaced) {
            block += entry;
            block.push_back('\0');
        }
    }
    if (inherited)
        FreeEnvironmentStringsA(inherited);
    for (const auto& variable : m_variables) {
        block += variable.first + "=" + variable.second;
        block.push_back('\0');
    }
    // This zero, after the zero ending the last entry, ends the block as CreateProcessA expects.
    block.push_back('\0');
    return block;
}

bool Driver::start(const std::string& exe, const std::string& arguments)
{
    // Any earlier process is ended and every record cleared, so windows and exit code belong to
    // this run only.
    _terminate();
    m_windows.clear();
    m_passive.clear();
    m_appeared.clear();
    m_hidden.clear();
    m_trayClicked.clear();
    m_timedOut = false;
    m_exitCode = DRIVER_NOT_STARTED;
    m_error.clear();

    // The program finds its path in its command line: written with
    // backslashes and quoted, as a shell gives it.
    std::string path = exe;
    std::replace(path.begin(), path.end(), '/', '\\');
    std::string commandLine = "\"" + path + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    // CreateProcessA may write into its command line, so it gets a writable copy.
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    std::string environment = _environmentBlock();

    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    std::vector<char> desktop(m_desktop.begin(), m_desktop.end());
    desktop.push_back('\0');
    // Without a chosen desktop lpDesktop stays null and the child shares the driver's desktop.
    if (!m_desktop.empty())
        startup.lpDesktop = desktop.data();
    PROCESS_INFORMATION info;
    memset(&info, 0, sizeof info);
    if (!CreateProcessA(path.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, (void*)environment.c_str(),
                        nullptr, &startup, &info)) {
        m_error = "cannot start " + exe + ": error " + std::to_string(GetLastError());
        return false;
    }
    // The thread id is kept to tell main-thread dialogs from others; the handle itself is not
    // needed.
    CloseHandle(info.hThread);
    m_process = info.hProcess;
    m_processId = info.dwProcessId;
    m_threadId = info.dwThreadId;
    return true;
}

bool Driver::running() const
{
    return m_process != nullptr && WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT;
}

bool Driver::poll()
{
    if (m_process == nullptr)
        return false;
    // Closed windows are forgotten first so that a reused handle counts as new; then new dialogs,
    // hidden dialogs, and finally held windows are retried, since answer() may have added a rule.
    _forgetClosed();
    for (HWND dialog : RW_topWindows(m_processId, "#32770"))
        _look(dialog);
    _lookHidden();
    for (DriverWindow& seen : m_windows)
        if (seen.button == DRIVER_HOLD && IsWindow(seen.window))
            _decide(seen);
    for (DriverWindow& seen : m_passive)
        if (seen.button == DRIVER_HOLD && IsWindow(seen.window))
            _decide(seen);
    // False once the process has ended, which ends every wait loop.
    return running();
}

// A dialog seen for the first time waits until it has lingered, then it is
// recorded and answered.
void Driver::_look(HWND dialog)
{
    for (const DriverWindow& seen : m_windows)
        if (seen.window == dialog)
            return;
    for (const DriverWindow& seen : m_passive)
        if (seen.window == dialog)
            return;
    // The first sighting only stores the time; with 150 ms linger and 50 ms polls the dialog is
    // recorded on about the fourth poll.
    DWORD now = GetTickCount();
    auto appeared = std::find_if(m_appeared.begin(), m_appeared.end(),
                                 [&](const std::pair<HWND, DWORD>& a) { return a.first == dialog; });
    if (appeared == m_appeared.end()) {
        m_appeared.push_back(std::make_pair(dialog, now));
        return;
    }
    // Unsigned subtraction stays right when GetTickCount wraps.
    if (now - appeared->second < m_lingerMs)
        return;
    m_appeared.erase(appeared);
    // Windows of other threads go to m_passive, which waitForWindows does not count.
    bool passive = GetWindowThreadProcessId(dialog, nullptr) != m_threadId;
    DriverWindow seen = {dialog, RW_text(dialog), RW_dialogText(dialog), DRIVER_HOLD, false, passive, now};
    std::vector<DriverWindow>& list = passive ? m_passive : m_windows;
    list.push_back(seen);
    // Recorded before the decision, so any screenshot shows the dialog before a button is pressed.
    _record(list.back());
    _decide(list.back());
}

void Driver::clickTray(HWND dialog)
{
    // Icon id as wParam and the mouse message as lParam, as the icon's left click would send them.
    PostMessageA(dialog, TRAY_CALLBACK, TRAY_ICON_ID, WM_LBUTTONUP);
}

// A dialog of the main thread that stays hidden waits behind a tray icon.
void Driver::_lookHidden()
{
    // A delay of zero turns tray clicking off.
    if (m_trayClickMs == 0)
        return;
    DWORD now = GetTickCount();
    for (HWND dialog : RW_allTopWindows(m_processId, "#32770")) {
        // Visible dialogs, those of other threads and those already clicked are skipped, so each
        // hidden dialog is clicked once.
        if (IsWindowVisible(dialog) || GetWindowThreadProcessId(dialog, nullptr) != m_threadId ||
            std::find(m_trayClicked.begin(), m_trayClicked.end(), dialog) != m_trayClicked.end())
            continue;
        auto hidden = std::find_if(m_hidden.begin(), m_hidden.end(),
                                   [&](const std::pair<HWND, DWORD>& h) { return h.first == dialog; });
        if (hidden == m_hidden.end()) {
            m_hidden.push_back(std::make_pair(dialog, now));
        } else if (now - hidden->second >= m_trayClickMs) {
            m_hidden.erase(hidden);
            m_trayClicked.push_back(dialog);
            clickTray(dialog);
        }
    }
}

void Driver::_record(DriverWindow& seen)
{
    if (m_shotFolder.empty())
        return;
    // The new window is already in its list, so n is its 1-based number: the third dialog seen
    // with caption "Save" gives "3-Save".
    size_t n = m_windows.size() + m_passive.size();
    screenshot(seen.window, std::to_string(n) + "-" + fileNamePart(seen.caption));
}

// True when a button was pressed.
bool Driver::_decide(DriverWindow& seen)
{
    // The first matching rule in answer() order wins; a DRIVER_HOLD rule keeps the dialog open and
    // still marks it as not answered by default.
    for (const DriverAnswer& rule : m_answers) {
        if (contains(seen.caption, rule.text) || contains(seen.text, rule.text)) {
            seen.button = rule.button;
            seen.byDefault = false;
            if (rule.button != DRIVER_HOLD)
                RW_press(seen.window, rule.button);
            return rule.button != DRIVER_HOLD;
        }
    }
    // A window of another thread does not wait for an answer.
    if (seen.passive)
        return false;
    // Without a rule, the dialog's default button; failing that its only button, else IDCANCEL, so
    // two buttons and no default give Cancel.
    int button = RW_defaultButton(seen.window);
    if (button == 0) {
        std::vector<int> buttons = RW_buttons(seen.window);
        button = buttons.size() == 1 ? buttons[0] : IDCANCEL;
    }
    seen.button = button;
    seen.byDefault = true;
    RW_press(seen.window, button);
    return true;
}

// A window handle may come back for a later dialog: the records of windows
// that are gone no longer match any.
void Driver::_forgetClosed()
{
    // Handles are nulled rather than removed, so the records stay and screenshot numbering keeps
    // counting.
    for (DriverWindow& seen : m_windows)
        if (seen.window != nullptr && !IsWindow(seen.window))
            seen.window = nullptr;
    for (DriverWindow& seen : m_passive)
        if (seen.window != nullptr && !IsWindow(seen.window))
            seen.window = nullptr;
    m_appeared.erase(std::remove_if(m_appeared.begin(), m_appeared.end(),
                                    [](const std::pair<HWND, DWORD>& a) { return !IsWindow(a.first); }),
                     m_appeared.end());
    // A hidden dialog that showed or went starts afresh when it is hidden again.
    m_hidden.erase(std::remove_if(m_hidden.begin(), m_hidden.end(),
                                  [](const std::pair<HWND, DWORD>& h) {
                                      return !IsWindow(h.first) || IsWindowVisible(h.first);
                                  }),
                   m_hidden.end());
    // Nulled so that a later dialog reusing the handle can be clicked again.
    for (HWND& clicked : m_trayClicked)
        if (clicked != nullptr && !IsWindow(clicked))
            clicked = nullptr;
}

bool Driver::waitForWindows(size_t count, DWORD timeoutMs)
{
    DWORD begin = GetTickCount();
    // Only main-thread dialogs count; false when the process ends or time runs out before count is
    // reached.
    while (m_windows.size() < count) {
        if (!poll() || GetTickCount() - begin >= timeoutMs)
            return m_windows.size() >= count;
        Sleep(POLL_MS);
    }
    return true;
}

bool Driver::wait(DWORD timeoutMs)
{
    if (m_process == nullptr)
        return false;
    DWORD begin = GetTickCount();
    while (poll()) {
        if (GetTickCount() - begin >= timeoutMs) {
            _terminate();
            m_timedOut = true;
            m_exitCode = DRIVER_TIMED_OUT;
            return false;
        }
        // Waiting on the process handle instead of sleeping returns at once when it ends.
        WaitForSingleObject(m_process, POLL_MS);
    }
    DWORD code = DRIVER_NOT_STARTED;
    // The process has ended here; once the handle is closed, running() is false and _terminate
    // does nothing.
    GetExitCodeProcess(m_process, &code);
    m_exitCode = code;
    CloseHandle(m_process);
    m_process = nullptr;
    return true;
}

void Driver::_terminate()
{
    if (m_process == nullptr)
        return;
    if (running()) {
        // The killed process exits with DRIVER_TIMED_OUT; up to 5 s are allowed for it to end
        // before the handle is closed.
        TerminateProcess(m_process, DRIVER_TIMED_OUT);
        WaitForSingleObject(m_process, 5000);
    }
    CloseHandle(m_process);
    m_process = nullptr;
}

bool Driver::waitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    DWORD begin = GetTickCount();
    for (;;) {
        // The condition is tested after the poll, even when the process has ended, so a window
        // answered in that last poll is not missed.
        bool alive = poll();
        if (condition())
            return true;
        if (!alive || GetTickCount() - begin >= timeoutMs)
            return false;
        Sleep(POLL_MS);
    }
}

HWND Driver::findWindow(const std::function<bool(HWND)>& match) const
{
    if (m_process == nullptr)
        return nullptr;
    // Only looks: unlike poll, it records and answers nothing.
    for (HWND dialog : RW_topWindows(m_processId, "#32770"))
        if (match(dialog))
            return dialog;
    return nullptr;
}

HWND Driver::waitForWindow(const std::function<bool(HWND)>& match, DWORD timeoutMs)
{
    HWND found = nullptr;
    // found stays null when the time runs out.
    waitUntil([&] { return (found = findWindow(match)) != nullptr; }, timeoutMs);
    return found;
}

void Driver::setScreenshots(const std::string& folder, const std::string& prefix)
{
    m_shotFolder = folder;
    m_shotPrefix = prefix;
    if (!folder.empty())
        CreateDirectoryA(folder.c_str(), nullptr);
}

bool Driver::screenshot(HWND window, const std::string& name)
{
    if (m_shotFolder.empty())
        return false;
    // Folder "shots", prefix "t1" and name "3-Save" give "shots\t1-3-Save.png".
    std::string path = m_shotFolder + "\\" + (m_shotPrefix.empty() ? "" : m_shotPrefix + "-") + name + ".png";
    return RW_saveWindowPng(window, path);
}

bool Driver::run(const std::string& exe, const std::string& arguments, DWORD timeoutMs)
{
    // wait is skipped when start fails; m_error then tells why.
    return start(exe, arguments) && wait(timeoutMs);
}
