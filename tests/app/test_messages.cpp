// The message catalogue: the default texts, and the French localization file
// that ships beside the program.
#include "t_string.h"
#include "ttable.h"

#include "model/messages.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The catalogue as it should read, written separately from src/messages.cpp
// so that an accidental edit of a text there fails here.
const char* const EXPECTED[] = {
    /*   0 */ nullptr,
    /*   1 */ "Show this about box at startup",
    /*   2 */ "Wrong command line parameter(s): \"%s\"",
    /*   3 */ "System problem",
    /*   4 */
    "Another instance of Orvane is already running. Wait until it is finished before running Orvane again.",
    /*   5 */ "Cannot access the executable file",
    /*   6 */ "Process %s",
    /*   7 */ "Process %s <%s>",
    /*   8 */ "Path has changed to <%s>",
    /*   9 */ "File has been modified",
    /*  10 */ "Another process is using the same name but a different executable file: <%s>",
    /*  11 */ "logon time",
    /*  12 */ "Custom keys in registry",
    /*  13 */
    "Command 'reset': do you confirm you want to reset the existing snapshot?\n(choose 'No' if you are not "
    "sure)",
    /*  14 */ "*** warning: %s: %s",
    /*  15 */ "All checks performed. Status=%x.",
    /*  16 */ "System problem (code %d)",
    /*  17 */
    "Settings have been changed outside Orvane. This is highly suspicious. Please check documentation.",
    /*  18 */ "Cannot obtain executable file's path",
    /*  19 */ "User refused",
    /*  20 */ "Invalid configuration parameter",
    /*  21 */ "Registry entry",
    /*  22 */ "New entry was set to <%s>",
    /*  23 */ "Entry was changed to <%s>",
    /*  24 */ "'%s': do you confirm this action?\n(items selected: %d)",
    /*  25 */ "Creation of the snapshot",
    /*  26 */ "File was created",
    /*  27 */ "File has been modified",
    /*  28 */ "File cannot be read",
    /*  29 */ "Directory was created",
    /*  30 */ "Process detected for the first time",
    /*  31 */ "Quick scan of files",
    /*  32 */ "Deep scan of files",
    /*  33 */ "Running processes",
    /*  34 */ "Startup keys in registry",
    /*  35 */ "Services keys in registry",
    /*  36 */ "Other keys in registry",
    /*  37 */ "\"%s\" was disabled.",
    /*  38 */ "\"%s\" was deleted.",
    /*  39 */ "%d items selected.\r\n",
    /*  40 */ "No item selected.\r\n",
    /*  41 */ "Application/maker",
    /*  42 */ "Item",
    /*  43 */ "Description",
    /*  44 */ "Area",
    /*  45 */ "User action: \"%s\" %s",
    /*  46 */ "Status",
    /*  47 */ "-- Creation of the snapshot for the area: \"%s\"",
    /*  48 */ "Entries in .ini files",
    /*  49 */ "Startup folders in Start menu",
    /*  50 */ "Other files",
    /*  51 */ "Ini file entry %s-[%s]-%s",
    /*  52 */ "Hover mouse over buttons for description. See Help menu (F1) for details.",
    /*  53 */ "Previous checks were never completed",
    /*  54 */ "Checking \"%s\"",
    /*  55 */ "created",
    /*  56 */ "User exited by closing the warning window",
    /*  57 */ "hidden",
    /*  58 */ "system",
    /*  59 */ "disabled",
    /*  60 */ "Orvane - Startup review",
    /*  61 */ "Warning from Orvane",
    /*  62 */ "Failed to rename %s",
    /*  63 */ "Failed to delete %s",
    /*  64 */ "orvane_disabled",
    /*  65 */ "\"%s\" was reenabled.",
    /*  66 */ "E&nable",
    /*  67 */ "https://www.google.com/search?q=%s&hl=en&lr=&ie=UTF-8&oe=UTF-8",
    /*  68 */ "Please enter a value between %d and %d",
    /*  69 */ "orvane_disable_always",
    /*  70 */
    "\r\nThis item was disabled earlier (and probably reenabled by the same program).\r\nChoosing 'Disable' "
    "now will disable it automatically in the future.",
    /*  71 */ "checking...",
    /*  72 */ "Running processes at logon time",
    /*  73 */ "\"Item is normal. Never ask me again about it unless it changes\" (add to snapshot)",
    /*  74 */ "Read specific advices about one item",
    /*  75 */ "Select all items in the list (action on more than one item is possible)",
    /*  76 */ "&Disable",
    /*  77 */ "Open an Explorer",
    /*  78 */ "Disable the selected items (can be undone)",
    /*  79 */ "Remove the selected items (cannot be undone)",
    /*  80 */ "To reset process instance counters before next logon time checks",
    /*  81 */ "Search for the selected text on Google",
    /*  82 */
    "These files' content changes frequently and it is normal. Orvane will only signal their creation",
    /*  83 */ "Number of running instances during logon time changed: %d instead of %d",
    /*  84 */ "Running instances during logon time: %d",
    /*  85 */ "Starting logon time checks in %ds...",
    /*  86 */
    "URL given to your browser for the 'Web search' action. %s will be replaced by the searched string",
    /*  87 */
    "Useful to wait that all startup processes have started or that transient processes have terminated",
    /*  88 */ "Check here if gauge should be displayed during logon time checks",
    /*  89 */
    "100=fastest; 1=slowest. A slower speed allows Orvane to use less resources (CPU/hard disk) while it "
    "works in the background",
    /*  90 */ "\r\nAvailable actions for this item: ",
    /*  91 */ "\"Item is volatile. Never ask me again about it even if it changes\"",
    /*  92 */ "\r\n** 'Confirm' action is not available because this item is never normal **",
    /*  93 */ "Scheduled tasks",
    /*  94 */ "These files will be completely ignored by Orvane",
    /*  95 */
    "*.avi,*.bak,*.bmp,*.dep,*.h,*.hlp,*.gif,*.inf,*.jpg,*.map,*.mib,*.nls,*.pdb,*.srg,*.txt,*.uce,*.wav,"
    "Perflib_Perfdata_*.dat,desktop.ini",
    /*  96 */
    ".bat,.com,.cpl,.dll,.drv,.exe,.hta,.job,.js,.ocx,.pif,.rll,.scr,.sys,.tsp,.vbs,.vdx,"
    ".cmd,.ps1,.wsf,.vbe,.jse,.lnk,.xll,.wll",
    /*  97 */ "*.acl,*.dat,*.ini,*.log,*.tmp,*.vue,save2dsk.bin,ShellIconCache,wpa.dbl",
    /*  98 */ "dir,dll,driver,file,library,path",
    /*  99 */ "SpecialPollTimeRemaining",
    /* 100 */ "Custom registry keys",
    /* 101 */ "Directories and files",
    /* 102 */ "Scheduled task \"%s\"",
    /* 103 */ "New scheduled task: <%s>",
    /* 104 */ "Scheduled task was changed to <%s>",
    /* 105 */ "; working dir=%s",
    /* 106 */ "Scheduled task parameters were changed to <%s>",
    /* 107 */ "About %s",
    /* 108 */ "Keep your Windows clean",
    /* 109 */ "https://www.orvane.org/help",
    /* 110 */ "%s - Regional options",
    /* 111 */ "Select the language file",
    /* 112 */ "General warning",
    /* 113 */ "General warnings",
    /* 114 */ "orvane_volatile",
    /* 115 */ "Show content",
    /* 116 */ "\"NOTEPAD.EXE\" \"%s\"",
    /* 117 */ "Command used for 'Show content'. %s will be replaced by the file path",
    /* 118 */ "User aborted the checks",
    /* 119 */ "Re-enable the selected items",
    /* 120 */ "Open the registry editor (regedit)",
    /* 121 */ "Open the Services snap-in (services.msc)",
    /* 122 */ "Shortcut is now running ",
    /* 123 */ "Directory %s",
    /* 124 */ "File %s",
    /* 125 */ "Shortcut %s (%s)",
    /* 126 */ "\"%s\" was disabled (renamed).",
    /* 127 */ "\"%s\" was removed (sent to recycle bin).",
    /* 128 */ "\"%s\" was reenabled (renamed back to initial name).",
    /* 129 */ "Orvane detected suspicious items. Click on systray icon to see full details.",
    /* 130 */ "unretrievable path",
    /* 131 */
    "CAUTION: this will abruptly terminate the process. You should do this only if you strongly suspect the "
    "process of being a malware. Remember that in this case you will also need other cleanup actions to get "
    "rid of a malware for good. See help for more details.\n\nChoose \"Yes\" to terminate the process.",
    /* 132 */ "&Web search",
    /* 133 */ "&Help",
    /* 134 */ "E&xplorer",
    /* 135 */ "R&egistry",
    /* 136 */ "&Services",
    /* 137 */ "Select &all",
    /* 138 */ "&Confirm",
    /* 139 */ "&Remove",
    /* 140 */ "&Volatile",
    /* 141 */ "Command failed:\n%s",
    /* 142 */ "Cannot access \"%s\". You might need administrator privilege.",
    /* 143 */ "File was deleted",
    /* 144 */ "Syntax error on \"%s\"\r\nPlease see help for details.",
    /* 145 */ "Directory was deleted",
    /* 146 */ "%d instance(s)",
    /* 147 */ " (%d instances)",
    /* 148 */ "&Cancel",
    /* 149 */ "&OK",
    /* 150 */
    "Orvane version %s is running for the first time. A snapshot of your system will be built now. It can "
    "take up to a few minutes.",
    /* 151 */
    "Orvane has been upgraded from version %s to version %s. Your snapshot will be migrated now. It can take "
    "up to a few minutes.",
    /* 152 */ "Orvane upgrade - %s : %s",
    /* 153 */
    "Windows will run <%s> again at the next logon: the user's version %s of this component is lower "
    "than the machine's %s",
    /* 154 */ "Shortcuts on the desktops, in the Start menu and the taskbar",
    /* 155 */ "Res&tore",
    /* 156 */ "Write back the text the snapshot holds for the selected items, as it was when confirmed",
    /* 157 */ "\"%s\" was restored to its confirmed text.",
    /* 158 */
    "\r\nThis is a file of Windows: updates replace such files, and renaming or removing one can stop "
    "Windows from starting. To repair the files of Windows, run the System File Checker (sfc /scannow) as an "
    "administrator.",
    /* 159 */ "Service \"%s\" was disabled (its start type was %d).",
    /* 160 */ "Service \"%s\" was enabled again (start type %d).",
    /* 161 */ "\"%s\" was deleted: the machine's registration applies again.",
    /* 162 */
    "No window can be shown (%s): the findings are saved and will be shown by the next run that can show "
    "them.",
    /* 163 */ "Windows is ending the session: the decisions taken in the review are saved.",
    /* 164 */
    "%s cannot go to the recycle bin (network or removable drive, too large, or the bin is turned "
    "off).\n\nDelete it permanently? This cannot be undone.",
    /* 165 */ "\"%s\" was deleted permanently (the recycle bin could not take it).",
    /* 166 */ "%s cannot get its name back: another file now has that name (%s). Nothing was changed.",
    /* 167 */ "complete",
    /* 168 */ "not complete (the checks were cancelled)",
    /* 169 */
    "Write each finding and a summary of each run to the Windows Event Log (Application log, source "
    "\"Orvane\"), where administrators can collect them",
    /* 170 */ "Export the list",
    /* 171 */ "CSV files, UTF-8 (*.csv)\tJSON files (*.json)",
    /* 172 */ "The services console could not be started:\r\n%s",
    /* 173 */ "%s,%d (%s charset)",
    /* 174 */ "default",
    /* 175 */ "Signer",
    /* 176 */ "signed by %s",
    /* 177 */ "not signed",
    /* 178 */ "signature does not verify",
    /* 179 */ "signer unknown",
    /* 180 */ "Signer of %s: %s",
    /* 181 */ " (it was signed by %s, now by %s)",
    /* 182 */ " (it was signed by %s and is no longer signed)",
    /* 183 */ " (it was signed by %s; its signature no longer verifies)",
    /* 184 */ "Update signed by the same publisher (%s) taken into the snapshot: %s",
    /* 185 */ "Take in &updates signed by the same publisher",
    /* 186 */
    "A changed program whose old and new versions both verify with the same signer is taken into the "
    "snapshot without asking, and logged. Never a program that lost its signature or changed signer",
    /* 187 */ "Trusted publishers:",
    /* 188 */
    "Publishers whose verified entries the startup review can hide, separated by commas. Entries started "
    "through rundll32, regsvr32, mshta, powershell, pwsh, cmd, wscript, cscript or msiexec are never hidden",
    /* 189 */ "Microsoft Windows,Microsoft Corporation,Microsoft Windows Publisher",
    /* 190 */ "Hide entries signed by trusted &publishers",
    /* 191 */
    "Hides the entries whose programs all verify as signed by a trusted publisher of the options; never "
    "an entry started through an interpreter or loader",
    /* 192 */ "Scheduled task definition was changed: %s",
    /* 193 */ "trigger added: %s",
    /* 194 */ "trigger removed: %s",
    /* 195 */ "action added: %s",
    /* 196 */ "action removed: %s",
    /* 197 */ "runs as %s instead of %s",
    /* 198 */ "logon type %s instead of %s",
    /* 199 */ "now hidden",
    /* 200 */ "no longer hidden",
    /* 201 */ "run level raised to highest",
    /* 202 */ "run level lowered to least privilege",
    /* 203 */ "now enabled",
    /* 204 */ "now disabled",
    /* 205 */ "at logon of %s",
    /* 206 */ "any user",
    /* 207 */ "at system start",
    /* 208 */ "once at %s",
    /* 209 */ "every %d day(s) from %s",
    /* 210 */ "weekly from %s",
    /* 211 */ "monthly from %s",
    /* 212 */ "on the event %s",
    /* 213 */ "when the computer is idle",
    /* 214 */ "when the task is registered",
    /* 215 */ "on a change of session",
    /* 216 */ "trigger of kind %d",
    /* 217 */ " after %s",
    /* 218 */ ", repeated every %s",
    /* 219 */ " (trigger disabled)",
    /* 220 */ "user %s",
    /* 221 */ "group %s",
    /* 222 */ "the account that registered it",
    /* 223 */ "Task kept only in the registry's task cache, not listed by the Task Scheduler: \"%s\"",
    /* 224 */
    "Security descriptor removed: the task is hidden from the Task Scheduler (\"%s\" has no value SD)",
    /* 225 */ "%s set to %s",
    /* 226 */ "%s changed from %s to %s",
    /* 227 */ "Start type changed from %s to %s",
    /* 228 */ "Winsock provider loads <%s>",
    /* 229 */ "Winsock provider now loads <%s>",
    /* 230 */ "silent process exit monitoring",
    /* 231 */ "application verifier",
    /* 232 */ "the AppInit_DLLs are loaded",
    /* 233 */ "the AppInit_DLLs are not loaded",
    /* 234 */ "boot",
    /* 235 */ "system",
    /* 236 */ "automatic",
    /* 237 */ "demand",
    /* 238 */ "disabled",
    /* 239 */ "deleted; it was %s",
    /* 240 */ "Entry was deleted; it was <%s>. ",
    /* 241 */
    "Windows no longer takes this library from the system folder alone: a program may now load a file of "
    "the same name from its own folder.",
    /* 242 */ "WMI event subscriptions",
    /* 243 */ "WMI event consumer \"%s\" (%s)",
    /* 244 */ "New WMI event consumer: <%s>%s",
    /* 245 */ "WMI event consumer was changed to <%s>%s",
    /* 246 */ "; started by the event filter \"%s\": %s",
    /* 247 */ "; bound to no event filter",
    /* 248 */ "BITS jobs",
    /* 249 */ "BITS job \"%s\" of %s",
    /* 250 */ "New BITS job with a command to run: <%s>",
    /* 251 */ "BITS job's command was changed to <%s>",
};
// EXPECTED holds slot 0 plus one text for each id from 1 to MESSAGE_COUNT, so its 252 entries pin
// MESSAGE_COUNT at 251. If a message is added to the catalogue without its text here, or the other
// way round, the build stops instead of a test failing at run time.
static_assert(sizeof EXPECTED / sizeof EXPECTED[0] == MESSAGE_COUNT + 1, "one text per message");

// The path is put together at compile time by string-literal concatenation with the test-data
// macro. It goes two directories up from the test data, then into loc, where the shipped French
// file lives.
const char FRENCH_FILE[] = ORVANE_TEST_DATA "/../../loc/Orvane_fr.loc";

// Messages that a translation copies unchanged: the name suffixes kept in
// users' files, the default lists, the default show-content command and the
// online help's address. (The web search asks for French pages in French.)
const int UNTRANSLATED[] = {MSG_MARKER_DISABLED,
                            MSG_MARKER_DISABLED_ALWAYS,
                            MSG_MARKER_VOLATILE,
                            MSG_DEFAULT_IGNORED_FILES,
                            MSG_DEFAULT_REG_MONITORED_EXTENSIONS,
                            MSG_DEFAULT_VOLATILE_FILES,
                            MSG_DEFAULT_REG_MONITORED_KEYWORDS,
                            MSG_DEFAULT_REG_IGNORED_ENTRIES,
                            MSG_DEFAULT_HELP_ONLINE_URL,
                            MSG_DEFAULT_SHOW_CONTENT_COMMAND,
                            MSG_DEFAULT_TRUSTED_PUBLISHERS};

// The printf conversions of a text, in order ("%s", "%d", "%x", "%%" ...).
std::vector<std::string> placeholders(const char* text)
{
    // Each entry runs from a '%' through its conversion character. For example "%-5.2f" gives
    // flags "-", width 5 and precision 2, and the entry is the whole "%-5.2f"; "%%" gives "%%".
    // Comparing these lists keeps a translation's printf arguments in step with the English ones.
    std::vector<std::string> found;
    for (const char* p = text; *p; ++p) {
        if (*p != '%')
            continue;
        // start keeps the '%' for the entry; p moves past it, so the flag scan begins at the next
        // character.
        const char* start = p++;
        // The flags may come in any order and may repeat, as printf allows; a width and a
        // '.'-precision of digits follow.
        while (*p && strchr("-+ #0", *p))
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        // If the text ends inside a conversion, such as a trailing lone '%', the unfinished tail
        // is kept as an entry and the scan stops. A stray '%' therefore still makes two texts
        // differ.
        if (*p == 0) {
            found.push_back(std::string(start));
            break;
        }
        // The entry includes the conversion character at p; the for loop's ++p then resumes the
        // scan just after it.
        found.push_back(std::string(start, p + 1));
    }
    return found;
}

// This counts the occurrences of c. It compares how many line feeds and CRs a translation has
// against its English text, not where they are.
int countOf(const char* text, char c)
{
    int n = 0;
    for (; *text; ++text)
        n += *text == c;
    return n;
}

// This reads the whole file as raw bytes through Win32 without any text conversion, so the BOM and
// the UTF-16 units stay visible. A file that cannot be opened gives an empty string, which the
// caller's size check then reports.
std::string readBytes(const char* path)
{
    std::string bytes;
    // FILE_SHARE_READ lets the file be opened while another reader holds it; OPEN_EXISTING fails
    // on a missing file rather than creating one.
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[4096];
    DWORD read = 0;
    // The loop stops when ReadFile fails or reports zero bytes, which is end of file; each chunk
    // is appended with its actual length.
    while (ReadFile(h, chunk, sizeof chunk, &read, nullptr) && read > 0)
        bytes.append(chunk, read);
    CloseHandle(h);
    return bytes;
}

// ---- The default texts

TEST(DefaultMessages, EveryTextIsTheCatalogueText)
{
    // Ids start at 1, so slot 0 is kept null to let an id index the array directly.
    EXPECT_EQ(DEFAULT_MESSAGES[0], nullptr) << "slot 0 is not a message";
    for (int id = 1; id <= MESSAGE_COUNT; ++id) {
        // ASSERT ends the test at the first missing text, so a short table gives one failure and
        // not one for every later id.
        ASSERT_NE(DEFAULT_MESSAGES[id], nullptr) << "message " << id;
        EXPECT_STREQ(DEFAULT_MESSAGES[id], EXPECTED[id]) << "message " << id;
    }
}

// Escape sequences in the catalogue's source must compile into the characters they name, not into
// a backslash followed by a letter.
TEST(DefaultMessages, EscapesAreTheirCharacters)
{
    // \x22 is the double quote, so this is message 2 with real quote characters around the %s.
    EXPECT_STREQ(DEFAULT_MESSAGES[2], "Wrong command line parameter(s): \x22%s\x22");
    // Message 39 must be exactly two characters longer than its visible text; the next two lines
    // check that those two are CR then LF.
    EXPECT_EQ(strlen(DEFAULT_MESSAGES[39]), strlen("%d items selected.") + 2);
    EXPECT_EQ(DEFAULT_MESSAGES[39][strlen(DEFAULT_MESSAGES[39]) - 2], '\x0d');
    EXPECT_EQ(DEFAULT_MESSAGES[39][strlen(DEFAULT_MESSAGES[39]) - 1], '\x0a');
    // Message 131 needs two real line feeds between its warning and the final question.
    EXPECT_NE(std::string(DEFAULT_MESSAGES[131]).find("details.\n\nChoose \"Yes\""), std::string::npos);
    // None of the texts needs a literal backslash, so any backslash means an escape was written
    // doubled, such as "\\n".
    for (int id = 1; id <= MESSAGE_COUNT; ++id)
        EXPECT_EQ(strchr(DEFAULT_MESSAGES[id], '\\'), nullptr) << "message " << id;
}

// The named constants must point at the right ids; if an enum value drifts, the code would read a
// different text under the same name.
TEST(DefaultMessages, NamedNumbers)
{
    struct {
        int id;
        const char* text;
    } const cases[] = {
        {MSG_AREA_CUSTOM_KEYS, "Custom keys in registry"},
        {MSG_AREA_QUICK_FILE_SCAN, "Quick scan of files"},
        {MSG_AREA_DEEP_FILE_SCAN, "Deep scan of files"},
        {MSG_AREA_PROCESSES, "Running processes"},
        {MSG_AREA_STARTUP_KEYS, "Startup keys in registry"},
        {MSG_AREA_SERVICES_KEYS, "Services keys in registry"},
        {MSG_AREA_OTHER_KEYS, "Other keys in registry"},
        {MSG_AREA_INI_ENTRIES, "Entries in .ini files"},
        {MSG_AREA_STARTUP_FOLDERS, "Startup folders in Start menu"},
        {MSG_AREA_LOGON_PROCESSES, "Running processes at logon time"},
        {MSG_AREA_SCHEDULED_TASKS, "Scheduled tasks"},
        {MSG_AREA_GENERAL_WARNINGS, "General warnings"},
        {MSG_MARKER_DISABLED, "orvane_disabled"},
        {MSG_MARKER_DISABLED_ALWAYS, "orvane_disable_always"},
        {MSG_MARKER_VOLATILE, "orvane_volatile"},
        {MSG_DEFAULT_SHOW_CONTENT_COMMAND, "\"NOTEPAD.EXE\" \"%s\""},
        {MSG_DEFAULT_REG_IGNORED_ENTRIES, "SpecialPollTimeRemaining"},
        {MSG_DEFAULT_REG_MONITORED_KEYWORDS, "dir,dll,driver,file,library,path"},
    };
    // The << puts the id into the failure message, so the drifting constant can be found.
    for (const auto& c : cases)
        EXPECT_STREQ(DEFAULT_MESSAGES[c.id], c.text) << "message " << c.id;
    // The long default lists are checked here only by their first item; their full text is checked
    // against EXPECTED by the first test.
    EXPECT_EQ(strncmp(DEFAULT_MESSAGES[MSG_DEFAULT_IGNORED_FILES], "*.avi,", 6), 0);
    EXPECT_EQ(strncmp(DEFAULT_MESSAGES[MSG_DEFAULT_REG_MONITORED_EXTENSIONS], ".bat,", 5), 0);
    EXPECT_EQ(strncmp(DEFAULT_MESSAGES[MSG_DEFAULT_VOLATILE_FILES], "*.acl,", 6), 0);
}

// The web search default must be an https address with a host, followed by the exact path and
// query, with one %s for the searched text.
TEST(DefaultMessages, AddressesHaveTheirForm)
{
    const char* search = DEFAULT_MESSAGES[MSG_DEFAULT_WEB_SEARCH_COMMAND];
    const char query[] = "/search?q=%s&hl=en&lr=&ie=UTF-8&oe=UTF-8";
    ASSERT_EQ(strncmp(search, "https://", 8), 0) << search;
    // The first '/' after the scheme starts the path; with no '/', ASSERT ends the test before
    // path is used.
    const char* path = strchr(search + 8, '/');
    ASSERT_NE(path, nullptr) << search;
    EXPECT_GT(path - search, 8) << "a host before the path";
    EXPECT_STREQ(path, query);
    // The query's '&' separators are not conversions, so the only entry found must be the single
    // "%s" that the searched string replaces.
    EXPECT_EQ(placeholders(search), std::vector<std::string>{"%s"});

    // The help pages are "<base>/index.html" and the like: no "/" at the end.
    const char* help = DEFAULT_MESSAGES[MSG_DEFAULT_HELP_ONLINE_URL];
    // The help address takes no arguments, so it must contain no '%' at all; a stray conversion
    // would read a missing argument.
    EXPECT_EQ(strncmp(help, "https://", 8), 0) << help;
    EXPECT_NE(help[strlen(help) - 1], '/') << help;
    EXPECT_EQ(strchr(help, '%'), nullptr) << help;
}

// ---- The French localization file

TEST(FrenchFile, IsUtf16WithCrLfRows)
{
    // The file is read byte by byte, so the test sees its encoding as stored, not as the table
    // decodes it.
    std::string bytes = readBytes(FRENCH_FILE);
    // Four bytes is the smallest file with a BOM plus one UTF-16 unit; ASSERT stops here before
    // the indexing below.
    ASSERT_GE(bytes.size(), 4u) << FRENCH_FILE;
    // FF then FE is the byte-order mark of little-endian UTF-16.
    EXPECT_EQ((unsigned char)bytes[0], 0xFF);
    EXPECT_EQ((unsigned char)bytes[1], 0xFE);
    // An odd byte count would leave half a code unit at the end.
    ASSERT_EQ(bytes.size() % 2, 0u);
    std::wstring text;
    // Decoding starts after the BOM and puts the low byte first: bytes 0x41 0x00 give L'A'.
    // Surrogate pairs stay as two units, which the checks below accept.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += (wchar_t)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8));
    // Two units are the least the CR LF check at the end can look at.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), L"\r\n") << "the last row ends with CR LF";
    // Every LF must follow a CR and every CR must precede an LF, so no row can end with a lone LF
    // or a lone CR. A zero unit is rejected as well.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == L'\r') << "a line feed without CR at " << i;
        }
        if (text[i] == L'\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == L'\n') << "a lone CR at " << i;
        }
        EXPECT_NE(text[i], L'\0') << "a zero at " << i;
    }
}

// SetUp opens the file through tTable and maps each message id to its row inside the #messages
// section. cell() then reads the decoded text of one column of that row.
class FrenchTable : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a table that
        // did not open.
        ASSERT_TRUE(m_table.open(FRENCH_FILE, TM_READ)) << FRENCH_FILE;
        // The table must report the file as Unicode, which matches the BOM that
        // IsUtf16WithCrLfRows checks.
        EXPECT_TRUE(m_table.isUnicode());
        int rows = m_table.getRowCount();
        // The scan takes the first "#messages" row and the first "#end" after it. An "#end" before
        // "#messages" is passed over because m_begin is still -1, and rows outside the section are
        // not indexed.
        for (int row = 0; row < rows; ++row) {
            tstr key;
            m_table.getCell(0, row, key);
            if (m_begin < 0 && strcmp(key, "#messages") == 0)
                m_begin = row;
            else if (m_begin >= 0 && strcmp(key, "#end") == 0) {
                m_end = row;
                break;
            }
        }
        ASSERT_GE(m_begin, 0) << "no #messages row";
        ASSERT_GT(m_end, m_begin) << "no #end row after #messages";
        // Every row strictly between the two markers must be a message row; there are no blank or
        // comment rows allowed.
        for (int row = m_begin + 1; row < m_end; ++row) {
            tstr key;
            ASSERT_TRUE(m_table.getCell(0, row, key)) << "row " << row;
            // atoi alone accepts loose keys, so the range test and the round trip through
            // to_string below also have to pass.
            int id = atoi(key);
            // Only a canonical decimal id in range passes. "12a" and "012" give 12, but
            // to_string(12) is "12", which is not the key; a non-numeric key gives 0, which is out
            // of range.
            ASSERT_TRUE(id >= 1 && id <= MESSAGE_COUNT && strcmp(key, std::to_string(id).c_str()) == 0)
                << "row " << row << ": key \"" << key.c_str() << "\"";
            // m_rowOf starts at -1 for every id, so a second row with the same id finds its slot
            // already set.
            ASSERT_EQ(m_rowOf[id], -1) << "message " << id << " has two rows";
            m_rowOf[id] = row;
        }
    }

    // EXPECT rather than ASSERT is used because this helper returns a value; a failed read is
    // recorded and the test goes on.
    std::string cell(int column, int id) const
    {
        tstr text;
        EXPECT_TRUE(m_table.getCell(column, m_rowOf[id], text)) << "message " << id << " column " << column;
        // The text is copied into a std::string, so it outlives the local tstr.
        return text.c_str();
    }
    // Column 0 is the id key, column 1 the French text and column 2 the English text it was
    // translated from.
    std::string translation(int id) const { return cell(1, id); }
    std::string reference(int id) const { return cell(2, id); }

    tTable m_table;
    // m_begin and m_end stay -1 until their marker rows are found.
    int m_begin = -1;
    int m_end = -1;
    // m_rowOf is indexed by id; slot 0 is unused, and -1 means no row has been seen for that id.
    std::vector<int> m_rowOf = std::vector<int>(MESSAGE_COUNT + 1, -1);
};

TEST_F(FrenchTable, OneRowForEveryMessage)
{
    // SetUp already rejects duplicate and out-of-range ids, so exactly MESSAGE_COUNT rows means
    // every id is present. The loop then names any missing id.
    EXPECT_EQ(m_end - m_begin - 1, MESSAGE_COUNT);
    for (int id = 1; id <= MESSAGE_COUNT; ++id)
        EXPECT_GE(m_rowOf[id], 0) << "no row for message " << id;
}

// The reference column must equal the current English text, so a change to a default text shows up
// as a stale French row until its translation is revisited.
TEST_F(FrenchTable, ReferenceIsTheDefaultText)
{
    for (int id = 1; id <= MESSAGE_COUNT; ++id) {
        // Ids without a row are skipped here; OneRowForEveryMessage reports them once instead.
        if (m_rowOf[id] >= 0) {
            EXPECT_EQ(reference(id), DEFAULT_MESSAGES[id]) << "message " << id;
        }
    }
}

// A translation gets the same printf arguments as the English text, so its conversions must match
// in kind and order. "%s ... %d" against "%d ... %s" fails.
TEST_F(FrenchTable, EveryMessageIsTranslatedWithItsPlaceholders)
{
    for (int id = 1; id <= MESSAGE_COUNT; ++id) {
        if (m_rowOf[id] < 0)
            continue;
        std::string french = translation(id);
        const char* english = DEFAULT_MESSAGES[id];
        // An empty translation would fail the comparisons below only for texts that have
        // conversions, so it is checked separately.
        EXPECT_FALSE(french.empty()) << "message " << id;
        EXPECT_EQ(placeholders(french.c_str()), placeholders(english)) << "message " << id << ": " << french;
        // The line-feed and CR counts are compared but not their positions, so a translation can
        // move a line break within its sentence.
        EXPECT_EQ(countOf(french.c_str(), '\n'), countOf(english, '\n'))
            << "message " << id << ": line feeds";
        EXPECT_EQ(countOf(french.c_str(), '\r'), countOf(english, '\r')) << "message " << id << ": CRs";
    }
}

// These texts are read as data rather than shown as prose, so the French row must match the
// English text byte for byte.
TEST_F(FrenchTable, MarkersListsAndCommandsAreUnchanged)
{
    // Ids without a row are skipped, since OneRowForEveryMessage already reports them.
    for (int id : UNTRANSLATED) {
        if (m_rowOf[id] >= 0) {
            EXPECT_EQ(translation(id), DEFAULT_MESSAGES[id]) << "message " << id;
        }
    }
}

// The French web search: the same search on the French site, for pages in French.
TEST_F(FrenchTable, TheWebSearchAsksForFrenchPages)
{
    // This looks only for the country-specific search prefix with its %s and for the language
    // parameter. The rest of the query may differ from the English one.
    std::string french = translation(MSG_DEFAULT_WEB_SEARCH_COMMAND);
    EXPECT_NE(french.find("https://www.google.fr/search?q=%s&"), std::string::npos) << french;
    EXPECT_NE(french.find("hl=fr"), std::string::npos) << french;
}

TEST_F(FrenchTable, TextsAreTranslated)
{
    // kept turns the untranslated ids into a set for lookup by count().
    std::set<int> kept(std::begin(UNTRANSLATED), std::end(UNTRANSLATED));
    int same = 0;
    for (int id = 1; id <= MESSAGE_COUNT; ++id) {
        // This counts the texts outside the kept list that are still identical to English.
        if (m_rowOf[id] >= 0 && !kept.count(id) && translation(id) == DEFAULT_MESSAGES[id])
            ++same;
    }
    // A few texts read the same in both languages ("Description", "&OK",
    // "%d instance(s)" ...); most do not.
    EXPECT_LT(same, 10);
    // The stem stops before any accented letter, so the match does not depend on how accents
    // convert to this code page.
    EXPECT_NE(translation(MSG_AREA_SCHEDULED_TASKS).find("planifi"), std::string::npos);
}

TEST_F(FrenchTable, AccentedLettersComeBackInThisCodePage)
{
    // "Probleme systeme" with grave accents, converted the way the table converts UTF-16.
    char expected[64];
    // twcstombs writes the multibyte form into the 64-byte buffer. Message 3, "System problem",
    // must decode to exactly these bytes, which shows the table converts UTF-16 the same way.
    twcstombs(expected, (int)sizeof expected, L"Probl\u00e8me syst\u00e8me");
    EXPECT_EQ(translation(3), expected);
}

TEST_F(FrenchTable, LineBreaksAreCharacterReferences)
{
    // Message 13 holds a line feed, 70 CR LF pairs, 131 two line feeds.
    const char* raw = m_table.getRow(m_rowOf[13]);
    ASSERT_NE(raw, nullptr);
    // The stored row must hold "&#10;" and no real LF, because a real LF would end the row.
    EXPECT_NE(strstr(raw, "&#10;"), nullptr) << raw;
    EXPECT_EQ(strchr(raw, '\n'), nullptr) << raw;
    // The decoded cells must carry a real LF again, in the translation and also in the English
    // reference.
    EXPECT_NE(translation(13).find('\n'), std::string::npos);
    EXPECT_NE(reference(13).find("snapshot?\n(choose"), std::string::npos);

    raw = m_table.getRow(m_rowOf[70]);
    ASSERT_NE(raw, nullptr);
    // The CR LF pair is stored as two references, and message 70 starts with CR LF, so its
    // translation must start with them too.
    EXPECT_NE(strstr(raw, "&#13;&#10;"), nullptr) << raw;
    EXPECT_EQ(translation(70).substr(0, 2), "\r\n");
    // The two line feeds in message 131 must come back next to each other after decoding.
    EXPECT_NE(translation(131).find("\n\n"), std::string::npos);
}

TEST_F(FrenchTable, AmpersandsAreReferences)
{
    // In the stored row the '&' separators of the search query are written as "&amp;".
    const char* raw = m_table.getRow(m_rowOf[MSG_DEFAULT_WEB_SEARCH_COMMAND]);
    ASSERT_NE(raw, nullptr);
    EXPECT_NE(strstr(raw, "&amp;hl=en"), nullptr) << raw;
    // Decoding "&amp;" must give a single '&' that stays in the text as the menu accelerator
    // marker, so 'p' becomes the access key of the French Remove button.
    EXPECT_EQ(translation(139), "Su&pprimer") << "the accelerator of Remove";
}

} // namespace
