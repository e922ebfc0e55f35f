// Tests of the library's own resources under the resource counters: strings,
// split lists, ini trees through the cache and the profile store, registry
// profiles, a table, a font and the localized messages are counted while they
// live, and a realistic workload between VORN_Init and VORN_Term leaves no
// count behind, at level 1 and at level 2 (which checks every pointer).
//
// The program's AppData is a temporary folder of its own (set before any
// folder is computed), so vorn.ini, the logs, the data folder and the
// localization search folder of these tests are their own. Registry values go
// under HKCU\Software\OrvaneTest\tcount_<pid>, removed afterwards.
#include "t_assert.h"
#include "t_central.h"
#include "t_count.h"
#include "t_file.h"
#include "t_inicache.h"
#include "t_string.h"
#include "t_util.h"
#include "tmsg.h"
#include "tprofile.h"
#include "ttable.h"

#include "app_data.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

const std::string g_appData = useOwnAppData("orvane_tcount");

std::string makerFolder()
{
    return g_appData + "\\Pellmark";
}

std::string dataFolder()
{
    return makerFolder() + "\\Orvane";
}

std::string logFolder()
{
    return g_appData + "\\logs";
}

// Where the localization file lies. TMSG_setSearchFolder keeps the pointer:
// a text that lives as long as the program.
const std::string g_localizeFolder = g_appData + "\\program";

const std::string g_registryParent = "Software\\OrvaneTest";
const std::string g_registryKey = g_registryParent + "\\tcount_" + std::to_string(GetCurrentProcessId());

// Deletes a registry key with everything below it.
void deleteRegistryTree(HKEY parent, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
        char name[256];
        DWORD size = sizeof name;
        while (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            deleteRegistryTree(key, name);
            size = sizeof name;
        }
        RegCloseKey(key);
    }
    RegDeleteKeyA(parent, path.c_str());
}

// Removes this program's registry key, and the parent when nobody else uses
// it (a key with subkeys is not deleted).
struct RemoveRegistryKey {
    ~RemoveRegistryKey()
    {
        deleteRegistryTree(HKEY_CURRENT_USER, g_registryKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, g_registryParent.c_str());
    }
} g_removeRegistryKey;

// The number of texts the tests hand in to the catalogue.
const int COUNT = 152;

// The catalogue's default texts: "message N".
struct Catalogue {
    Catalogue()
    {
        texts[0] = nullptr;
        for (int id = 1; id <= COUNT; ++id) {
            storage[id] = "message " + std::to_string(id);
            texts[id] = storage[id].c_str();
        }
    }
    std::string storage[COUNT + 1];
    const char* texts[COUNT + 1];
};

Catalogue g_catalogue;

// Writes vorn.ini (unattended, logs in the test's folder, the counting
// level) and brings the library up, with a localization file beside the
// "program" so that start-up replaces messages; the destructor takes it
// down. The hook of the test main is taken off meanwhile, so that
// failures and leak reports take the unattended path into the debug log.
class Library {
public:
    explicit Library(int countLevel)
    {
        CreateDirectoryA(logFolder().c_str(), nullptr);
        CreateDirectoryA(g_localizeFolder.c_str(), nullptr);
        DeleteFileA((logFolder() + "\\Orvane.debug.log").c_str());
        DeleteFileA((logFolder() + "\\Orvane.log").c_str());
        writeVornIni(g_appData, "LogDir=\"" + logFolder() +
                                    "\"\r\nUnattendedTest=1\r\n[Orvane]\r\nTCountLevel=" +
                                    std::to_string(countLevel) + "\r\n");
        writeFile(g_localizeFolder + "\\Orvane_xx.loc", "#messages\t\t\r\n"
                                                        "1\tpremier\tmessage 1\r\n"
                                                        "2\tdeuxieme\tmessage 2\r\n"
                                                        "3\t\tmessage 3\r\n"
                                                        "#end\t\t\r\n");
        TMSG_setDefaults(g_catalogue.texts, COUNT);
        TMSG_setSearchFolder(g_localizeFolder.c_str());
        m_hook = tAssert::setHook(nullptr);
        m_traceHook = tAssert::setTraceHook(nullptr);
        VORN_Init("tester", "Orvane", "orvane.exe", "1.501*");
    }
    ~Library()
    {
        VORN_Term();
        tAssert::setHook(m_hook);
        tAssert::setTraceHook(m_traceHook);
        TMSG_setSearchFolder(nullptr);
    }

    static std::string debugLog() { return readFile(logFolder() + "\\Orvane.debug.log"); }

private:
    tAssertHook m_hook;
    tTraceHook m_traceHook;
};

// Nothing went wrong while the library ran: no assertion (an "Excessive free"
// among them), no leak report and no report of an excessive free. Each of
// them is a BUG line of the debug log in unattended mode.
void expectCleanLog(const std::string& log)
{
    EXPECT_EQ(log.find("BUG   | "), std::string::npos) << log;
    EXPECT_EQ(log.find("Excessive free"), std::string::npos) << log;
    EXPECT_EQ(log.find("non freed"), std::string::npos) << log;
    EXPECT_EQ(log.find("excessive free on"), std::string::npos) << log;
}

// The library's types whose counts these tests follow.
const char* const TYPES[] = {TC_XCHAR_ARRAY, TC_XSTR_ARRAY, TC_BYTE_ARRAY, TC_GDIOBJECT,
                             TC_TINITREE,    TC_TINIKEY,    TC_TINIENTRY};

// The counts of the library's types when the object was made, to tell what
// was added since.
class Counts {
public:
    Counts()
    {
        for (const char* type : TYPES)
            m_start.push_back(TCOUNT::typeCount(type));
    }
    int added(const char* typeName) const
    {
        for (size_t i = 0; i < m_start.size(); ++i)
            if (TYPES[i] == typeName)
                return TCOUNT::typeCount(typeName) - m_start[i];
        ADD_FAILURE() << "not a followed type: " << typeName;
        return 0;
    }
    // "name +n" for each type whose count changed, or "" when none did.
    std::string changes() const
    {
        std::string text;
        for (size_t i = 0; i < m_start.size(); ++i) {
            int difference = TCOUNT::typeCount(TYPES[i]) - m_start[i];
            if (difference != 0)
                text +=
                    std::string(TYPES[i]) + (difference > 0 ? " +" : " ") + std::to_string(difference) + " ";
        }
        return text;
    }

private:
    std::vector<int> m_start;
};

// ---- The workload, in parts; each part checks the counts of what it makes
// while it lives and that they are back when it is gone.

void strings()
{
    Counts counts;
    {
        tstr text;
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 0); // the shared empty string
        text.assign("start");
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 1);
        for (int i = 0; i < 200; ++i)
            text.appendFormat(" %d", i); // grows many times: one block at a time
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 1);
        tstr copy(text);
        tstr assigned;
        assigned = copy;
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 3);
        copy.assign(copy.c_str() + 10); // from its own block
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 3);

        tstrBuf<16> small("short");
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 3); // on its own buffer
        small.append(" and now too long for the buffer");
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 4);
        tstr encoded;
        tstrHtmlEncode(encoded, "a<b>&c");
        tjoinPath("C:\\folder", "name.txt", small);
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 5);
        tstr wide;
        wide.assign(L"wide text");
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 6);
    }
    EXPECT_EQ(counts.changes(), "");

    char* copy = tstrdup("copy");
    char* room = tstralloc(100);
    char* joined = tstrconcat(3, "a", nullptr, "b");
    char* nothing = tstrconcat(2, "", nullptr);
    wchar_t* wide = tmbstowcsdup("wide");
    EXPECT_EQ(nothing, nullptr);
    EXPECT_EQ(counts.added(TC_XCHAR_ARRAY), 4);
    char* held = nullptr;
    tstrset(held, "one");
    tstrset(held, "two");
    EXPECT_EQ(counts.added(TC_XCHAR_ARRAY), 5);
    tstrset(held, nullptr);
    tstrfree(copy);
    tstrfree(room);
    tstrfree(joined);
    tstrfree(nullptr);
    twcsfree(wide);
    EXPECT_EQ(counts.changes(), "");

    {
        xstr_array list;
        ASSERT_TRUE(list.split("alpha,beta,,gamma", ","));
        EXPECT_EQ(list.count(), 4);
        EXPECT_EQ(counts.added(TC_XSTR_ARRAY), 1);
        EXPECT_EQ(counts.added(TC_XCHAR_ARRAY), 1);
        ASSERT_TRUE(list.split("one;two", ";")); // the first list goes
        EXPECT_EQ(counts.added(TC_XSTR_ARRAY), 1);
        EXPECT_EQ(counts.added(TC_XCHAR_ARRAY), 1);
        ASSERT_TRUE(list.split("", ",")); // no pieces: no text copy
        EXPECT_EQ(counts.added(TC_XSTR_ARRAY), 1);
        EXPECT_EQ(counts.added(TC_XCHAR_ARRAY), 0);
        xstr_array other;
        other.split("x y z", " ");
        list.clear();
        EXPECT_EQ(counts.added(TC_XSTR_ARRAY), 1);
    }
    EXPECT_EQ(counts.changes(), "");
}

const char WORKLOAD_INI[] = "; settings of the workload\r\n"
                            "[settings]\r\n"
                            "name=\"first\"\r\n"
                            "size=12\r\n"
                            "[settings\\colors]\r\n"
                            "list=hex:01,02,03\r\n";

void iniFiles()
{
    Counts counts;
    std::string path = dataFolder() + "\\workload.ini";
    CreateDirectoryA(dataFolder().c_str(), nullptr);
    writeFile(path, WORKLOAD_INI);
    {
        tProfile settings(PF_INI, "settings", "workload.ini");
        ASSERT_TRUE(settings.isOpen());
        // The tree, its root and two keys, four entries (the comment is a
        // kept line); its path, the file text and the two key names (entries
        // read from the file point into the text).
        EXPECT_EQ(counts.added(TC_TINITREE), 1);
        EXPECT_EQ(counts.added(TC_TINIKEY), 3);
        EXPECT_EQ(counts.added(TC_TINIENTRY), 4);
        EXPECT_EQ(counts.added(TC_XCHAR_ARRAY), 4);

        tProfile colors(settings, "colors"); // the same tree
        EXPECT_EQ(counts.added(TC_TINITREE), 1);
        tIniTree* tree = tIniCache::getTree(path.c_str(), false);
        EXPECT_EQ(tIniCache::references(tree), 3);
        tIniCache::releaseTree(tree);

        // Values read from the file point into its text; those set are copies.
        EXPECT_TRUE(settings.setString("name", "second"));
        EXPECT_EQ(counts.added(TC_XCHAR_ARRAY), 5);
        EXPECT_TRUE(settings.setString("added", "value")); // name and value
        EXPECT_EQ(counts.added(TC_TINIENTRY), 5);
        EXPECT_EQ(counts.added(TC_XCHAR_ARRAY), 7);
        EXPECT_TRUE(settings.setInt("size", 13));
        EXPECT_TRUE(settings.setInt64("big", 1LL << 40));
        EXPECT_TRUE(settings.setReal("ratio", 0.25));
        EXPECT_TRUE(settings.deleteValue("added"));
        EXPECT_EQ(counts.added(TC_TINIENTRY), 6);
        EXPECT_EQ(counts.added(TC_XCHAR_ARRAY), 7); // "big" and "ratio" took the names

        tstr text;
        EXPECT_TRUE(settings.getString("name", text, ""));
        EXPECT_STREQ(text, "second");
        unsigned char* bytes = nullptr;
        int length = 0;
        EXPECT_TRUE(colors.getBinary("list", &bytes, &length));
        EXPECT_EQ(length, 3);
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 2); // the text and the array
        delete[] VORN_UNCOUNT(TC_BYTE_ARRAY, bytes);
        EXPECT_TRUE(colors.setBinary("list", "\x04\x05", 2));

        // Keys made, enumerated, copied, compared and deleted.
        {
            tProfile deep(colors, "deep\\deeper");
            EXPECT_TRUE(deep.setString("leaf", "green"));
            EXPECT_EQ(counts.added(TC_TINIKEY), 5);
        }
        tstr name;
        int subkeys = 0, values = 0;
        for (int i = 0; settings.enumSubkey(i, name); ++i)
            ++subkeys;
        for (int i = 0; settings.enumValue(i, name); ++i)
            ++values;
        EXPECT_EQ(subkeys, 1);
        EXPECT_EQ(values, 4);
        {
            tProfile copy(PF_INI, "copy", "workload.ini");
            EXPECT_TRUE(copy.copyKey(colors));
            EXPECT_TRUE(copy.compareValue(colors, "list"));
            tProfile other(PF_INI, "other", "second.ini"); // a second tree
            EXPECT_EQ(counts.added(TC_TINITREE), 2);
            EXPECT_TRUE(other.copyKey(copy));
            EXPECT_TRUE(other.deleteKey("deep", true));
        }
        EXPECT_EQ(counts.added(TC_TINITREE), 1); // the second file is written and let go
        EXPECT_TRUE(colors.deleteSubkey("deep"));
        EXPECT_EQ(counts.added(TC_TINIKEY), 3 + 3); // "copy" and its two keys

        // One-shot accessors on a third file.
        EXPECT_TRUE(tIniCache::setInt((dataFolder() + "\\oneshot.ini").c_str(), "a\\b", "n", 7));
        int value = 0;
        EXPECT_TRUE(tIniCache::getInt((dataFolder() + "\\oneshot.ini").c_str(), "a\\b", "n", &value, 0));
        EXPECT_EQ(value, 7);
        EXPECT_EQ(counts.added(TC_TINITREE), 1);
    }
    // Written back when the last profile let go of the tree.
    EXPECT_EQ(counts.changes(), "");
    std::string written = readFile(path);
    EXPECT_NE(written.find("name=\"second\""), std::string::npos) << written;
    EXPECT_NE(written.find("[copy\\deep\\deeper]"), std::string::npos) << written;
    EXPECT_EQ(written.find("added="), std::string::npos) << written;
    EXPECT_NE(readFile(dataFolder() + "\\second.ini").find("[other]"), std::string::npos);

    // Loaded again and emptied: the root stays, and the path and file text.
    {
        tProfile settings(PF_INI, nullptr, "workload.ini");
        EXPECT_TRUE(settings.clear());
        EXPECT_EQ(counts.added(TC_TINIKEY), 1);
        EXPECT_EQ(counts.added(TC_TINIENTRY), 0);
        EXPECT_EQ(counts.added(TC_XCHAR_ARRAY), 2);
        EXPECT_TRUE(settings.setString("only", "entry"));
    }
    EXPECT_EQ(counts.changes(), "");
}

void registryProfiles()
{
    Counts counts;
    deleteRegistryTree(HKEY_CURRENT_USER, g_registryKey);
    {
        tProfile registry(HKEY_CURRENT_USER, g_registryKey.c_str(), 0);
        ASSERT_TRUE(registry.isOpen());
        std::string longText(3000, 'x'); // longer than a value read on the stack
        std::vector<unsigned char> blob(2000);
        for (size_t i = 0; i < blob.size(); ++i)
            blob[i] = (unsigned char)i;
        EXPECT_TRUE(registry.setString("text", longText.c_str()));
        EXPECT_TRUE(registry.setString("short", "abc"));
        EXPECT_TRUE(registry.setBinary("blob", blob.data(), (int)blob.size()));
        EXPECT_TRUE(registry.setInt("int", 5));
        EXPECT_TRUE(registry.setInt64("int64", 1LL << 50));
        EXPECT_TRUE(registry.setReal("real", 2.5));
        {
            tProfile child(registry, "child\\grandchild");
            EXPECT_TRUE(child.setInt("n", 1));
            tProfile sibling(registry, "sibling");
            EXPECT_TRUE(sibling.setString("s", "t"));
        }

        tstr text;
        EXPECT_TRUE(registry.getString("text", text, ""));
        EXPECT_EQ(text.length(), 3000);
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 1); // the string; the read buffer is gone
        unsigned char* bytes = nullptr;
        int length = 0;
        EXPECT_TRUE(registry.getBinary("blob", &bytes, &length));
        EXPECT_EQ(length, 2000);
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 2);
        delete[] VORN_UNCOUNT(TC_BYTE_ARRAY, bytes);
        EXPECT_EQ(counts.added(TC_BYTE_ARRAY), 1);

        tstr name;
        int subkeys = 0, values = 0;
        for (int i = 0; registry.enumSubkey(i, name); ++i)
            ++subkeys;
        for (int i = 0; registry.enumValue(i, name); ++i)
            ++values;
        EXPECT_EQ(subkeys, 2);
        EXPECT_EQ(values, 6);

        // Across the backends: the registry key into an ini file and back.
        {
            tProfile snapshot(PF_INI, "snapshot", "workload.ini");
            EXPECT_TRUE(snapshot.copyKey(registry));
            EXPECT_TRUE(snapshot.compareValue(registry, "blob"));
            EXPECT_TRUE(snapshot.compareValue(registry, "text"));
            tProfile back(registry, "back");
            EXPECT_TRUE(back.copyKey(snapshot));
            EXPECT_TRUE(back.compareValue(registry, "blob"));
            tProfile same(registry, nullptr);
            EXPECT_TRUE(registry.compareValue(same, "blob"));
            EXPECT_TRUE(registry.copyValue(same, "blob", "blob2"));
        }
        EXPECT_TRUE(registry.deleteKey("child", true));
        EXPECT_TRUE(registry.clear());
        EXPECT_TRUE(registry.isEmpty());
    }
    EXPECT_EQ(counts.changes(), "");
    deleteRegistryTree(HKEY_CURRENT_USER, g_registryKey);
    RegDeleteKeyA(HKEY_CURRENT_USER, g_registryParent.c_str());
}

void tables()
{
    Counts counts;
    std::string path = dataFolder() + "\\table.txt";
    {
        tTable table(path.c_str(), TM_CREATE);
        EXPECT_EQ(table.appendRow("key\tvalue"), 0);
        EXPECT_EQ(table.appendRow("one\t1"), 1);
        EXPECT_TRUE(table.setCell(2, 1, "tab\tand&amp"));
        EXPECT_GT(counts.added(TC_XCHAR_ARRAY), 0);
    }
    EXPECT_EQ(counts.changes(), "");
    {
        tTable table(path.c_str(), TM_READ);
        EXPECT_EQ(table.getRowCount(), 2);
        tstr cell;
        EXPECT_TRUE(table.getCell(2, 1, cell));
        EXPECT_STREQ(cell, "tab\tand&amp");
        // The path, the specials and the file text.
        EXPECT_EQ(counts.added(TC_XCHAR_ARRAY), 3);
    }
    EXPECT_EQ(counts.changes(), "");
    {
        tTable table(path.c_str(), TM_UPDATE);
        EXPECT_TRUE(table.setCell(1, 0, "a longer value than before"));
        EXPECT_TRUE(table.setCell(0, 0, "k")); // shorter: changed in place
        EXPECT_TRUE(table.deleteRow(1));
        EXPECT_EQ(table.appendRow("two\t2"), 1);
        EXPECT_EQ(counts.added(TC_XCHAR_ARRAY), 5);
    }
    EXPECT_EQ(counts.changes(), "");
    EXPECT_EQ(readFile(path), "k\ta longer value than before\r\ntwo\t2\r\n");
}

void fonts()
{
    Counts counts;
    {
        tFont font;
        EXPECT_EQ(counts.added(TC_GDIOBJECT), 0);
        ASSERT_NE(font.create(), nullptr);
        EXPECT_EQ(counts.added(TC_GDIOBJECT), 1);
        ASSERT_NE(font.create("Arial", -20, -1, 1), nullptr); // the first one goes
        EXPECT_EQ(counts.added(TC_GDIOBJECT), 1);
        tFont other;
        other.create(nullptr, -10);
        EXPECT_EQ(counts.added(TC_GDIOBJECT), 2);
    }
    EXPECT_EQ(counts.changes(), "");
}

void runWorkload(int level)
{
    {
        Library library(level);
        ASSERT_EQ(TCOUNT::activeLevel(), level);
        // Start-up replaced two messages from the localization file.
        EXPECT_STREQ(TMSG_text(1), "premier");
        EXPECT_STREQ(TMSG_text(3), "message 3");
        strings();
        iniFiles();
        registryProfiles();
        tables();
        fonts();
        // The settings file is held by the library until the end.
        EXPECT_EQ(TCOUNT::typeCount(TC_TINITREE), 1);
    }
    expectCleanLog(Library::debugLog());
}

} // namespace

TEST(TCountLibrary, WorkloadLeavesNothingAtLevelOne)
{
    runWorkload(1);
}

TEST(TCountLibrary, WorkloadLeavesNothingAtLevelTwo)
{
    runWorkload(2);
}

// The library's own start-up and shut-down are consistent by themselves:
// what they make before counting starts (the settings file's path and tree)
// is not freed while counting, and what they make while counting is gone
// before the report. Level 1 comes twice, for a second start-up in the same
// process.
TEST(TCountLibrary, StartAndEndAloneReportNothing)
{
    for (int level : {1, 2, 1}) {
        {
            Library library(level);
        }
        expectCleanLog(Library::debugLog());
    }
}

// Made before VORN_Init and freed after VORN_Term: neither end is counted,
// so nothing is reported.
TEST(TCountLibrary, ObjectsAroundTheCountedSpanAreNotSeen)
{
    tstr before;
    before.assign("made before counting starts");
    char* text = tstrdup("also made before");
    {
        Library library(2);
        EXPECT_STREQ(before, "made before counting starts");
        EXPECT_STREQ(text, "also made before");
    }
    expectCleanLog(Library::debugLog());
    tstrfree(text);
}

// Made before counting starts and freed while it counts: an excessive free.
// This is why the library keeps what its start-up makes before stage 2 out
// of the counters (StartAndEndAloneReportNothing shows that it does).
TEST(TCountLibrary, MadeBeforeAndFreedWhileCountingIsAnExcessiveFree)
{
    char* text = tstrdup("made before counting starts");
    {
        Library library(1);
        tstrfree(text);
    }
    std::string log = Library::debugLog();
    EXPECT_NE(log.find("\n1 excessive free on resource xchar_array\n"), std::string::npos) << log;
}

// A leak of the library's types is reported with its type name, and at
// level 2 with the source line of its creation.
TEST(TCountLibrary, LeakIsReported)
{
    for (int level : {1, 2}) {
        char* leaked = nullptr;
        {
            Library library(level);
            leaked = tstrdup("leaked");
        }
        std::string log = Library::debugLog();
        EXPECT_NE(log.find("\n1 non freed resource xchar_array\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("t_string.cpp, line ") != std::string::npos, level == 2) << log;
        tstrfree(leaked); // after VORN_Term: not counted
    }
}

// At level 2 every pointer has its record: many of them alive at once, freed
// in another order than they were made, leave exactly the leaked ones, each
// reported with the line that made it.
TEST(TCountLibrary, ManyPointersAtLevelTwoKeepTheirOwnRecords)
{
    const int made = 30000;
    std::vector<char*> texts;
    {
        Library library(2);
        texts.reserve(made);
        const int held = TCOUNT::typeCount(TC_XCHAR_ARRAY); // the library's own
        for (int i = 0; i < made; ++i)
            texts.push_back(tstrdup("counted"));
        EXPECT_EQ(TCOUNT::typeCount(TC_XCHAR_ARRAY), held + made);
        // The even ones from the end, then the odd ones from the start; the
        // last three stay.
        for (int i = made - 4; i >= 0; i -= 2)
            tstrfree(texts[i]);
        for (int i = 1; i < made - 3; i += 2)
            tstrfree(texts[i]);
        EXPECT_EQ(TCOUNT::typeCount(TC_XCHAR_ARRAY), held + 3);
    }
    std::string log = Library::debugLog();
    EXPECT_NE(log.find("\n3 non freed resources xchar_array\n"), std::string::npos) << log;
    size_t lines = 0;
    for (size_t at = log.find("t_string.cpp, line "); at != std::string::npos;
         at = log.find("t_string.cpp, line ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << "one record for each pointer left: " << log;
    EXPECT_NE(log.find("- 1 resource in "), std::string::npos) << log;
    for (int i = made - 3; i < made; ++i)
        tstrfree(texts[i]); // after VORN_Term: not counted
}
