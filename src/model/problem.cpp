/*
 * Builds a Problem with no action chosen and its number slots at zero, lets the user's choice of
 * action through only when the problem's flags allow it, and derives the maker from the item or
 * the description. computeMaker first turns short "~" paths inside "<...>" into their long form,
 * so that a marker such as "Program Files\" can be found even when the text holds a short name. It
 * then takes the path part that follows the first marker found.
 */
#include "model/problem.h"

#include "t_assert.h"
#include "win32/wutil.h"

#include <string.h>

const char TC_PROBLEM[] = "Problem";

Problem::Problem(ProblemActions* actions, unsigned kind, int helpTopic, const char* item,
                 const char* description, unsigned flags)
    : m_actions(actions), m_action(ACTION_NONE), m_kind(kind), m_helpTopic(helpTopic), m_area(0),
      m_item(item), m_flags(flags)
{
    m_description.assign(description);
    // The constructor's list does not cover m_numbers, so each slot is zeroed here.
    for (int& number : m_numbers)
        number = 0;
}

bool Problem::setAction(int action)
{
    bool allowed;
    switch (action) {
    // Each case checks the flags that the action needs. For example, ACTION_ENABLE needs both
    // PROBLEM_CAN_DISABLE and PROBLEM_DISABLED, so flags 0x11 allow it and 0x01 do not.
    case ACTION_CONFIRM: allowed = !(m_flags & PROBLEM_NEVER_NORMAL); break;
    case ACTION_DISABLE: allowed = (m_flags & PROBLEM_CAN_DISABLE) && !(m_flags & PROBLEM_DISABLED); break;
    case ACTION_ENABLE: allowed = (m_flags & PROBLEM_CAN_DISABLE) && (m_flags & PROBLEM_DISABLED); break;
    case ACTION_REMOVE: allowed = (m_flags & PROBLEM_CAN_REMOVE) != 0; break;
    case ACTION_VOLATILE: allowed = (m_flags & PROBLEM_CAN_BE_VOLATILE) != 0; break;
    case ACTION_RESTORE: allowed = (m_flags & PROBLEM_CAN_RESTORE) != 0; break;
    // An unknown action asserts and returns false without touching m_action.
    default:
        VORN_ASSERT_MSG(false, "Problem::setAction: unknown action");
        return false;
    }
    // A refused action leaves the earlier choice in m_action.
    if (allowed)
        m_action = action;
    return allowed;
}

namespace {

// Replaces each "<X:\...>" path of `text` that holds a "~" (a short name)
// by its long form; paths without a long form stay as they are.
void expandShortPaths(tstr& text)
{
    // Without a "~" there is no short name to expand, so the text stays as it is.
    if (strchr(text, '~') == nullptr)
        return;
    tstr result;
    const char* p = text.c_str();
    for (;;) {
        const char* open = strchr(p, '<');
        const char* close = open ? strchr(open + 1, '>') : nullptr;
        // The text after the last complete "<...>" pair, or the whole text when there is no pair,
        // is copied unchanged.
        if (close == nullptr) {
            result.append(p);
            break;
        }
        result.append(p, (int)(open + 1 - p));
        tstr path;
        path.assign(open + 1, (int)(close - open - 1));
        // Only a part that starts with a drive letter, a colon and a backslash goes to
        // WU_getLongPathName, which writes its result back into path.
        bool drivePath = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                         path[1] == ':' && path[2] == '\\';
        if (drivePath)
            WU_getLongPathName(path, path);
        result.append(path);
        // Resuming at the ">" copies it as the first character of the next piece.
        p = close;
    }
    text = result;
}

// The text after `marker` in `text` up to the next backslash, when found.
bool takeAfter(const char* text, const char* marker, tstr& out)
{
    const char* at = tstristr(text, marker);
    if (at == nullptr)
        return false;
    // For example, the marker "Program Files\" in "C:\Program Files\Acme\a.exe" yields "Acme".
    // With no backslash after the marker, out runs to the end of the text.
    at += strlen(marker);
    const char* end = strchr(at, '\\');
    out.assign(at, end ? (int)(end - at) : -1);
    return true;
}

}  // namespace

bool Problem::computeMaker()
{
    tstr item(m_item), description(m_description);
    expandShortPaths(item);
    expandShortPaths(description);
    // The Services marker is tried before Program Files, and for each marker the item is tried
    // before the description; the first hit wins.
    const char* const markers[] = {"CurrentControlSet\\Services\\", "Program Files\\"};
    for (const char* marker : markers) {
        if (takeAfter(item, marker, m_maker) || takeAfter(description, marker, m_maker))
            return true;
    }
    m_maker.assign("");
    return false;
}
