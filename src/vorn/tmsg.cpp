// The message catalogue and its localization file.
//
// A localization file "<app>_*.loc" beside the executable is a table (one row
// a line, TAB-separated cells): the rows between "#messages" and "#end" carry
// a message number, its translation and the English reference text. In
// recording mode (localizeFile ending with "+") the program writes its own
// texts into "<app>_.loc", so that a translator gets a complete file.
#include "tmsg.h"

#include "t_assert.h"
#include "t_central.h"
#include "t_file.h"
#include "t_string.h"
#include "t_util.h"
#include "tprofile.h"
#include "ttable.h"

#include <windows.h>

#include <locale.h>
#include <string.h>

#include <vector>

namespace {

const char* const* g_defaults = nullptr;
int g_defaultCount = 0;

int g_chooserTitle = 0;

// The current text of each message, by number (slot 0 unused), sized by the
// defaults at TMSG_init; `replaced` texts are the catalogue's own copies.
struct tSlot {
    const char* text;
    bool replaced;
};
std::vector<tSlot> g_slots;
char g_file[MAX_PATH + 1];
bool g_recording = false;
const char* g_searchFolder = nullptr;

// The walk through a section ends at its "#end" or at a first cell longer
// than any message number could be.
const int LONGEST_KEY = 10;

const char* defaultText(int id)
{
    if (g_defaults == nullptr || id < 1 || id > g_defaultCount)
        return nullptr;
    return g_defaults[id];
}

// The printf conversions of a text ("%s", "%02d", ...; "%%" is none), in order.
void conversions(const char* text, tstr& out)
{
    out.assign("");
    for (const char* p = strchr(text, '%'); p; p = strchr(p, '%')) {
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        size_t n = 1 + strspn(p + 1, "-+ #0123456789.lhI");
        if (p[n] != 0)
            ++n;
        out.append(p, (int)n);
        out.append("|");
        p += n;
    }
}

// Messages are used as printf formats: a text from the file is taken only
// when it asks for the same arguments, in the same order, as the default, so
// that a translation cannot make the program read arguments it never passed.
bool sameConversions(int id, const char* text)
{
    const char* reference = defaultText(id);
    tstr expected, found;
    conversions(reference ? reference : "", expected);
    conversions(text, found);
    return strcmp(expected, found) == 0;
}

// Whether `id` has a slot in the catalogue.
bool inCatalogue(int id)
{
    return id >= 1 && id < (int)g_slots.size();
}

void setText(int id, const char* text)
{
    tSlot& slot = g_slots[id];
    if (slot.replaced)
        tstrfree((char*)slot.text);
    slot.text = tstrdup(text);
    slot.replaced = true;
}

void freeTexts()
{
    for (tSlot& slot : g_slots) {
        if (slot.replaced)
            tstrfree((char*)slot.text);
    }
    g_slots.clear();
}

// One slot for each default text, holding the default.
void resetTexts()
{
    freeTexts();
    g_slots.resize(g_defaultCount + 1, tSlot{nullptr, false});
    for (int id = 1; id <= g_defaultCount; ++id)
        g_slots[id].text = defaultText(id);
}

const char* searchFolder()
{
    return g_searchFolder ? g_searchFolder : texeFolder();
}

void syntaxError()
{
    TMSG_syntaxError();
}

} // namespace

void TMSG_syntaxError()
{
    tstrBuf<MAX_PATH + 50> text;
    text.format("Syntax error in localize file \"%s\"", g_file);
    tmessageBox(text, nullptr, MB_OK);
}

namespace {

// Finds the "#messages" section: its first row and the row of its "#end".
// False when the file has none; a section without "#end" is a syntax error.
bool findMessages(const tTable& table, int* first, int* end)
{
    int column = 0, row = 0;
    if (!table.find("#messages", &column, &row))
        return false;
    int endColumn = 0, endRow = row;
    if (!table.find("#end", &endColumn, &endRow)) {
        syntaxError();
        return false;
    }
    *first = row + 1;
    *end = endRow;
    return true;
}

// The message number of a row's first cell, 0 when it is none; false when
// the walk through the section ends at this row.
bool rowId(const tTable& table, int row, int* id)
{
    tstrBuf<32> key;
    *id = 0;
    table.getCell(0, row, key);
    if (key.length() > LONGEST_KEY)
        return false;
    int value = 0;
    if (tstrToInt(key, &value, nullptr, 0, 10, false))
        *id = value;
    return true;
}

// Reads the messages of the file into the catalogue. At start-up an
// untranslated row keeps the default; after a reload it falls back to the
// row's reference text.
void loadMessages(bool startUp)
{
    tTable table;
    if (g_file[0] == 0 || GetFileAttributesA(g_file) == INVALID_FILE_ATTRIBUTES || !table.open(g_file, TM_READ))
        return;
    int first, end;
    if (!findMessages(table, &first, &end))
        return;
    table.setWindow(first, end);
    tstr text;
    for (int row = 0; row < table.getRowCount(); ++row) {
        int id;
        if (!rowId(table, row, &id))
            break;
        if (!inCatalogue(id))
            continue;
        table.getCell(1, row, text);
        if (text.isEmpty()) {
            if (startUp)
                continue;
            table.getCell(2, row, text);
            if (text.isEmpty())
                continue;
        }
        if (!sameConversions(id, text)) {
            tAssert::trace(TL_ERR, " TMSG: message %d of %s ignored: its %% conversions differ from the program's",
                           id, g_file);
            continue;
        }
        setText(id, text);
    }
}

// Writes every default text into the file's "#messages" section as the
// reference text of its row, adding rows that are missing and removing rows
// of numbers that are no messages.
void recordMessages()
{
    bool exists = GetFileAttributesA(g_file) != INVALID_FILE_ATTRIBUTES;
    tTable table;
    if (!table.open(g_file, exists ? TM_UPDATE : TM_CREATE, true)) {
        tAssert::trace(TL_ERR, " TMSG_init: cannot record into %s", g_file);
        return;
    }
    int first, end;
    int column = 0, row = 0;
    if (!table.find("#messages", &column, &row)) {
        table.appendRow("");
        table.appendRow("#messages");
        table.appendRow("#end");
    }
    if (!findMessages(table, &first, &end))
        return;
    table.setWindow(first, end);

    char key[16];
    for (int id = 1; id <= g_defaultCount; ++id) {
        const char* text = defaultText(id);
        if (text == nullptr)
            continue;
        tsprintfQuiet(key, sizeof key, "%d", id);
        int keyColumn = 0, keyRow = 0;
        if (!table.find(key, &keyColumn, &keyRow))
            keyRow = table.appendRow(key);
        table.setCell(2, keyRow, text);
    }
    for (int row = 0; row < table.getRowCount();) {
        int id;
        if (!rowId(table, row, &id))
            break;
        if (id != 0 && defaultText(id) == nullptr)
            table.deleteRow(row);
        else
            ++row;
    }
}

// Chooses the file: the stored choice when it exists, the recording file for
// a choice ending with "+", else the one file beside the program (or asks).
void findFile()
{
    char stored[MAX_PATH + 1] = "";
    tProfile settings(0, nullptr, nullptr);
    settings.getString("localizeFile", stored, sizeof stored, "");
    settings.close();

    g_file[0] = 0;
    g_recording = false;
    const char* appName = VORN_identity().appName;
    if (stored[0] != 0 && GetFileAttributesA(stored) != INVALID_FILE_ATTRIBUTES) {
        tstrcpy(g_file, sizeof g_file, stored);
        return;
    }
    size_t length = strlen(stored);
    if (length > 0 && stored[length - 1] == '+') {
        g_recording = true;
        tsprintf(g_file, sizeof g_file, "%s%c%s_.loc", searchFolder(), '\\', appName);
        return;
    }
    char pattern[MAX_PATH];
    tsprintf(pattern, sizeof pattern, "%s_*.loc", appName);
    tFileFinder finder;
    int found = 0;
    tstrBuf<MAX_PATH> first;
    if (finder.start(searchFolder(), pattern)) {
        while (finder.next()) {
            // A name the code page cannot write opens no file.
            if (finder.isFolder() || !finder.isExact())
                continue;
            if (++found == 1)
                tjoinPath(searchFolder(), finder.name(), first);
        }
    }
    finder.end();
    if (found == 1)
        tstrcpy(g_file, sizeof g_file, first);
    else if (found > 1)
        TMSG_selectLocalizeFile();
}

} // namespace

void TMSG_setDefaults(const char* const* texts, int count)
{
    g_defaults = texts;
    g_defaultCount = count;
}

void TMSG_setChooserTitle(int id)
{
    g_chooserTitle = id;
}

int TMSG_count()
{
    return g_defaultCount;
}

void TMSG_setSearchFolder(const char* folder)
{
    g_searchFolder = folder;
}

const char* TMSG_text(int id)
{
    // Before TMSG_init (and after TMSG_term) the defaults answer.
    const char* text = inCatalogue(id) && g_slots[id].text ? g_slots[id].text : defaultText(id);
    return text ? text : "";
}

void TMSG_init()
{
    resetTexts();
    findFile();
    if (g_recording)
        recordMessages();
    loadMessages(true);
}

void TMSG_term()
{
    freeTexts();
    g_slots.shrink_to_fit();
}

const char* TMSG_getLocalizeFile()
{
    return g_file;
}

bool TMSG_isRecording()
{
    return g_recording;
}

bool TMSG_selectLocalizeFile()
{
    char path[MAX_PATH + 1];
    tstrcpy(path, sizeof path, g_file);
    tstrBuf<MAX_PATH> filter;
    filter.format("(%s_*.loc)\t(*.loc)", VORN_identity().appName);
    const char* title = g_chooserTitle != 0 ? TMSG_text(g_chooserTitle) : nullptr;
    if (!tselectFile(path, sizeof path, true, searchFolder(), filter, title))
        return false;
    tProfile settings(0, nullptr, nullptr);
    settings.setString("localizeFile", path);
    settings.close();
    tstrcpy(g_file, sizeof g_file, path);
    g_recording = false;
    return true;
}

void TMSG_reloadMessages()
{
    loadMessages(false);
}

bool TMSG_reload()
{
    if (!TMSG_selectLocalizeFile())
        return false;
    loadMessages(false);
    return true;
}

void TMSG_getMbcsLocale(char* buffer, int size)
{
    tProfile settings(0, nullptr, nullptr);
    settings.getString("mbcsLocale", buffer, size, "system");
}

bool TMSG_setMbcsLocale(const char* name)
{
    VORN_ASSERT(tisText(name));
    if (!tisText(name))
        return false;
    bool system = strcmp(name, "system") == 0;
    if (setlocale(LC_CTYPE, system ? "" : name) == nullptr)
        return false;
    tProfile settings(0, nullptr, nullptr);
    if (system)
        settings.deleteValue("mbcsLocale");
    else
        settings.setString("mbcsLocale", name);
    return true;
}
