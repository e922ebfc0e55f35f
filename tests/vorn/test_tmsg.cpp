// Tests of the message catalogue's localization: finding the file, loading,
// recording and reloading messages, and the character-type locale.
#include "tmsg.h"

#include "t_assert.h"
#include "t_central.h"
#include "t_string.h"

#include "app_data.h"
#include "assert_capture.h"
#include "dialog_answerer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <locale.h>
#include <string>
#include <vector>

namespace {

// Registry key where the library keeps the user's localizeFile choice; the helpers below write and
// read it directly.
const char* const PROGRAM_KEY = "software\\Pellmark\\Orvane";

// This program's own AppData, with a vorn.ini that sends reports to the
// debug log instead of boxes.
const std::string g_appData = useOwnAppData("orvane_tmsg");
// The comma expression runs the write during static initialization, before any test. g_appData is
// declared above it in the same file, so it is already set when this runs.
const bool g_vornIni = (writeVornIni(g_appData, unattendedVornIni(g_appData)), true);

// The unattended vorn.ini sends reports to this log instead of to message boxes.
std::string debugLog()
{
    return readFile(g_appData + "\\Orvane.debug.log");
}

// The number of texts the tests hand in, as many as the program has; the
// catalogue takes any number from its defaults.
const int COUNT = 152;

// A catalogue of test texts: "message N", with a few real ones.
struct Catalogue {
    // There are count + 1 slots because ids start at 1, and slot 0 stays null. storage is sized
    // once and never grows, so the c_str pointers in texts stay valid.
    explicit Catalogue(int count) : storage(count + 1), texts(count + 1)
    {
        texts[0] = nullptr;
        for (int id = 1; id <= count; ++id) {
            storage[id] = "message " + std::to_string(id);
            texts[id] = storage[id].c_str();
        }
        texts[12] = "Custom keys in registry";
        texts[13] = "first line\nsecond line";
        // Only a catalogue of at least 66 entries has these ids, so the small catalogue of 20 at
        // 591 stays in bounds.
        if (count >= 66) {
            texts[50] = nullptr; // an id without text
            texts[66] = "%web search";
        }
    }
    // The number of ids, not counting the unused slot 0.
    int count() const { return (int)texts.size() - 1; }
    std::vector<std::string> storage;
    std::vector<const char*> texts;
};

// Tests that change entries of this shared catalogue put them back (526, 606).
Catalogue g_catalogue(COUNT);

// A null value deletes the stored choice, so a test starts with none. If the key cannot be
// created, nothing happens.
void setLocalizeFile(const char* value)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, PROGRAM_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
        return;
    if (value)
        RegSetValueExA(key, "localizeFile", 0, REG_SZ, (const BYTE*)value, (DWORD)strlen(value) + 1);
    else
        RegDeleteValueA(key, "localizeFile");
    RegCloseKey(key);
}

// The buffer starts empty, so a missing key or value reads as "".
std::string readLocalizeFile()
{
    char value[MAX_PATH] = "";
    DWORD size = sizeof value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, PROGRAM_KEY, 0, KEY_READ, &key) == 0) {
        RegQueryValueExA(key, "localizeFile", nullptr, nullptr, (BYTE*)value, &size);
        RegCloseKey(key);
    }
    return value;
}

// A row of a localization file: cells joined by TAB.
std::string row(const std::string& key, const std::string& text, const std::string& reference = "")
{
    // Key, translation and reference text, each separated by TAB and ended by CRLF. For example,
    // row("12", "Cles", "Custom") gives "12\tCles\tCustom\r\n".
    return key + "\t" + text + "\t" + reference + "\r\n";
}

// Brings the library up (which runs TMSG_init) over a search folder of its
// own, with the given setting; takes it down at the end.
class Localization {
public:
    // Defaults, search folder and registry choice are all set before init(), because VORN_Init
    // runs TMSG_init, which reads them.
    explicit Localization(const char* localizeFile = nullptr, const Catalogue& catalogue = g_catalogue)
        : m_folder("orvane_tmsg")
    {
        TMSG_setDefaults(catalogue.texts.data(), catalogue.count());
        TMSG_setSearchFolder(m_folder.c_str());
        setLocalizeFile(localizeFile);
    }
    ~Localization()
    {
        // The library is taken down before its debug log is checked, so any report of an
        // unreleased resource is already in the log. The settings are then reset so the next test
        // starts without them.
        VORN_Term();
        // The library's own objects are all released by then.
        std::string log = debugLog();
        EXPECT_EQ(log.find("resource"), std::string::npos) << log;
        DeleteFileA((g_appData + "\\Orvane.debug.log").c_str());
        TMSG_setSearchFolder(nullptr);
        TMSG_setChooserTitle(0);
        setLocalizeFile(nullptr);
    }
    std::string file(const char* name) const { return m_folder.file(name); }
    // Kept apart from construction so a test can write .loc files into the folder before the
    // catalogue loads.
    void init() { VORN_Init("tester", "Orvane", "orvane.exe", "1.501*"); }

private:
    TempFolder m_folder;
};

// Turns each byte into itself followed by a zero byte, behind the UTF-16LE byte-order mark. For
// example, "ab" gives FF FE 61 00 62 00.
std::string utf16(const std::string& ansi)
{
    std::string bytes = "\xFF\xFE";
    for (unsigned char c : ansi) {
        bytes += (char)c;
        bytes += '\0';
    }
    return bytes;
}

}  // namespace

TEST(Messages, DefaultsWithoutAFile)
{
    // No .loc file is in the search folder. Id 50 has no default, and ids 0 and 153 fall outside 1
    // to 152, so all three read as "".
    Localization localization;
    localization.init();
    EXPECT_STREQ(TMSG_text(1), "message 1");
    EXPECT_STREQ(TMSG_text(12), "Custom keys in registry");
    EXPECT_STREQ(TMSG_text(50), "");
    EXPECT_STREQ(TMSG_text(0), "");
    EXPECT_STREQ(TMSG_text(153), "");
    EXPECT_STREQ(TMSG_getLocalizeFile(), "");
}

TEST(Messages, TheOneFileBesideTheProgramIsLoaded)
{
    Localization localization;
    std::string path = localization.file("Orvane_xx.loc");
    // Row by row: a comment, the section start, an empty translation that keeps the default, ids 0
    // and 153 that are out of range, a key that is not a number, entity-coded texts, the section
    // end, and a row after it that is ignored.
    writeFile(path, "; a comment row\r\n" + row("#messages", "") + row("12", "Cles du registre", "Custom keys in registry") +
                        row("1", "", "message 1") + row("0", "zero") + row("153", "too far") + row("x", "no id") +
                        row("13", "une&#10;deux") + row("14", "&amp; et &lt;") + row("#end", "") +
                        row("15", "after the end"));
    localization.init();
    EXPECT_EQ(std::string(TMSG_getLocalizeFile()), path);
    EXPECT_STREQ(TMSG_text(12), "Cles du registre");
    EXPECT_STREQ(TMSG_text(1), "message 1");  // untranslated: the default at start-up
    EXPECT_STREQ(TMSG_text(13), "une\ndeux");
    EXPECT_STREQ(TMSG_text(14), "& et <");
    EXPECT_STREQ(TMSG_text(15), "message 15");
    // A single file found beside the program is used without its name being stored in the
    // registry.
    EXPECT_EQ(readLocalizeFile(), "");  // for this run only
}

TEST(Messages, TranslationsMustAskForTheSameArguments)
{
    // Changed before the Localization, so TMSG_setDefaults hands in the text with conversions; id
    // 22 is changed after the file is written but still before init.
    g_catalogue.texts[20] = "value %s and %d%%";
    Localization localization;
    writeFile(localization.file("Orvane_xx.loc"),
              row("#messages", "") + row("20", "%d then %s") + row("21", "%s%s%n") + row("22", "no argument") +
                  row("23", "100%% sure") + row("#end", ""));
    g_catalogue.texts[22] = "one %s";
    localization.init();
    // A translation must ask for the same conversions in the same order as the default, otherwise
    // the default is kept.
    EXPECT_STREQ(TMSG_text(20), "value %s and %d%%");  // reordered: refused
    EXPECT_STREQ(TMSG_text(21), "message 21");         // conversions where the program has none
    EXPECT_STREQ(TMSG_text(22), "one %s");             // one missing
    EXPECT_STREQ(TMSG_text(23), "100%% sure");         // "%%" is no conversion
    // Put back so later tests see the plain defaults; the EXPECTs above do not return, so this
    // runs even when one of them fails.
    g_catalogue.texts[20] = g_catalogue.storage[20].c_str();
    g_catalogue.texts[22] = g_catalogue.storage[22].c_str();
}

TEST(Messages, Utf16FileAndStoredChoice)
{
    Localization localization;
    std::string path = localization.file("elsewhere.loc");
    // The stored choice names a file that does not follow the search-folder naming, and its
    // byte-order mark makes it read as UTF-16.
    writeFile(path, utf16(row("#messages", "") + row("2", "deux") + row("#end", "")));
    setLocalizeFile(path.c_str());
    localization.init();
    EXPECT_STREQ(TMSG_text(2), "deux");
}

TEST(Messages, LongKeyEndsTheWalk)
{
    Localization localization;
    // The eleven-digit key ends the walk, so rows after it, such as 4, are ignored, while 3 before
    // it is used.
    writeFile(localization.file("Orvane_xx.loc"),
              row("#messages", "") + row("3", "trois") + row("12345678901", "stop") + row("4", "quatre") + row("#end", ""));
    localization.init();
    EXPECT_STREQ(TMSG_text(3), "trois");
    EXPECT_STREQ(TMSG_text(4), "message 4");
}

TEST(Messages, SectionWithoutEndIsASyntaxError)
{
    Localization localization;
    std::string path = localization.file("Orvane_xx.loc");
    writeFile(path, row("#messages", "") + row("5", "cinq"));
    // Answers the one expected message box with OK. finish() ends the answering before the counts
    // are checked.
    DialogAnswerer answerer({IDOK});
    localization.init();
    answerer.finish();
    ASSERT_EQ(answerer.answered(), 1);
    // The file lacks #end, so it is reported as a syntax error and none of its rows are applied.
    EXPECT_EQ(answerer.texts()[0], "Syntax error in localize file \"" + path + "\"");
    EXPECT_STREQ(TMSG_text(5), "message 5");
}

TEST(Messages, TwoFilesAskTheUser)
{
    Localization localization;
    writeFile(localization.file("Orvane_aa.loc"), row("#messages", "") + row("6", "aa") + row("#end", ""));
    writeFile(localization.file("Orvane_bb.loc"), row("#messages", "") + row("6", "bb") + row("#end", ""));
    // With two candidate files the user is asked to choose. Cancel keeps the defaults and no file.
    DialogAnswerer answerer({IDCANCEL});
    localization.init();
    answerer.finish();
    EXPECT_EQ(answerer.answered(), 1);
    EXPECT_STREQ(TMSG_text(6), "message 6");
    EXPECT_STREQ(TMSG_getLocalizeFile(), "");
}

TEST(Messages, TheChooserIsTitledByTheGivenMessage)
{
    Localization localization;
    writeFile(localization.file("Orvane_aa.loc"), row("#messages", "") + row("6", "aa") + row("#end", ""));
    writeFile(localization.file("Orvane_bb.loc"), row("#messages", "") + row("6", "bb") + row("#end", ""));
    // The chooser's caption is the text of message 12. The Localization destructor puts the title
    // back to 0.
    TMSG_setChooserTitle(12);
    DialogAnswerer answerer({IDCANCEL});
    localization.init();
    answerer.finish();
    ASSERT_EQ(answerer.answered(), 1);
    EXPECT_EQ(answerer.captions()[0], "Custom keys in registry");
}

TEST(Messages, TheCatalogueIsSizedByItsDefaults)
{
    // The count comes from the defaults handed in. Ids above it read as "", and translations above
    // it are dropped. Each pass builds and tears down its own Localization.
    for (int count : {20, 300}) {
        Catalogue catalogue(count);
        Localization localization(nullptr, catalogue);
        writeFile(localization.file("Orvane_xx.loc"),
                  row("#messages", "") + row("20", "vingt") + row("21", "vingt et un") +
                      row("300", "trois cents") + row("301", "too far") + row("#end", ""));
        localization.init();
        EXPECT_EQ(TMSG_count(), count);
        EXPECT_STREQ(TMSG_text(20), "vingt");
        EXPECT_STREQ(TMSG_text(21), count >= 21 ? "vingt et un" : "");
        EXPECT_STREQ(TMSG_text(300), count >= 300 ? "trois cents" : "");
        EXPECT_STREQ(TMSG_text(301), "");
        // count − 1 is 19 or 299, which no row translates, so it keeps its default.
        EXPECT_STREQ(TMSG_text(count - 1), ("message " + std::to_string(count - 1)).c_str());
        EXPECT_STREQ(TMSG_text(count + 1), "");
    }
    // Restores the shared catalogue that the loop replaced.
    TMSG_setDefaults(g_catalogue.texts.data(), g_catalogue.count());
}

TEST(Messages, RecordingModeWritesEveryMessage)
{
    // A stored choice of "+" selects recording mode, whose file in the search folder has no
    // language part in its name.
    Localization localization("+");
    std::string recording = localization.file("Orvane_.loc");
    // An earlier recording holds a translation, a stale id and a row beyond the ids.
    writeFile(recording, utf16(row("#messages", "") + row("7", "sept", "old reference") + row("50", "", "gone") +
                               row("160", "", "far") + row("#end", "")));
    // The earlier translation of 7 is kept. Id 50, which has no default text, and id 160, beyond
    // the 152 ids, are dropped, and each reference cell is rewritten from the current default.
    localization.init();
    EXPECT_TRUE(TMSG_isRecording());
    EXPECT_EQ(std::string(TMSG_getLocalizeFile()), recording);
    EXPECT_STREQ(TMSG_text(7), "sept");

    std::string bytes = readFile(recording);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::string text;
    // Takes the low byte of each UTF-16LE unit, which undoes the utf16 helper for the ASCII text
    // written here.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i];
    EXPECT_NE(text.find("7\tsept\tmessage 7\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("12\t\tCustom keys in registry\r\n"), std::string::npos);
    EXPECT_NE(text.find("13\t\tfirst line&#10;second line\r\n"), std::string::npos);
    EXPECT_NE(text.find("66\t\t%web search\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\tgone"), std::string::npos);
    EXPECT_EQ(text.find("\tfar"), std::string::npos);
    // The last id, 152, is the row just before #end.
    EXPECT_NE(text.find("152\t\tmessage 152\r\n#end"), std::string::npos);
}

TEST(Messages, RecordingCreatesTheFile)
{
    Localization localization("+");
    localization.init();
    std::string text = readFile(localization.file("Orvane_.loc"));
    // substr(2) drops the byte-order mark, so the encoded pieces can be found anywhere inside the
    // file.
    EXPECT_NE(text.find(utf16("#messages").substr(2)), std::string::npos);
    EXPECT_NE(text.find(utf16("1\t\tmessage 1\r\n").substr(2)), std::string::npos);
}

TEST(Messages, ReloadFallsBackToTheReferenceTexts)
{
    Localization localization;
    std::string first = localization.file("Orvane_xx.loc");
    // The first file is loaded at start-up; reload then replaces it with the second.
    writeFile(first, row("#messages", "") + row("12", "Cles") + row("8", "huit") + row("#end", ""));
    localization.init();
    EXPECT_STREQ(TMSG_text(12), "Cles");

    std::string second = localization.file("other.loc");
    writeFile(second, row("#messages", "") + row("12", "", "Custom keys in registry") + row("8", "", "") + row("#end", ""));
    // The first step types the second path into the file dialog's name field and confirms. The
    // second step answers yes when the dialog asks before replacing the existing file.
    DialogAnswerer answerer({DialogAnswerer::Step(IDOK, [&](HWND dialog) {
        // The file name field of the common file dialog.
        HWND name = GetDlgItem(dialog, 0x47C);
        if (name == nullptr)
            name = GetDlgItem(dialog, 0x480);
        SetWindowTextA(name, second.c_str());
    }), DialogAnswerer::Step(IDYES)});  // the saving form asks before "replacing" a file that exists
    EXPECT_TRUE(TMSG_reload());
    answerer.finish();
    EXPECT_EQ(std::string(TMSG_getLocalizeFile()), second);
    // Unlike the start-up file, a file chosen by reload is stored in the registry.
    EXPECT_EQ(readLocalizeFile(), second);
    EXPECT_STREQ(TMSG_text(12), "Custom keys in registry");
    EXPECT_STREQ(TMSG_text(8), "huit");  // no reference text: kept
}

TEST(Locale, SystemAndNamedLocales)
{
    Localization localization;
    localization.init();
    // An unknown locale name is refused and leaves the previous setting. "system" is reported by
    // that name, not by the locale it selects.
    EXPECT_TRUE(TMSG_setMbcsLocale("C"));
    char name[101];
    TMSG_getMbcsLocale(name, sizeof name);
    EXPECT_STREQ(name, "C");
    EXPECT_FALSE(TMSG_setMbcsLocale("no such locale"));
    TMSG_getMbcsLocale(name, sizeof name);
    EXPECT_STREQ(name, "C");
    EXPECT_TRUE(TMSG_setMbcsLocale("system"));
    TMSG_getMbcsLocale(name, sizeof name);
    EXPECT_STREQ(name, "system");
    // Puts the C runtime's character type back to "C", so later tests do not inherit the system
    // locale.
    setlocale(LC_CTYPE, "C");
}
