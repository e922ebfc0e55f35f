// Feeds random and mutated inputs to the readers of what comes from outside
// the program: the ini parser (texts in memory and files on disk), the table
// reader, the command-line parser, the file-record parser and the loader of
// localization files. A development tool, not a test: run it by hand for as
// long as you like.
//
//     orvane_fuzz TARGET [--count N] [--seed S] [--corpus PATH]... [--out FOLDER]
//
// TARGET is ini, inifile, table, cmdline, filerecord, loc, widename (names
// as the system lists them, in UTF-16) or all. The inputs
// start from the test fixtures (tests/data, or the files and folders given
// with --corpus) and built-in seeds, mutated byte by byte and token by
// token. Texts read from memory end right before an inaccessible page, so
// that a read past their end faults at once.
//
// Besides crashes it checks what must hold for any input: what the ini
// parser reads is written so that it reads back the same; a table that was
// read faithfully is written back to the same rows; a file record written
// again reads the same; no localized message asks for other printf arguments
// than the program passes. Inputs that break a rule are kept in the output
// folder. The input being run is always in "current-TARGET.bin" there (a
// mapped file that survives the process): after a crash or a hang it is the
// culprit.
#include "scan/fileInfo.h"
#include "model/messages.h"
#include "model/product.h"

#include "t_assert.h"
#include "t_central.h"
#include "t_file.h"
#include "t_ini.h"
#include "t_inicache.h"
#include "t_string.h"
#include "t_wideName.h"
#include "tcmdline.h"
#include "tmsg.h"
#include "tprofile.h"
#include "ttable.h"
#include "win32/wcrashReport.h"

#include "guarded_memory.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const size_t MAX_INPUT = 64 * 1024;

// ---- The run's state, for the crash handler and the watchdog.

struct tFuzzState {
    std::string out;         // folder of the findings
    const char* target = ""; // the target being run
    char* current = nullptr; // mapped "current-TARGET.bin": 4 bytes of length, the input
    volatile long done = 0;  // inputs finished
    std::map<std::string, int> assertions;
    int findings = 0;
};

tFuzzState g_state;

std::string outPath(const std::string& name)
{
    return g_state.out + "\\" + name;
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(file);
}

std::string readBytes(const std::string& path)
{
    std::string bytes;
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.append(buffer, n);
    CloseHandle(file);
    return bytes;
}

// The mapped file that holds the input being run.
bool mapCurrent(const char* target)
{
    std::string path = outPath(std::string("current-") + target + ".bin");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, (DWORD)(MAX_INPUT + 4), nullptr);
    CloseHandle(file);
    if (mapping == nullptr)
        return false;
    g_state.current = (char*)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    CloseHandle(mapping);
    return g_state.current != nullptr;
}

void setCurrent(const std::string& input)
{
    DWORD length = (DWORD)input.size();
    memcpy(g_state.current, &length, 4);
    memcpy(g_state.current + 4, input.data(), input.size());
}

void finding(const char* what, const std::string& input)
{
    ++g_state.findings;
    printf("FINDING %s: %s (%u bytes)\n", g_state.target, what, (unsigned)input.size());
    if (g_state.findings <= 50) {
        char name[100];
        sprintf(name, "finding-%s-%d.bin", g_state.target, g_state.findings);
        writeBytes(outPath(name), input);
    }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* info)
{
    DWORD length = 0;
    memcpy(&length, g_state.current, 4);
    char name[100];
    sprintf(name, "crash-%s.bin", g_state.target);
    writeBytes(outPath(name), std::string(g_state.current + 4, length));
    printf("CRASH %s: exception %08lx after %ld inputs; input in %s\n", g_state.target,
           (unsigned long)info->ExceptionRecord->ExceptionCode, g_state.done, name);
    fflush(stdout);
    ExitProcess(3);
    return EXCEPTION_EXECUTE_HANDLER;
}

DWORD WINAPI watchdog(void*)
{
    long seen = -1;
    for (;;) {
        Sleep(30000);
        if (g_state.done == seen) {
            printf("HANG %s: one input ran for more than 30 s; it is in current-%s.bin\n", g_state.target,
                   g_state.target);
            fflush(stdout);
            ExitProcess(4);
        }
        seen = g_state.done;
    }
}

// Closes the boxes the code shows about bad input (the loader's syntax
// error): each counts as one, and none may stop the run.
volatile long g_boxes = 0;

BOOL CALLBACK closeBox(HWND window, LPARAM)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && strcmp(name, "#32770") == 0) {
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        InterlockedIncrement(&g_boxes);
    }
    return TRUE;
}

DWORD WINAPI boxCloser(void*)
{
    for (;;) {
        EnumWindows(closeBox, 0);
        Sleep(50);
    }
}

bool onAssertion(const char*, unsigned, const char* text)
{
    ++g_state.assertions[text ? text : "(no text)"];
    return true; // handled: the code goes on with its fallback, as after "Ignore"
}

// ---- Mutations

class Mutator {
public:
    Mutator(unsigned seed, std::vector<std::string> seeds, std::vector<std::string> tokens)
        : m_random(seed), m_seeds(std::move(seeds)), m_tokens(std::move(tokens))
    {
        if (m_seeds.empty())
            m_seeds.push_back("");
    }

    std::string next()
    {
        // Now and then a text made of tokens and random bytes alone.
        std::string input = _pick(16) == 0 ? _random() : m_seeds[_pick(m_seeds.size())];
        int rounds = 1 + (int)_pick(8);
        for (int i = 0; i < rounds; ++i)
            _mutate(input);
        if (input.size() > MAX_INPUT)
            input.resize(MAX_INPUT);
        return input;
    }

private:
    size_t _pick(size_t n) { return n == 0 ? 0 : m_random() % n; }

    std::string _random()
    {
        std::string out;
        size_t length = _pick(300);
        for (size_t i = 0; i < length; ++i)
            out += _pick(4) == 0 ? std::string(1, (char)_pick(256)) : m_tokens[_pick(m_tokens.size())];
        return out;
    }

    void _mutate(std::string& s)
    {
        size_t at = _pick(s.size() + 1);
        switch (_pick(10)) {
        case 0: // flip a bit
            if (!s.empty())
                s[_pick(s.size())] ^= (char)(1 << _pick(8));
            break;
        case 1: // a random byte
            if (!s.empty())
                s[_pick(s.size())] = (char)_pick(256);
            break;
        case 2: // an inserted byte
            s.insert(at, 1, (char)_pick(256));
            break;
        case 3: // a piece removed
            s.erase(at, _pick(64));
            break;
        case 4: // a piece repeated
            if (at < s.size())
                s.insert(at, s.substr(at, 1 + _pick(64)));
            break;
        case 5:
        case 6: // a token
            s.insert(at, m_tokens[_pick(m_tokens.size())]);
            break;
        case 7: // a piece of another seed
        {
            const std::string& other = m_seeds[_pick(m_seeds.size())];
            size_t from = _pick(other.size() + 1);
            s.insert(at, other.substr(from, _pick(256)));
            break;
        }
        case 8: // cut short
            s.resize(at);
            break;
        default: // a byte of a boundary value
        {
            static const char bytes[] = {0,    '\r',       '\n',       '\t',       ' ',       '"',
                                         '\\', '=',        ',',        ';',        '&',       '#',
                                         '%',  (char)0x7f, (char)0x80, (char)0xfe, (char)0xff};
            s.insert(at, 1, bytes[_pick(sizeof bytes)]);
            break;
        }
        }
    }

    std::mt19937 m_random;
    std::vector<std::string> m_seeds;
    std::vector<std::string> m_tokens;
};

// ---- Helpers of the checks

// The tree as text: every key and entry with its type and value.
void dumpKey(tIniKey* key, const std::string& path, std::string& out)
{
    for (int i = 0; i < key->entryCount(); ++i) {
        tIniEntry* entry = key->entry(i);
        out += path + "|" + entry->name() + "|" + std::to_string((int)entry->type()) + "|";
        switch (entry->type()) {
        case VT_STRING:
        case VT_BINARY:
            out.append(entry->text(), entry->length());
            break;
        case VT_INT32:
            out += std::to_string(entry->intValue());
            break;
        case VT_INT64:
            out += std::to_string(entry->int64Value());
            break;
        case VT_REAL: {
            char text[64];
            sprintf(text, "%g", entry->realValue());
            out += text;
            break;
        }
        default:
            break;
        }
        out += "\n";
    }
    for (int i = 0; i < key->lineCount(); ++i)
        out += path + "|;" + key->line(i)->text() + "\n";
    for (int i = 0; i < key->subkeyCount(); ++i)
        dumpKey(key->subkey(i), path + "\\" + key->subkey(i)->name(), out);
}

std::string dump(const tIniTree& tree)
{
    std::string out;
    dumpKey(tree.root(), "", out);
    return out;
}

// A text cut at its first zero byte, as a file's text is.
std::string cutAtZero(const std::string& input)
{
    return input.substr(0, strlen(input.c_str()));
}

std::string g_folder; // the folder of the targets' files

// ---- Targets

// The ini parser on a text in memory: what it reads must write back so that
// it reads back the same.
void runIni(const std::string& input, GuardedMemory& memory)
{
    std::string text = cutAtZero(input);
    char* placed = memory.place(text.c_str(), text.size() + 1);
    tIniTree tree(nullptr);
    bool whole = tree.parse(placed, (int)text.size());
    // Lookups by the parsed names, and paths of the text itself.
    tree.root()->findPath(placed, false);
    tree.getEntry(text.substr(0, text.size() / 2).c_str(), text.substr(text.size() / 2).c_str(), false);
    if (!whole)
        return;
    std::string out;
    tree.format(out);
    tIniTree again(nullptr);
    again.parse(&out[0], (int)out.size());
    if (dump(tree) != dump(again))
        finding("ini text does not read back the same after writing", input);
}

// The ini reader on a file: the encodings and the valid flag. A valid tree
// that is saved reads back the same.
void runIniFile(const std::string& input, long round)
{
    std::string path = g_folder + "\\fuzz.ini";
    writeBytes(path, input);
    tIniTree tree(path.c_str());
    // The round trip ends in a flush to the disk: now and then only.
    if (!tree.isValid() || round % 256 != 0)
        return;
    tree.root()->setInt("zz_fuzz", 1);
    std::string before = dump(tree);
    std::string copy = g_folder + "\\fuzz-copy.ini";
    if (!tree.save(copy.c_str())) {
        finding("a valid tree could not be saved", input);
        return;
    }
    tIniTree again(copy.c_str());
    if (!again.isValid() || dump(again) != before)
        finding("a saved ini file does not read back the same", input);
}

std::vector<std::string> rowsOf(tTable& table)
{
    std::vector<std::string> rows;
    for (int i = 0; i < table.getRowCount(); ++i)
        rows.push_back(table.getRow(i) ? table.getRow(i) : "");
    return rows;
}

// The table reader: cells, windows and finds; a table that can be made
// writable is written back to the same rows.
void runTable(const std::string& input, long round)
{
    std::string path = g_folder + "\\fuzz.txt";
    writeBytes(path, input);
    std::vector<std::string> rows;
    {
        tTable table;
        if (!table.open(path.c_str(), TM_READ))
            return;
        rows = rowsOf(table);
        tstr cell;
        for (int row = 0; row < table.getRowCount() && row < 50; ++row)
            for (int column = 0; column < 4; ++column)
                table.getCell(column, row, cell);
        int column = 0, row = 0;
        table.find("#messages", &column, &row);
        column = row = 0;
        table.find("a", &column, &row, TF_ALLCOLUMNS | TF_SUBSTRING);
        int count = table.getRowCount();
        table.setWindow(count / 3, count - count / 3);
        for (int row = 0; row < table.getRowCount() && row < 20; ++row)
            table.setCell(round % 5 - 1, row, "x\ty&z");
        table.setWindow(-1, -1, true);
    }
    // The round trip ends in a flush to the disk: now and then only.
    if (round % 256 != 0)
        return;
    {
        tTable table;
        if (!table.open(path.c_str(), TM_UPDATE))
            return; // read only: not read faithfully
        if (!table.close()) {
            finding("a writable table could not be written back", input);
            return;
        }
    }
    tTable again;
    if (!again.open(path.c_str(), TM_READ) || rowsOf(again) != rows)
        finding("a table written back does not read back the same rows", input);
}

// The command-line parser: every query on a line read from guarded memory,
// into buffers with a guard byte after them.
void runCmdLine(const std::string& input, GuardedMemory& memory)
{
    std::string text = cutAtZero(input);
    const char* placed = memory.place(text.c_str(), text.size() + 1);
    tCmdLine line("/-", "=:", '.');
    line.set(placed);
    char buffer[9];
    buffer[8] = (char)0xA5;
    line.value("cmd", buffer, 8, "");
    line.flag("l.ogon");
    line.flag("r.eview");
    line.flag("d.eep");
    line.flag("vc");
    line.flag("o.ptions");
    line.flag("h.elp");
    bool on = false;
    line.boolOption("x.y", &on, false, false);
    for (int index = 1; index <= 3; ++index)
        line.positional(index, buffer, 8, nullptr);
    line.value("c", buffer, 8, "default");
    if ((unsigned char)buffer[8] != 0xA5 || memchr(buffer, 0, 8) == nullptr)
        finding("a value overran its buffer", input);
    if (line.hasLeftovers())
        line.leftovers();
}

// The file-record parser: a record that parses is written so that it reads
// again, and after that one writing its text no longer changes (the first
// may put a damaged record into its normal form).
void runFileRecord(const std::string& input, tProfile& profile)
{
    std::string text = cutAtZero(input);
    profile.setString("f", text.c_str());
    FileInfo record(profile, "f");
    if (record.isMissing())
        return;
    tstr first, second, third, shortcut;
    record.entryText(first);
    if (record.isShortcut())
        record.describeShortcut(shortcut);
    profile.setString("g", first);
    FileInfo reread(profile, "g");
    if (reread.isMissing()) {
        finding("a file record is written so that it does not read again", input);
        return;
    }
    reread.entryText(second);
    profile.setString("h", second);
    FileInfo again(profile, "h");
    again.entryText(third);
    if (again.isMissing() || strcmp(second, third) != 0)
        finding("a file record changes each time it is written", input);
}

// UTF-16 names (the input's bytes as units, up to a zero unit): a name said
// to have an exact code page form reads back from it as the same name, and
// is shown as that form; the display form holds no zero; UTF-8 keeps every
// name without a lone surrogate; the stored form gives the name back. The
// input's bytes are also read as UTF-8 and as a stored form.
void runWideName(const std::string& input)
{
    std::wstring wide;
    for (size_t i = 0; i + 1 < input.size(); i += 2) {
        wchar_t unit = (wchar_t)((unsigned char)input[i] | ((unsigned char)input[i + 1] << 8));
        if (unit == 0)
            break;
        wide.push_back(unit);
    }
    tstr ansi, shown, utf8;
    bool exact = tnameToAnsi(wide.c_str(), ansi);
    tnameDescribe(wide.c_str(), shown);
    if (exact && tnameFromAnsi(ansi) != wide)
        finding("a name said exact does not read back from its code page form", input);
    if (exact && strcmp(ansi, shown) != 0)
        finding("an exact name is not shown as its code page form", input);
    if ((int)strlen(shown) != shown.length())
        finding("a name is shown with a zero inside", input);
    bool lone = false;
    for (size_t i = 0; i < wide.size(); ++i) {
        bool high = wide[i] >= 0xD800 && wide[i] <= 0xDBFF, low = wide[i] >= 0xDC00 && wide[i] <= 0xDFFF;
        if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
            ++i;
        else if (high || low)
            lone = true;
    }
    tnameToUtf8(wide.c_str(), utf8);
    if (!lone && tnameFromUtf8(utf8) != wide)
        finding("a name does not come back from UTF-8", input);
    // The snapshot's form: the name comes back from it, and it holds "&#"
    // exactly when it is not the code page form as it stands.
    tstr stored;
    tnameToStored(wide.c_str(), stored);
    if (tnameFromStored(stored) != wide)
        finding("a name does not come back from its stored form", input);
    bool plain = exact && strstr(ansi, "&#") == nullptr;
    if (plain != (strstr(stored, "&#") == nullptr) || (plain && strcmp(stored, ansi) != 0))
        finding("a stored name is not plain exactly when its code page form names it", input);
    std::string bytes = cutAtZero(input);
    tnameToAnsi(tnameFromUtf8(bytes.c_str()).c_str(), ansi);
    tnameToAnsi(tnameFromStored(bytes.c_str()).c_str(), ansi);
}

// The printf conversions of a text, as the catalogue compares them.
std::string conversions(const char* text)
{
    std::string out;
    for (const char* p = strchr(text, '%'); p; p = strchr(p, '%')) {
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        size_t n = 1 + strspn(p + 1, "-+ #0123456789.lhI");
        if (p[n] != 0)
            ++n;
        out.append(p, n);
        out += "|";
        p += n;
    }
    return out;
}

std::vector<std::string> g_defaultConversions;

// The localization loader on a file beside the program. The file always
// ends with a row "#end" (in its encoding), so that an open "#messages"
// section mostly meets its end instead of the box that reports it.
void runLoc(const std::string& input)
{
    std::string text = input;
    if (text.size() >= 2 && (unsigned char)text[0] == 0xFF && (unsigned char)text[1] == 0xFE) {
        if (text.size() % 2 != 0)
            text += ' ';
        // A zero unit ends the text that UTF-16 turns into: the rows after it,
        // the last "#end" among them, would be lost.
        for (size_t i = 2; i < text.size(); i += 2)
            if (text[i] == 0 && text[i + 1] == 0)
                text[i] = ' ';
        text.append("\r\0\n\0#\0e\0n\0d\0\r\0\n\0", 16);
    } else {
        text += "\r\n#end\r\n";
    }
    writeBytes(g_folder + "\\Orvane_fuzz.loc", text);
    TMSG_init();
    for (int id = 1; id <= MESSAGE_COUNT; ++id) {
        const char* text = TMSG_text(id);
        if (text == nullptr || conversions(text) != g_defaultConversions[id]) {
            finding("a message asks for other arguments than the program's", input);
            break;
        }
    }
}

// ---- Seeds

void addFile(const std::string& path, std::vector<std::string>& seeds)
{
    std::string bytes = readBytes(path);
    if (!bytes.empty() && bytes.size() <= MAX_INPUT)
        seeds.push_back(bytes);
}

void addCorpus(const std::string& path, std::vector<std::string>& seeds)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        addFile(path, seeds);
        return;
    }
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = data.cFileName;
        if (name != "." && name != "..")
            addCorpus(path + "\\" + name, seeds);
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

struct TargetSeeds {
    std::vector<const char*> fixtures; // below the test data folder
    std::vector<std::string> builtIn;
    std::vector<std::string> tokens;
};

TargetSeeds seedsOf(const std::string& target)
{
    const std::vector<std::string> iniTokens = {
        "[",        "]",          "\\",          "=",
        ";",        "\"",         "hex:",        "real:",
        "qword:",   "0",          "-",           ",",
        "ff",       "&",          "&#",          "&amp;",
        "&#61;",    "&#0;",       "\r\n",        "\n",
        "\r",       " ",          "\t",          "[a\\b]",
        "[]",       "\xff\xfe",   "\xfe\xff",    "1e308",
        "&#300;",   "2147483648", "-2147483649", "qword:-9223372036854775808",
        "real:nan", "[\\]",       "\"\"=\"\""};
    TargetSeeds seeds;
    if (target == "ini" || target == "inifile") {
        seeds.fixtures = {"ini", "e2e", "ini_entries", "registry"};
        seeds.builtIn = {
            "; c\r\n[a\\b]\r\ns=\"x&amp;y\"\r\nh=hex:01,ff\r\nq=qword:5\r\nr=real:1.5\r\ni=-7\r\n",
            std::string("\xff\xfe[\0a\0]\0\r\0\n\0x\0=\0\x31\0", 18)};
        seeds.tokens = iniTokens;
    } else if (target == "table" || target == "loc") {
        seeds.fixtures = {"table", "../../loc"};
        seeds.builtIn = {"#messages\r\n1\tbonjour\tShow this about box at startup\r\n2\t%s %d\t\r\n#end\r\n",
                         "a\tb\tc\r\nd&#9;e\t&amp;\r\n"};
        seeds.tokens = {"\t",        "\r\n", "\n",          "&#9;",     "&#13;",   "&amp;", "&#0;",
                        "#messages", "#end", "%s",          "%d",       "%",       "%%",    "12",
                        "152",       "-1",   "99999999999", "\xff\xfe", "\xfe\xff"};
    } else if (target == "cmdline") {
        seeds.builtIn = {"orvane.exe /logon", "\"C:\\Program Files\\Orvane\\orvane.exe\" /cmd=about -vc",
                         "orvane.exe -cmd:\"re set\" /l- /r+ /deep x y",
                         "orvane.exe /cmd= /o /h.elp \"unclosed", "a /cmd=\"\" /logonx -"};
        seeds.tokens = {"/",   "-", "=",     ":",  "\"", " ", "\t", "+",
                        "cmd", "l", "logon", "vc", "o",  "h", ".",  "\\"};
    } else if (target == "filerecord") {
        seeds.builtIn = {"0",  "1,1a2b3c4d,da39a3ee5e6b4b0d3255bfef95601890afd80709", "3",      "5",
                         "16", "9,0,C:\\Windows\\x.exe,/a &amp; b&#44;c,C:\\",        "9,0,,,", "1,,"};
        seeds.tokens = {",",          "&#44;",      "&amp;", "&#61;",
                        "&",          "0",          "9",     "16",
                        "4294967295", "4294967296", "-1",    "da39a3ee5e6b4b0d3255bfef95601890afd80709"};
    } else if (target == "widename") {
        // UTF-16 units, low byte first: look-alikes, "?", surrogates, a zero.
        const std::string upd("U\0p\0d\0", 6), a("A\xFF", 2), ter("t\0e\0r\0", 6);
        seeds.builtIn = {upd + a + ter, std::string("O\0n\0e\0$\xFFr\0i\0v\0e\0", 16),
                         std::string("-N6\x04", 4), std::string("=\xD8\0\xDE", 4),
                         std::string("a\0?\0*\0", 6)};
        seeds.tokens = {std::string("A\xFF", 2), std::string("-N", 2),     std::string("6\x04", 2),
                        std::string("=\xD8", 2), std::string("\0\xDE", 2), std::string("?\0", 2),
                        std::string("\0\0", 2),  std::string("\xE9\0", 2), std::string("\x80\0", 2)};
    }
    return seeds;
}

// ---- The run of one target

struct Result {
    long inputs = 0;
    int findings = 0;
    std::map<std::string, int> assertions;
};

Result runTarget(const std::string& target, long count, unsigned seed, const std::vector<std::string>& corpus)
{
    g_state.target = target.c_str();
    g_state.done = 0;
    g_state.findings = 0;
    g_state.assertions.clear();
    TargetSeeds seeds = seedsOf(target);
    std::vector<std::string> inputs = seeds.builtIn;
    if (corpus.empty()) {
        for (const char* folder : seeds.fixtures)
            addCorpus(std::string(ORVANE_TEST_DATA) + "\\" + folder, inputs);
    } else {
        for (const std::string& path : corpus)
            addCorpus(path, inputs);
    }
    if (!mapCurrent(g_state.target)) {
        printf("cannot map the current input in %s\n", g_state.out.c_str());
        exit(2);
    }
    Mutator mutator(seed, inputs, seeds.tokens);
    GuardedMemory memory(MAX_INPUT + 1);
    tProfile* records = nullptr;
    if (target == "filerecord")
        records = new tProfile(PF_INI, "records", (g_folder + "\\records.ini").c_str());
    if (target == "loc") {
        TMSG_setSearchFolder(g_folder.c_str());
        writeBytes(g_folder + "\\Orvane_fuzz.loc", "");
        TMSG_init();
        if (lstrcmpiA(TMSG_getLocalizeFile(), (g_folder + "\\Orvane_fuzz.loc").c_str()) != 0) {
            printf("loc: the registry names another language file (localizeFile): %s\n",
                   TMSG_getLocalizeFile());
            count = 0;
        }
    }

    DWORD start = GetTickCount();
    for (long round = 0; round < count; ++round) {
        // The seeds themselves first, as they are.
        std::string input = round < (long)inputs.size() ? inputs[round] : mutator.next();
        setCurrent(input);
        if (target == "ini")
            runIni(input, memory);
        else if (target == "inifile")
            runIniFile(input, round);
        else if (target == "table")
            runTable(input, round);
        else if (target == "cmdline")
            runCmdLine(input, memory);
        else if (target == "filerecord")
            runFileRecord(input, *records);
        else if (target == "loc")
            runLoc(input);
        else if (target == "widename")
            runWideName(input);
        g_state.done = round + 1;
        if ((round + 1) % 100000 == 0) {
            printf("  %s: %ld inputs, %lu s\n", target.c_str(), round + 1, (GetTickCount() - start) / 1000);
            fflush(stdout);
        }
    }
    if (records != nullptr) {
        records->clear();
        delete records;
    }
    if (target == "loc") {
        TMSG_setSearchFolder(nullptr);
        DeleteFileA((g_folder + "\\Orvane_fuzz.loc").c_str());
        TMSG_init();
    }
    tstr path;
    while (tfileTakeTooLarge(path)) {
    }
    Result result;
    result.inputs = g_state.done;
    result.findings = g_state.findings;
    result.assertions = g_state.assertions;
    printf("%s: %ld inputs in %lu s, %d finding(s), %ld box(es) closed\n", target.c_str(), result.inputs,
           (GetTickCount() - start) / 1000, result.findings, g_boxes);
    g_boxes = 0;
    for (const auto& assertion : result.assertions)
        printf("    assertion %6d x  %s\n", assertion.second, assertion.first.c_str());
    fflush(stdout);
    return result;
}

// The library as the program starts it, with its settings in a folder of
// the run's own: no logs (a log line per rejected input would be most of
// the work) and no boxes.
void startLibrary(const std::string& folder)
{
    SetEnvironmentVariableA("AppData", folder.c_str());
    std::string maker = folder + "\\Pellmark";
    CreateDirectoryA(maker.c_str(), nullptr);
    CreateDirectoryA((maker + "\\Orvane").c_str(), nullptr);
    writeBytes(maker + "\\vorn.ini", "UnattendedTest=1\r\nLogDir=\"" + folder + "\\no such folder\"\r\n");
    VORN_Init("fuzz", "Orvane", "orvane_fuzz.exe", "fuzz");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        printf(
            "usage: orvane_fuzz ini|inifile|table|cmdline|filerecord|loc|widename|all [--count N] [--seed S] "
            "[--corpus PATH]... [--out FOLDER]\n");
        return 2;
    }
    std::string target = argv[1];
    long count = 1000000;
    unsigned seed = 1;
    std::vector<std::string> corpus;
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    g_state.out = std::string(temp) + "orvane_fuzz";
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--count")
            count = atol(argv[i + 1]);
        else if (option == "--seed")
            seed = (unsigned)strtoul(argv[i + 1], nullptr, 10);
        else if (option == "--corpus")
            corpus.push_back(argv[i + 1]);
        else if (option == "--out")
            g_state.out = argv[i + 1];
    }
    CreateDirectoryA(g_state.out.c_str(), nullptr);
    g_folder = g_state.out + "\\files";
    CreateDirectoryA(g_folder.c_str(), nullptr);

    // The library's crash report first, as in the program; the fuzz's own
    // filter takes over from it.
    VORN_installCrashReport();
    VORN_setProductNames(PRODUCT_MAKER, PRODUCT_NAME, PRODUCT_NAME);
    SetUnhandledExceptionFilter(onCrash);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    CreateThread(nullptr, 0, watchdog, nullptr, 0, nullptr);
    CreateThread(nullptr, 0, boxCloser, nullptr, 0, nullptr);
    installDefaultMessages();
    g_defaultConversions.assign(MESSAGE_COUNT + 1, "");
    for (int id = 1; id <= MESSAGE_COUNT; ++id)
        g_defaultConversions[id] = conversions(DEFAULT_MESSAGES[id]);
    startLibrary(g_state.out);
    tAssert::setHook(onAssertion);

    const char* const all[] = {"ini", "inifile", "table", "cmdline", "filerecord", "loc", "widename"};
    int findings = 0;
    for (const char* name : all) {
        if (target != "all" && target != name)
            continue;
        findings += runTarget(name, count, seed, corpus).findings;
    }
    tAssert::setHook(nullptr);
    VORN_Term();
    return findings == 0 ? 0 : 1;
}
