// Disabled markers, the value action and the class-identifier lookup.
#include "util.h"

#include "messages.h"
#include "problem.h"
#include "ui.h"

#include "t_assert.h"
#include "t_ini.h"
#include "t_util.h"
#include "tprofile.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <string>

// ---- Disabled markers

const char* disabledMarker()
{
    return msg(MSG_MARKER_DISABLED);
}

const char* disableAlwaysMarker()
{
    return msg(MSG_MARKER_DISABLED_ALWAYS);
}

int findDisabledMarker(const char* text, int* position)
{
    VORN_ASSERT(tisText(text));
    if (position != nullptr)
        *position = -1;
    if (text == nullptr)
        return 0;
    // The longer marker first: a localization may make one a part of the other.
    const char* markers[] = {disableAlwaysMarker(), disabledMarker()};
    for (const char* marker : markers) {
        const char* found = *marker ? strstr(text, marker) : nullptr;
        if (found != nullptr) {
            if (position != nullptr)
                *position = (int)(found - text);
            return (int)strlen(marker);
        }
    }
    return 0;
}

bool removeDisabledMarker(tstr& text)
{
    int position;
    int length = findDisabledMarker(text, &position);
    if (length == 0)
        return false;
    // The "." that joined the marker to the former text goes with it.
    if (position > 0 && text[position - 1] == '.') {
        --position;
        ++length;
    } else if (text[position + length] == '.') {
        ++length;
    }
    tstr rest(text.c_str() + position + length);
    text.assign(rest, -1, position);
    return true;
}

bool wasDisabledEarlier(const char* liveText, const char* snapshotText)
{
    VORN_ASSERT(tisText(liveText) && tisText(snapshotText));
    if (liveText == nullptr || snapshotText == nullptr)
        return false;
    tstr former(snapshotText);
    return removeDisabledMarker(former) && lstrcmpiA(former, liveText) == 0;
}

bool mustRedisable(const char* liveText, const char* snapshotText)
{
    VORN_ASSERT(tisText(liveText) && tisText(snapshotText));
    if (liveText == nullptr || snapshotText == nullptr)
        return false;
    const char* always = disableAlwaysMarker();
    return *always && strstr(snapshotText, always) != nullptr && strstr(liveText, always) == nullptr;
}

// ---- The value action

bool reportAccessFailure(const char* where)
{
    tstr text;
    text.format(msg(MSG_CANNOT_ACCESS), where);
    tAssert::trace(TL_ERR, " reportAccessFailure: %s", text.c_str());
    if (g_ui != nullptr)
        g_ui->messageBox(text, MB_OK | MB_ICONWARNING);
    else
        tmessageBox(text, "Orvane", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    return false;
}

namespace {

// Message 142 with the key (or the file and section) that could not be changed.
bool reportProfileFailure(tProfile& key)
{
    tstr where;
    if (key.isIni())
        where.format("%s [%s]", key.getFilePath() ? key.getFilePath() : "", key.keyPath());
    else
        where.assign(key.keyPath());
    return ::reportAccessFailure(where.c_str());
}

// The text that action 2 or 3 writes; false (assertion) when the action
// does not fit the marker the live text holds.
bool actionText(int action, const char* liveText, tProfile& snapshot, const char* snapshotName, tstr& newText)
{
    int position;
    int length = findDisabledMarker(liveText, &position);
    if (length == 0 || position != 0) {
        VORN_ASSERT_MSG(action == ACTION_DISABLE, "registryAction: only Disable fits a text without marker");
        if (action != ACTION_DISABLE)
            return false;
        // A value that was disabled before and came back stays disabled
        // from now on, whoever re-enables it.
        const char* marker = disabledMarker();
        tstr snapshotText;
        if (snapshot.getString(snapshotName, snapshotText, nullptr) &&
            (strstr(snapshotText, disableAlwaysMarker()) != nullptr ||
             wasDisabledEarlier(liveText, snapshotText)))
            marker = disableAlwaysMarker();
        newText.format("%s%c%s", marker, '.', liveText);
        return true;
    }
    VORN_ASSERT_MSG(action == ACTION_ENABLE, "registryAction: only Enable fits a disabled text");
    if (action != ACTION_ENABLE)
        return false;
    // The marker and the "." after it.
    newText.assign(liveText[length] != 0 ? liveText + length + 1 : liveText + length);
    return true;
}

// True when the value text `raw` of an entry line reads as `text`.
bool readsAs(const char* raw, const char* text)
{
    std::string line = std::string("x=") + raw;
    tIniTree tree(nullptr);
    tree.parse(&line[0], (int)line.size());
    tIniEntry* entry = tree.root()->findEntry("x");
    return entry != nullptr && entry->type() == VT_STRING && entry->length() == (int)strlen(text) &&
           memcmp(entry->text(), text, entry->length()) == 0;
}

// The text that turns `from` into `to` at its front: `to` minus the end it
// shares with `from` (Disable), or what `from` loses (Enable).
bool frontChange(const char* from, const char* to, tstr& added, tstr& taken)
{
    int fromLength = (int)strlen(from), toLength = (int)strlen(to);
    const char* longer = toLength >= fromLength ? to : from;
    const char* shorter = toLength >= fromLength ? from : to;
    int cut = abs(toLength - fromLength);
    if (strcmp(longer + cut, shorter) != 0)
        return false;
    added.assign(toLength >= fromLength ? to : "", toLength >= fromLength ? cut : 0);
    taken.assign(toLength < fromLength ? from : "", toLength < fromLength ? cut : 0);
    return true;
}

// An entry of another program's ini file (win.ini, system.ini): only its own
// line changes, every other byte of the file stays as it was. The snapshot
// takes the new text once the file is written.
bool iniAction(int action, tProfile& live, tProfile& snapshot, const char* name, const char* snapshotName,
               bool* removed)
{
    const char* path = live.getFilePath();
    const char* section = live.keyPath();
    tIniLineFile file;
    if (path == nullptr || live.isUnreadable() || !file.load(path))
        return reportProfileFailure(live);
    if (action == ACTION_REMOVE) {
        if (!file.deleteEntry(section, name) || !file.save())
            return reportProfileFailure(live);
        if (removed != nullptr)
            *removed = true;
        VORN_log(msg(MSG_ITEM_DELETED), name);
        return true;
    }

    tstr liveText, newText, added, taken, raw;
    if (live.getType(name) != VT_STRING || !live.getString(name, liveText, "", '\t'))
        return reportProfileFailure(live);
    if (!actionText(action, liveText, snapshot, snapshotName, newText))
        return false;
    // The marker goes in (or out) at the front of the value as the file has
    // it, inside its quotes; the line must then read as the new text.
    bool edited = frontChange(liveText, newText, added, taken) &&
                  (added.isEmpty() || file.insertBeforeValue(section, name, added)) &&
                  (taken.isEmpty() || file.removeFromValue(section, name, taken)) &&
                  file.getRaw(section, name, raw) && readsAs(raw, newText);
    if (!edited || !file.save())
        return reportProfileFailure(live);
    resolveClsid(newText);
    snapshot.setString(snapshotName, newText);
    VORN_log(msg(action == ACTION_DISABLE ? MSG_ITEM_DISABLED : MSG_ITEM_REENABLED), name);
    return true;
}

} // namespace

bool registryAction(int action, tProfile& live, tProfile& snapshot, const char* name,
                    const char* snapshotName, bool* removed)
{
    tAssert::trace(TL_CALLS, "+registryAction(action=%d, name=%s)", action, name ? name : "(null)");
    if (removed != nullptr)
        *removed = false;
    VORN_ASSERT(!snapshot.isReadOnly());
    VORN_ASSERT(action == ACTION_DISABLE || action == ACTION_ENABLE || action == ACTION_REMOVE);
    if (action != ACTION_DISABLE && action != ACTION_ENABLE && action != ACTION_REMOVE)
        return false;
    if (live.isIni())
        return iniAction(action, live, snapshot, name, snapshotName, removed);
    tProfile writable(live, nullptr, 0);
    if (!writable.isOpen())
        return reportProfileFailure(writable);

    tstr liveText;
    bool isText = writable.getString(name, liveText, "", '\t');
    if (action == ACTION_REMOVE) {
        if (!writable.deleteValue(name))
            return reportProfileFailure(writable);
        if (removed != nullptr)
            *removed = true;
        VORN_log(msg(MSG_ITEM_DELETED), name);
        return true;
    }

    if (!isText)
        return reportProfileFailure(writable);
    tstr newText;
    if (!actionText(action, liveText, snapshot, snapshotName, newText))
        return false;
    if (!writable.setString(name, newText))
        return reportProfileFailure(writable);
    resolveClsid(newText);
    snapshot.setString(snapshotName, newText);
    VORN_log(msg(action == ACTION_DISABLE ? 37 : 65), name);
    tAssert::trace(TL_CALLS, "-registryAction");
    return true;
}

// ---- Class identifiers

namespace {

// The server subkeys of a class, in the order they are listed.
const char* const SERVER_KEYS[] = {"LocalServer32", "LocalServer",     "InprocServer32",
                                   "InprocServer",  "InprocHandler32", "InprocHandler"};

void listServers(tProfile& classKey, tstr& servers)
{
    servers.assign("");
    for (const char* serverKey : SERVER_KEYS) {
        if (!classKey.hasSubkey(serverKey))
            continue;
        tProfile server(classKey, serverKey);
        tstr path;
        if (server.getString(nullptr, path, nullptr))
            servers.appendFormat("%s%s=%s", servers.isEmpty() ? "" : "; ", serverKey, path.c_str());
    }
}

} // namespace

bool resolveClsid(tstr& text)
{
    int length = text.length();
    if (length == 0 || text[length - 1] != '}')
        return false;
    if (text[0] != '{' && findDisabledMarker(text) == 0)
        return false;
    // A disabled identifier is looked up without its marker but keeps it in
    // the result, so that it compares with the text stored when disabled.
    tstr identifier(text);
    if (identifier[0] != '{') {
        removeDisabledMarker(identifier);
        if (identifier[0] != '{')
            return false;
    }
    tProfile classKey(HKEY_CLASSES_ROOT, "CLSID", PF_READONLY);
    if (!classKey.isOpen() || strchr(identifier, '\\') != nullptr || !classKey.hasSubkey(identifier))
        return false;
    classKey.moveToSubkey(identifier);
    tstr name;
    if (!classKey.getString(nullptr, name, nullptr))
        name.assign("?");
    tstr servers;
    listServers(classKey, servers);
    tstr resolved;
    resolved.format("%s (%s) - CLSID=%s", name.c_str(), servers.c_str(), text.c_str());
    text = resolved;
    return true;
}
