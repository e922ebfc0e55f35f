/*
 * Builds the text and the action set of the review dialog's information pane from the selected
 * problems. It also finds in texts the pieces that the pane's tools act on. summarizeSelection
 * folds each problem's flags into the PaneSummary's can-flags. It then lists the actions that
 * paneActionShown allows, using the labels from paneActionLabel with plainLabel removing their
 * ampersands. Last, it sets registryFound through registryPathInText, which openRegistryEditor
 * also applies to the pane text. findSearchTerm picks out of a text the name that ends in one of
 * the given extensions.
 */
#include "ui/reviewPane.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/problemSigners.h"
#include "model/util.h"

#include <ctype.h>
#include <string.h>

namespace {

// The characters before a file name that a search term does not include.
const char TERM_SEPARATORS[] = "\\/:?\"*|<>()[] =";

// The pattern includes the opening double quote, so a path is found only in quotes. The quote
// itself is left out of the path that is copied.
const char REGISTRY_START[] = "\"HKEY";

} // namespace

// A single '&' is dropped and "&&" becomes one '&'. For example, "&Restore" becomes "Restore" and
// "A&&B" becomes "A&B".
void plainLabel(const char* label, tstr& out)
{
    out.assign("");
    for (const char* p = label; *p; ++p) {
        if (*p == '&') {
            if (p[1] != '&')
                continue;
            ++p;
        }
        out.append(p, 1);
    }
}

bool paneActionShown(const PaneSummary& summary, int action)
{
    switch (action) {
    case PANE_RESTORE:
        return summary.canRestore;
    case PANE_CONFIRM:
        return summary.canConfirm;
    case PANE_TOGGLE:
        return summary.canToggle;
    case PANE_REMOVE:
        return summary.canRemove;
    case PANE_VOLATILE:
        return summary.canVolatile;
    }
    return false;
}

int paneActionLabel(const PaneSummary& summary, int action)
{
    switch (action) {
    case PANE_RESTORE:
        return MSG_BUTTON_RESTORE;
    case PANE_CONFIRM:
        return MSG_BUTTON_CONFIRM;
    case PANE_TOGGLE:
        return summary.toggleDisables ? MSG_BUTTON_DISABLE : MSG_BUTTON_ENABLE;
    case PANE_REMOVE:
        return MSG_BUTTON_REMOVE;
    case PANE_VOLATILE:
        return MSG_BUTTON_VOLATILE;
    }
    return 0;
}

void summarizeSelection(const std::vector<const Problem*>& selected, PaneSummary& summary)
{
    // Everything is reset first, so no flag from an earlier selection remains. After the loop,
    // each can-flag is true when at least one selected problem allows that action.
    summary.canRestore = summary.canConfirm = summary.canToggle = summary.canRemove = summary.canVolatile =
        false;
    summary.helpTopic = 0;
    bool someDisabled = false, someEnabled = false;
    for (const Problem* problem : selected) {
        unsigned flags = problem->m_flags;
        if (!(flags & PROBLEM_NEVER_NORMAL))
            summary.canConfirm = true;
        if (flags & PROBLEM_CAN_DISABLE) {
            summary.canToggle = true;
            if (flags & PROBLEM_DISABLED)
                someDisabled = true;
            else
                someEnabled = true;
        }
        if (flags & PROBLEM_CAN_REMOVE)
            summary.canRemove = true;
        if (flags & PROBLEM_CAN_RESTORE)
            summary.canRestore = true;
        if (flags & PROBLEM_CAN_BE_VOLATILE)
            summary.canVolatile = true;
        // The help topic ends up as the last selected problem's topic, or 0 when nothing is
        // selected.
        summary.helpTopic = problem->m_helpTopic;
    }
    // Enable only when every selected problem that can be toggled is disabled.
    summary.toggleDisables = !(someDisabled && !someEnabled);

    tstr& text = summary.text;
    if (selected.empty()) {
        text.assign(msg(MSG_NO_ITEM_SELECTED));
    } else if (selected.size() > 1) {
        text.format(msg(MSG_ITEMS_SELECTED), (int)selected.size());
    } else {
        const Problem* problem = selected[0];
        text.format("%s :\r\n%s\r\n", problem->m_item.c_str(), problem->m_description.c_str());
        tstr signers;
        signerPaneLines(*problem, signers);
        text.append(signers);
        text.append(msg(MSG_AVAILABLE_ACTIONS));
        bool first = true;
        for (int action = 0; action < PANE_ACTION_COUNT; ++action) {
            if (!paneActionShown(summary, action))
                continue;
            tstr label;
            plainLabel(msg(paneActionLabel(summary, action)), label);
            // This gives a list such as 'Restore', 'Confirm', holding the shown actions in PANE_
            // constant order.
            text.appendFormat(first ? "'%s'" : ", '%s'", label.c_str());
            first = false;
        }
        if (problem->m_flags & PROBLEM_NEVER_NORMAL)
            text.append(msg(MSG_CONFIRM_NOT_AVAILABLE));
        if (problem->m_flags & PROBLEM_REENABLED)
            text.append(msg(MSG_DISABLED_EARLIER));
        if (problem->m_flags & PROBLEM_SYSTEM_FILE)
            text.append(msg(MSG_SYSTEM_FILE_NOTE));
    }
    // The built text is searched, so registryFound is set only when the item or description holds
    // a quoted "HKEY" path.
    summary.registryFound = registryPathInText(text);
}

bool registryPathInText(const char* text, tstr* path)
{
    const char* start = strstr(text, REGISTRY_START);
    // The search for the closing quote starts after the opening one. With no closing quote the
    // result is false.
    const char* end = start ? strchr(start + 1, '"') : nullptr;
    if (end == nullptr)
        return false;
    if (path)
        path->assign(start + 1, (int)(end - start - 1));
    return true;
}

// The last occurrence of the extension `find` in `text` that ends a name:
// ".js" is not the start of ".jse". Null when none.
static const char* lastOccurrence(const char* text, const char* find)
{
    const char* last = nullptr;
    size_t length = strlen(find);
    for (const char* at = strstr(text, find); at != nullptr; at = strstr(at + 1, find))
        if (!isalnum((unsigned char)at[length]) && at[length] != '_')
            last = at;
    return last;
}

bool findSearchTerm(const char* text, const char* const* extensions, int* start, int* end)
{
    *start = *end = 0;
    if (extensions == nullptr)
        return false;
    // A lower-case copy of the same length: positions carry over.
    tstr lower(text);
    for (char* p = lower.buffer(); *p; ++p)
        *p = (char)tolower((unsigned char)*p);
    for (const char* const* extension = extensions; *extension != nullptr; ++extension) {
        tstr wanted(*extension);
        for (char* p = wanted.buffer(); *p; ++p)
            *p = (char)tolower((unsigned char)*p);
        // An empty extension is skipped; strstr would match it at every position.
        if (wanted.isEmpty())
            continue;
        // The first extension in list order that occurs anywhere wins, even if another one occurs
        // later in the text.
        const char* found = lastOccurrence(lower, wanted);
        if (found == nullptr)
            continue;
        int at = (int)(found - lower.c_str());
        int first = at;
        // Walks back to just after the nearest separator. In "c:\dir\x.js", ".js" is at 8, so the
        // start moves back to 7, the 'x'.
        while (first > 0 && strchr(TERM_SEPARATORS, lower[first - 1]) == nullptr)
            --first;
        int marker = 0;
        // When the two-argument call returns nonzero and sets marker to 0, the start moves past
        // the one-argument call's result plus one byte. This happens only when the new start does
        // not pass the extension.
        if (findDisabledMarker(text + first, &marker) != 0 && marker == 0) {
            int skip = findDisabledMarker(text + first) + 1;
            if (first + skip <= at)
                first += skip;
        }
        *start = first;
        *end = at + wanted.length();
        return true;
    }
    return false;
}
