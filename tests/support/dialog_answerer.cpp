/*
 * Each constructor starts a helper thread that walks the steps in order. For each step, it polls
 * the top-level windows every 50 ms for a visible dialog of this process not yet answered or
 * ignored. It records the caption and static texts under the lock, runs the step's look callback
 * and then posts the step's button as a click. A timed-out wait or a stop request ends the steps
 * early. The destructor joins the thread, so the thread never outlives the object.
 */
#include "dialog_answerer.h"

#include <set>
#include <string.h>

namespace {

// Input and result of one enumeration pass: the process to match, the windows to skip, and the
// first match found.
struct Search {
    DWORD process;
    const std::set<HWND>* done;
    HWND found;
};

BOOL CALLBACK matchDialog(HWND window, LPARAM param)
{
    Search* search = (Search*)param;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[32] = "";
    GetClassNameA(window, name, sizeof name);
    // #32770 is the system dialog class that message boxes and common dialogs use; returning FALSE
    // ends the enumeration at the first match.
    if (process == search->process && strcmp(name, "#32770") == 0 && IsWindowVisible(window) &&
        search->done->count(window) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK collectStatic(HWND child, LPARAM param)
{
    char name[32] = "";
    GetClassNameA(child, name, sizeof name);
    // Only Static controls count, and empty ones are skipped so the joined text has no blank
    // lines; texts longer than the buffer are cut.
    if (_stricmp(name, "Static") == 0) {
        char text[4096] = "";
        GetWindowTextA(child, text, sizeof text);
        std::string* all = (std::string*)param;
        if (text[0] != 0) {
            if (!all->empty())
                *all += "\n";
            *all += text;
        }
    }
    return TRUE;
}

}  // namespace

DialogAnswerer::DialogAnswerer(std::vector<Step> steps, int timeoutMs)
    : m_steps(std::move(steps)), m_timeoutMs(timeoutMs), m_stop(false), m_answered(0)
{
    // The thread captures this and starts last, after every member it reads is initialised.
    m_thread = std::thread([this] { _run(); });
}

DialogAnswerer::DialogAnswerer(std::vector<Step> steps, int timeoutMs, std::vector<HWND> ignored)
    : m_steps(std::move(steps)), m_timeoutMs(timeoutMs), m_ignored(std::move(ignored)), m_stop(false),
      m_answered(0)
{
    m_thread = std::thread([this] { _run(); });
}

DialogAnswerer::DialogAnswerer(std::initializer_list<int> buttons, int timeoutMs)
    : m_steps(buttons.begin(), buttons.end()), m_timeoutMs(timeoutMs), m_stop(false), m_answered(0)
{
    m_thread = std::thread([this] { _run(); });
}

DialogAnswerer::DialogAnswerer(std::initializer_list<int> buttons, int timeoutMs, std::vector<HWND> ignored)
    : m_steps(buttons.begin(), buttons.end()), m_timeoutMs(timeoutMs), m_ignored(std::move(ignored)),
      m_stop(false), m_answered(0)
{
    m_thread = std::thread([this] { _run(); });
}

DialogAnswerer::~DialogAnswerer()
{
    // Setting m_stop first ends a pending wait within one 50 ms poll; a step already past its wait
    // still posts its click before join returns.
    m_stop = true;
    finish();
}

void DialogAnswerer::finish()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<std::string> DialogAnswerer::captions() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_captions;
}

std::vector<std::string> DialogAnswerer::texts() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_texts;
}

std::string DialogAnswerer::dialogText(HWND dialog)
{
    std::string all;
    EnumChildWindows(dialog, &collectStatic, (LPARAM)&all);
    return all;
}

void DialogAnswerer::_run()
{
    // Ignored windows start in the done set, so they are skipped just like dialogs already
    // answered.
    std::set<HWND> done(m_ignored.begin(), m_ignored.end());
    for (const Step& step : m_steps) {
        HWND dialog = nullptr;
        // waited counts sleeps, not clock time: a 10000 ms time-out allows 200 polls of 50 ms,
        // plus the time each enumeration takes.
        for (int waited = 0; dialog == nullptr && waited < m_timeoutMs && !m_stop; waited += 50) {
            Search search = {GetCurrentProcessId(), &done, nullptr};
            EnumWindows(&matchDialog, (LPARAM)&search);
            dialog = search.found;
            if (dialog == nullptr)
                Sleep(50);
        }
        // A missing dialog ends the whole run: later steps are not tried and answered() keeps the
        // count so far.
        if (dialog == nullptr)
            return;
        Sleep(100);  // let the dialog finish its initialisation
        char caption[256] = "";
        GetWindowTextA(dialog, caption, sizeof caption);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_captions.push_back(caption);
            m_texts.push_back(dialogText(dialog));
        }
        if (step.look)
            step.look(dialog);
        // Marking the dialog done before posting keeps the next step from picking the same window
        // while it is still visible.
        done.insert(dialog);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(step.button, BN_CLICKED), 0);
        // This counts posted clicks, not dialogs seen to close.
        ++m_answered;
    }
}
