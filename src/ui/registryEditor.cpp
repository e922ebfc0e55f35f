#include "ui/registryEditor.h"

#include "ui/itemActions.h"
#include "ui/reviewPane.h"

#include "t_assert.h"
#include "t_handle.h"
#include "win32/wsystemPrograms.h"
#include "win32/wutil.h"
#include "win32/wwow64.h"

#include <windows.h>
#include <commctrl.h>

#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char EDITOR_SETTINGS[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit";
const char LAST_KEY[] = "LastKey";
const char MAIN_CLASS[] = "RegEdit_RegEdit";

const DWORD WINDOW_WAIT_MS = 5000;  // for the editor's window and its panes
const DWORD LANDING_WAIT_MS = 3000; // for the key of "LastKey" to show selected
const DWORD VALUES_WAIT_MS = 2000;  // for the key's values to be listed
const DWORD POLL_MS = 50;
const DWORD SEND_TIMEOUT_MS = 1000;
const DWORD KEY_PAUSE_MS = 50;
// The tree's type-ahead search adds what is typed within a short time to what
// was typed before: a pause between the parts of the path starts it afresh.
const DWORD TYPE_AHEAD_PAUSE_MS = 1000;
// The 9x family's editor fills the value list late.
const DWORD VALUES_PAUSE_9X_MS = 1050;
const int COLLAPSE_KEYS = 150;

struct EditorWindows {
    HWND main;
    HWND tree;
    HWND list;
    HWND status;
};

BOOL CALLBACK collectEditor(HWND window, LPARAM list)
{
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, MAIN_CLASS) == 0 && IsWindowVisible(window))
        ((std::vector<HWND>*)list)->push_back(window);
    return TRUE;
}

std::vector<HWND> editorWindows()
{
    std::vector<HWND> windows;
    EnumWindows(&collectEditor, (LPARAM)&windows);
    return windows;
}

BOOL CALLBACK findPanes(HWND child, LPARAM found)
{
    EditorWindows* editor = (EditorWindows*)found;
    char name[64] = "";
    GetClassNameA(child, name, sizeof name);
    if (editor->tree == nullptr && strcmp(name, WC_TREEVIEWA) == 0)
        editor->tree = child;
    else if (editor->list == nullptr && strcmp(name, WC_LISTVIEWA) == 0)
        editor->list = child;
    else if (editor->status == nullptr && strcmp(name, STATUSCLASSNAMEA) == 0)
        editor->status = child;
    return TRUE;
}

// The editor's key tree, value list and status bar, found by their classes
// among the main window's descendants (the tree is not the first child in
// every version of the editor).
bool findEditorPanes(EditorWindows& editor)
{
    editor.tree = editor.list = editor.status = nullptr;
    EnumChildWindows(editor.main, &findPanes, (LPARAM)&editor);
    return editor.tree != nullptr && editor.list != nullptr;
}

// The editor's window: a new one (the editor just started), or one that ran
// before when the started editor handed over to it and ended. Waits at most
// WINDOW_WAIT_MS; false when there is none.
bool waitForEditor(HANDLE process, const std::vector<HWND>& before, EditorWindows& editor)
{
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<HWND> now = editorWindows();
        HWND found = nullptr;
        for (HWND window : now)
            if (std::find(before.begin(), before.end(), window) == before.end())
                found = window;
        bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        if (found == nullptr && ended && !now.empty())
            found = now[0];
        if (found != nullptr) {
            editor.main = found;
            if (findEditorPanes(editor))
                return true;
        }
        if (GetTickCount() - start >= WINDOW_WAIT_MS)
            return false;
        Sleep(POLL_MS);
    }
}

std::string statusText(HWND status)
{
    char text[1024] = "";
    DWORD_PTR result = 0;
    if (status != nullptr)
        SendMessageTimeoutA(status, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_NORMAL, SEND_TIMEOUT_MS,
                            &result);
    return text;
}

bool waitForKey(const EditorWindows& editor, const char* key, DWORD limitMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (statusShowsKey(statusText(editor.status).c_str(), key))
            return true;
        if (GetTickCount() - start >= limitMs)
            return false;
        Sleep(POLL_MS);
    }
}

// Makes `pane` the focused window of the editor: this thread's input is
// attached to the editor's for the moment.
void activate(const EditorWindows& editor, HWND pane)
{
    Sleep(KEY_PAUSE_MS);
    DWORD thread = GetWindowThreadProcessId(pane, nullptr);
    bool attached = AttachThreadInput(GetCurrentThreadId(), thread, TRUE) != FALSE;
    SetForegroundWindow(editor.main);
    SetActiveWindow(editor.main);
    SetFocus(pane);
    if (attached)
        AttachThreadInput(GetCurrentThreadId(), thread, FALSE);
    Sleep(KEY_PAUSE_MS);
}

void sendKey(HWND window, int virtualKey)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, WM_KEYDOWN, (WPARAM)virtualKey, 1, SMTO_NORMAL, SEND_TIMEOUT_MS, &result);
    SendMessageTimeoutA(window, WM_KEYUP, (WPARAM)virtualKey, 0xC0000001, SMTO_NORMAL, SEND_TIMEOUT_MS,
                        &result);
}

// Types `text` upper-cased, as the type-ahead search of the tree and the
// list finds names (a key's count of 1 in the message, which they require).
void typeText(HWND window, const char* text, int length)
{
    DWORD_PTR result = 0;
    for (int i = 0; i < length && text[i]; ++i) {
        WPARAM character = (WPARAM)(unsigned char)toupper((unsigned char)text[i]);
        SendMessageTimeoutA(window, WM_CHAR, character, 1, SMTO_NORMAL, SEND_TIMEOUT_MS, &result);
    }
}

// Walks the tree from its root to `key`, part by part.
void walkTo(const EditorWindows& editor, const char* key)
{
    activate(editor, editor.tree);
    for (int i = 0; i < COLLAPSE_KEYS; ++i)
        sendKey(editor.tree, VK_LEFT);
    Sleep(KEY_PAUSE_MS);
    sendKey(editor.tree, VK_RIGHT);
    Sleep(KEY_PAUSE_MS);
    for (const char* part = key; *part;) {
        const char* end = strchr(part, '\\');
        int length = end ? (int)(end - part) : (int)strlen(part);
        Sleep(TYPE_AHEAD_PAUSE_MS);
        typeText(editor.tree, part, length);
        sendKey(editor.tree, VK_RIGHT);
        part += length;
        if (*part == '\\')
            ++part;
    }
}

void selectValue(const EditorWindows& editor, const char* value)
{
    DWORD start = GetTickCount();
    for (;;) {
        // A time-out on every message to the editor: it may hang, or run
        // elevated where this process's messages do not reach it.
        DWORD_PTR count = 0;
        if (!SendMessageTimeoutA(editor.list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                 SEND_TIMEOUT_MS, &count) ||
            count > 1 || GetTickCount() - start >= VALUES_WAIT_MS)
            break;
        Sleep(POLL_MS);
    }
    activate(editor, editor.list);
    if (WU_getWindowsVersion() < 2)
        Sleep(VALUES_PAUSE_9X_MS);
    typeText(editor.list, value, (int)strlen(value));
}

// The stored "LastKey" of the editor ("" when none).
void readLastKey(tstr& lastKey)
{
    lastKey.assign("");
    tRegKey settings;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, EDITOR_SETTINGS, 0, KEY_QUERY_VALUE, settings.put()) !=
        ERROR_SUCCESS)
        return;
    char text[1024];
    DWORD size = sizeof text - 1, type = 0;
    if (RegQueryValueExA(settings.get(), LAST_KEY, nullptr, &type, (BYTE*)text, &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
        text[size] = 0;
        lastKey.assign(text);
    }
}

void writeLastKey(const char* key)
{
    tstr stored, lastKey;
    readLastKey(stored);
    lastKeyFor(stored, key, lastKey);
    tRegKey settings;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, EDITOR_SETTINGS, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        settings.put(), nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(settings.get(), LAST_KEY, 0, REG_SZ, (const BYTE*)lastKey.c_str(),
                   (DWORD)lastKey.length() + 1);
}

// The editor of the system, by its full path: the one of the Windows folder
// (on 64-bit Windows the 64-bit one; the system folder of a 32-bit program
// holds the 32-bit copy).
void editorPath(tstr& path)
{
    path.format("%s\\regedit.exe", WU_getWindowsDirectory());
}

} // namespace

bool splitRegistryPath(const char* path, tstr& key, tstr& value)
{
    const char* last = strrchr(path, '\\');
    if (last == nullptr) {
        key.assign("");
        value.assign("");
        return false;
    }
    key.assign(path, (int)(last - path));
    value.assign(last + 1);
    return true;
}

void lastKeyFor(const char* storedLastKey, const char* key, tstr& lastKey)
{
    const char* separator = storedLastKey ? strchr(storedLastKey, '\\') : nullptr;
    if (separator != nullptr && _strnicmp(storedLastKey, "HKEY", 4) != 0)
        lastKey.format("%.*s\\%s", (int)(separator - storedLastKey), storedLastKey, key);
    else
        lastKey.assign(key);
}

bool statusShowsKey(const char* statusText, const char* key)
{
    int textLength = (int)strlen(statusText), keyLength = (int)strlen(key);
    if (keyLength == 0 || textLength < keyLength)
        return false;
    const char* tail = statusText + textLength - keyLength;
    if (_stricmp(tail, key) != 0)
        return false;
    return tail == statusText || tail[-1] == '\\';
}

bool openRegistryEditor(const char* paneText)
{
    tstr path, key, value;
    bool named = registryPathInText(paneText, &path) && splitRegistryPath(path, key, value);
    if (named)
        writeLastKey(key);
    std::vector<HWND> before = editorWindows();
    // Through the shell, so that the editor can ask for administrator rights.
    tstr editor;
    editorPath(editor);
    HANDLE started = nullptr;
    if (!WU_shellStart(editor, nullptr, &started)) {
        showCommandFailure(editor);
        return false;
    }
    tHandle process(started); // may be empty: the shell gives no handle then
    bool driven = false;
    if (named) {
        VORN_ASSERT(!key.isEmpty());
        EditorWindows editor = {};
        if (waitForEditor(process.get(), before, editor)) {
            if (!waitForKey(editor, key, LANDING_WAIT_MS)) {
                walkTo(editor, key);
                waitForKey(editor, key, LANDING_WAIT_MS);
            }
            if (!value.isEmpty())
                selectValue(editor, value);
            driven = statusShowsKey(statusText(editor.status).c_str(), key);
        }
    }
    return driven || !named;
}
