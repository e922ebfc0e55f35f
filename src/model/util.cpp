// Disabled markers, the value action and the class-identifier lookup.
#include "model/util.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/runContext.h"

#include "t_assert.h"
#include "t_handle.h"
#include "t_ini.h"
#include "t_util.h"
#include "tprofile.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

// ---- Disabled markers

const char* disabledMarker()
{
    return msg(MSG_MARKER_DISABLED);
}

const char* disableAlwaysMarker()
{
    return msg(MSG_MARKER_DISABLED_ALWAYS);
}

namespace {

// Where `marker` first stands in `text`, or null. Asked of every file name a
// scan meets, which almost never holds it: only the places of the marker's
// first character are compared.
const char* findMarker(const char* text, const char* marker)
{
    size_t length = strlen(marker);
    for (const char* p = strchr(text, marker[0]); p != nullptr; p = strchr(p + 1, marker[0]))
        if (strncmp(p, marker, length) == 0)
            return p;
    return nullptr;
}

} // namespace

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
        const char* found = *marker ? findMarker(text, marker) : nullptr;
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

bool reportAccessFailure(RunContext& run, const char* where)
{
    tstr text;
    text.format(msg(MSG_CANNOT_ACCESS), where);
    tAssert::trace(TL_ERR, " reportAccessFailure: %s", text.c_str());
    run.ask(text, MB_OK | MB_ICONWARNING);
    return false;
}

namespace {

// Message 142 with the key (or the file and section) that could not be changed.
bool reportProfileFailure(RunContext& run, tProfile& key)
{
    tstr where;
    if (key.isIni())
        where.format("%s [%s]", key.getFilePath() ? key.getFilePath() : "", key.keyPath());
    else
        where.assign(key.keyPath());
    return ::reportAccessFailure(run, where.c_str());
}

// What action 2 or 3 does to the live text: `prefix` goes in front of it
// and its first `cut` bytes go. False (assertion) when the action does not
// fit the marker the live text holds.
bool actionEdit(int action, const char* liveText, tProfile& snapshot, const char* snapshotName, tstr& prefix,
                int* cut)
{
    prefix = "";
    *cut = 0;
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
        prefix.format("%s%c", marker, '.');
        return true;
    }
    VORN_ASSERT_MSG(action == ACTION_ENABLE, "registryAction: only Enable fits a disabled text");
    if (action != ACTION_ENABLE)
        return false;
    // The marker and the "." after it.
    *cut = liveText[length] != 0 ? length + 1 : length;
    return true;
}

REGSAM viewAccess(int view)
{
    return ((view & PF_VIEW64) ? KEY_WOW64_64KEY : 0) | ((view & PF_VIEW32) ? KEY_WOW64_32KEY : 0);
}

std::wstring widen(const char* text, int length = -1)
{
    int size = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    std::wstring wide(size > 0 ? size : 0, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_ACP, 0, text, length, &wide[0], size);
    if (length == -1 && !wide.empty())
        wide.resize(wide.size() - 1); // the terminating zero
    return wide;
}

// The code page's form of a UTF-16 text ("?" for what it lacks).
void narrow(const std::wstring& wide, tstr& out)
{
    int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        out = "";
        return;
    }
    out.reserve(size, 0);
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, out.buffer(), size, nullptr, nullptr);
}

// A registry value rewritten in place: the key of a profile on a caller's
// root, opened in the profile's view for its values.
class ValueKey {
public:
    explicit ValueKey(tProfile& live)
    {
        REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE | viewAccess(live.flags());
        if (RegOpenKeyExA(live.registryRoot(), live.keyPath(), 0, access, m_key.put()) != ERROR_SUCCESS)
            m_key.release(); // whatever the failed call left there is no key
    }
    // The value's UTF-16 text when it is a plain or expandable string;
    // ERROR_CALL_NOT_IMPLEMENTED on the 9x family, whose registry holds the
    // code page's texts anyway.
    LONG readText(const std::wstring& name, std::wstring& text, DWORD* type)
    {
        DWORD size = 0;
        LONG result = RegQueryValueExW(m_key.get(), name.c_str(), nullptr, type, nullptr, &size);
        if (result != ERROR_SUCCESS)
            return result;
        if (*type != REG_SZ && *type != REG_EXPAND_SZ)
            return ERROR_INVALID_DATA;
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
        size = (DWORD)((data.size() - 1) * sizeof(wchar_t));
        result = RegQueryValueExW(m_key.get(), name.c_str(), nullptr, type, (BYTE*)&data[0], &size);
        if (result == ERROR_SUCCESS)
            text.assign(&data[0]);
        return result;
    }
    LONG writeText(const std::wstring& name, const std::wstring& text, DWORD type)
    {
        return RegSetValueExW(m_key.get(), name.c_str(), 0, type, (const BYTE*)text.c_str(),
                              (DWORD)((text.size() + 1) * sizeof(wchar_t)));
    }
    bool isOpen() const { return m_key.valid(); }

private:
    ValueKey(const ValueKey&);
    ValueKey& operator=(const ValueKey&);
    tRegKey m_key;
};

// Action 2 or 3 on a registry string value, through its UTF-16 text: the
// characters the code page lacks survive, and the value keeps its type in
// one write. `newText` receives the code page's form of the text written.
// ERROR_CALL_NOT_IMPLEMENTED when the system has no UTF-16 registry (9x).
LONG editRegistryText(tProfile& live, const char* name, const tstr& prefix, int cut, tstr& newText)
{
    ValueKey key(live);
    if (!key.isOpen())
        return ERROR_ACCESS_DENIED;
    std::wstring wideName = widen(name);
    std::wstring text;
    DWORD type = REG_NONE;
    LONG result = key.readText(wideName, text, &type);
    if (result != ERROR_SUCCESS)
        return result;
    tstr current;
    narrow(text, current);
    // The marker that is cut is the code page's text at the start.
    size_t wideCut = cut > 0 ? widen(current, cut).size() : 0;
    std::wstring written = widen(prefix) + text.substr(wideCut < text.size() ? wideCut : text.size());
    result = key.writeText(wideName, written, type);
    if (result == ERROR_SUCCESS)
        narrow(written, newText);
    return result;
}

// The new text written through the code page's functions (ini entries, the
// 9x registry, multi-strings read as one text).
bool editText(tProfile& writable, const char* name, const tstr& liveText, const tstr& prefix, int cut,
              tstr& newText)
{
    newText.format("%s%s", prefix.c_str(), liveText.c_str() + cut);
    return writable.setString(name, newText);
}

// An entry of another program's ini file (win.ini, system.ini): only its own
// line changes, every other byte of the file stays as it was. The snapshot
// takes the new text once the file is written.
bool iniAction(RunContext& run, int action, tProfile& live, tProfile& snapshot, const char* name,
               const char* snapshotName, bool* removed)
{
    const char* path = live.getFilePath();
    const char* section = live.keyPath();
    tIniLineFile file;
    if (path == nullptr || live.isUnreadable() || !file.load(path))
        return reportProfileFailure(run, live);
    if (action == ACTION_REMOVE) {
        if (!file.deleteEntry(section, name) || !file.save())
            return reportProfileFailure(run, live);
        if (removed != nullptr)
            *removed = true;
        VORN_log(msg(MSG_ITEM_DELETED), name);
        return true;
    }

    tstr liveText, prefix, newText, raw;
    int cut = 0;
    if (live.getType(name) != VT_STRING || !live.getString(name, liveText, "", '\t'))
        return reportProfileFailure(run, live);
    if (!actionEdit(action, liveText, snapshot, snapshotName, prefix, &cut))
        return false;
    newText.format("%s%s", prefix.c_str(), liveText.c_str() + cut);
    // The marker goes in (or out) at the front of the value as the file has
    // it, inside its quotes; the line must then read as the new text.
    tstr taken;
    taken.assign(liveText.c_str(), cut);
    bool edited = (prefix.isEmpty() || file.insertBeforeValue(section, name, prefix)) &&
                  (taken.isEmpty() || file.removeFromValue(section, name, taken)) &&
                  file.getRaw(section, name, raw) && iniValueReadsAs(raw, newText);
    if (!edited || !file.save())
        return reportProfileFailure(run, live);
    resolveClsid(newText, live.flags() & (PF_VIEW64 | PF_VIEW32));
    snapshot.setString(snapshotName, newText);
    VORN_log(msg(action == ACTION_DISABLE ? MSG_ITEM_DISABLED : MSG_ITEM_REENABLED), name);
    return true;
}

} // namespace

bool registryAction(RunContext& run, int action, tProfile& live, tProfile& snapshot, const char* name,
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
        return iniAction(run, action, live, snapshot, name, snapshotName, removed);
    tProfile writable(live, nullptr, 0);
    if (!writable.isOpen())
        return reportProfileFailure(run, writable);

    tstr liveText;
    bool isText = writable.getString(name, liveText, "", '\t');
    if (action == ACTION_REMOVE) {
        if (!writable.deleteValue(name))
            return reportProfileFailure(run, writable);
        if (removed != nullptr)
            *removed = true;
        VORN_log(msg(MSG_ITEM_DELETED), name);
        return true;
    }

    if (!isText)
        return reportProfileFailure(run, writable);
    tstr prefix, newText;
    int cut = 0;
    if (!actionEdit(action, liveText, snapshot, snapshotName, prefix, &cut))
        return false;
    bool registryValue =
        !writable.isIni() && (writable.flags() & PF_REGROOT) && writable.getRegType(name) != REG_MULTI_SZ;
    LONG result =
        registryValue ? editRegistryText(writable, name, prefix, cut, newText) : ERROR_CALL_NOT_IMPLEMENTED;
    if (result == ERROR_CALL_NOT_IMPLEMENTED)
        result = editText(writable, name, liveText, prefix, cut, newText) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
    if (result != ERROR_SUCCESS)
        return reportProfileFailure(run, writable);
    resolveClsid(newText, writable.flags() & (PF_VIEW64 | PF_VIEW32));
    snapshot.setString(snapshotName, newText);
    VORN_log(msg(action == ACTION_DISABLE ? MSG_ITEM_DISABLED : MSG_ITEM_REENABLED), name);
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

bool resolveClsid(tstr& text, int view)
{
    ClsidResolver resolver;
    return resolver.resolve(text, view);
}

ClsidResolver::ClsidResolver() = default;
ClsidResolver::~ClsidResolver() = default;

bool ClsidResolver::resolve(tstr& text, int view)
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
    tProfile* classes = _classKey(view);
    if (classes == nullptr || strchr(identifier, '\\') != nullptr)
        return false;
    tProfile classKey(*classes, identifier);
    if (!classKey.isOpen())
        return false;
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

// HKEY_CLASSES_ROOT\CLSID in `view`, opened at the first call; null when it
// cannot be opened.
tProfile* ClsidResolver::_classKey(int view)
{
    int which = (view & PF_VIEW64) ? 1 : (view & PF_VIEW32) ? 2 : 0;
    std::unique_ptr<tProfile>& key = m_classKeys[which];
    if (key == nullptr)
        key.reset(new tProfile(HKEY_CLASSES_ROOT, "CLSID", PF_READONLY | (view & (PF_VIEW64 | PF_VIEW32))));
    return key->isOpen() ? key.get() : nullptr;
}

// True when the value text `raw` of an entry line reads as `text`.
bool iniValueReadsAs(const char* raw, const char* text)
{
    std::string line = std::string("x=") + raw;
    tIniTree tree(nullptr);
    tree.parse(&line[0], (int)line.size());
    tIniEntry* entry = tree.root()->findEntry("x");
    return entry != nullptr && entry->type() == VT_STRING && entry->length() == (int)strlen(text) &&
           memcmp(entry->text(), text, entry->length()) == 0;
}
