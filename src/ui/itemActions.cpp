#include "ui/itemActions.h"

#include "model/messages.h"
#include "model/product.h"

#include "t_assert.h"
#include "t_handle.h"
#include "t_util.h"
#include "tprofile.h"
#include "win32/wsystemPrograms.h"
#include "win32/wutil.h"
#include "win32/wwow64.h"

#include <windows.h>

#include <ctype.h>
#include <string.h>

namespace {

const char NO_PATH[] = "c:\\";
// The characters that end a path named in the pane.
const char PATH_ENDS[] = ":*?\"<>|\t\r\n";

const char KEY_SHOW_CONTENT_COMMAND[] = "ShowContentCommand";

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The attributes of the file or folder the system calls `path`, as this
// process reaches it; INVALID_FILE_ATTRIBUTES when there is none.
DWORD attributesOf(const char* path)
{
    tstr native;
    WU_nativePath(path, native);
    return GetFileAttributesA(native);
}

// Collapses every doubled backslash and doubled slash, repeatedly.
void collapseSeparators(tstr& path)
{
    tstr out;
    for (const char* p = path.c_str(); *p; ++p) {
        if ((*p == '\\' || *p == '/') && p[1] == *p)
            continue;
        out.append(p, 1);
    }
    path = out;
}

// The existing file or folder named from `start` on (at most `length`
// bytes), shortened from its end; false when only "X:\" would be left.
bool existingPrefix(const char* start, int length, tstr& path, bool& isFolder)
{
    for (; length > 3; --length) {
        // The system ignores blanks, dots and a separator at the end of a
        // name: such a candidate names what its shorter form names, taken next.
        char last = start[length - 1];
        if (last == ' ' || last == '.' || last == '\\' || last == '/')
            continue;
        path.assign(start, length);
        DWORD attributes = attributesOf(path);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            return true;
        }
    }
    return false;
}

} // namespace

bool findPanePath(const char* text, int kind, int index, tstr& result)
{
    VORN_ASSERT(kind >= PANE_FILES && kind <= PANE_ANY_PATH);
    int kept = 0;
    for (const char* at = strstr(text, ":\\"); at != nullptr; at = strstr(at + 2, ":\\")) {
        if (at - text < 2 || !isLetter(at[-1]))
            continue;
        const char* start = at - 1;
        const char* end = at + 2;
        while (*end && strchr(PATH_ENDS, *end) == nullptr)
            ++end;
        tstr path;
        bool isFolder = false;
        if (!existingPrefix(start, (int)(end - start), path, isFolder))
            continue;
        bool wanted = kind == PANE_ANY_PATH || (kind == PANE_FOLDERS) == isFolder;
        if (!wanted)
            continue;
        if (kept++ == index) {
            collapseSeparators(path);
            result = path;
            return true;
        }
    }
    result = NO_PATH;
    return false;
}

void substituteArgument(const char* commandTemplate, const char* argument, tstr& result)
{
    result.assign("");
    bool substituted = false;
    for (const char* p = commandTemplate; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            result.append(argument);
            substituted = true;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            result.append("%");
            ++p;
        } else {
            result.append(p, 1);
        }
    }
    if (!substituted) {
        result.append(" ");
        result.append(argument);
    }
}

void percentEncode(const char* text, tstr& result)
{
    static const char HEX[] = "0123456789ABCDEF";
    result.assign("");
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        bool plain = isalnum(*p) && *p < 0x80;
        if (plain || *p == '-' || *p == '_' || *p == '.' || *p == '~') {
            result.append((const char*)p, 1);
        } else {
            char escaped[4] = {'%', HEX[*p >> 4], HEX[*p & 15], 0};
            result.append(escaped);
        }
    }
}

void webSearchAddress(const char* commandTemplate, const char* text, tstr& result)
{
    tstr encoded;
    percentEncode(text, encoded);
    substituteArgument(commandTemplate, encoded, result);
}

void explorerCommand(const char* path, bool isFolder, tstr& result)
{
    if (isFolder)
        result.format("explorer.exe \"%s\"", path);
    else
        result.format("explorer.exe /n,/select,\"%s\"", path);
}

HANDLE startUserCommand(const char* commandLine)
{
    // Its program by its full path: a bare name is never looked for in the
    // current folder.
    tstr qualified;
    HANDLE process =
        WU_qualifyCommand(commandLine, qualified) ? WU_runCommand(qualified, false) : INVALID_HANDLE_VALUE;
    if (process == INVALID_HANDLE_VALUE)
        showCommandFailure(commandLine);
    return process;
}

void showCommandFailure(const char* commandLine)
{
    tstr text;
    text.format(msg(MSG_COMMAND_FAILED), commandLine);
    tmessageBox(text, PRODUCT_NAME, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

bool runUserCommand(const char* commandLine)
{
    tFileHandle process(startUserCommand(commandLine)); // INVALID_HANDLE_VALUE when none started
    return process.valid();
}

bool showContent(const char* path)
{
    tProfile registry(PF_READONLY, nullptr, nullptr);
    tstr command;
    registry.getString(KEY_SHOW_CONTENT_COMMAND, command, msg(MSG_DEFAULT_SHOW_CONTENT_COMMAND));
    tstr commandLine;
    substituteArgument(command, path, commandLine);
    return runUserCommand(commandLine);
}
