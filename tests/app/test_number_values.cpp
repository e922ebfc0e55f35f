// The registry values that go by their number or record: a GlobalFlag, a
// service's start type, LoadAppInit_DLLs and the Winsock catalog records.
// What the rows mean (which value, how a number reads and is described, how
// a catalog record decodes), and the scanner on values planted under the
// real watched keys of the test prefix: reported once with their
// description, quiet once confirmed, restored with their number and type,
// and nothing new from a snapshot that kept only texts.
#include "scan/chkRegistry.h"
#include "scan/numberValues.h"
#include "scan/serviceStart.h"
#include "scan/winsockCatalog.h"
#include "win32/wwow64.h"

#include "scanner_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

using namespace scantest;

namespace {

const std::string g_appData = makeAppData("orvane_number_values");
// The environment is registered at static initialization, so Google Test runs its set-up before
// the first test of this file and its tear-down after the last; Google Test takes ownership of the
// object.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

typedef ScannerRun<RegistryScanner> RegistryRun;

// Paths relative to HKEY_LOCAL_MACHINE, the root every use below passes with them.
const std::string IMAGE_OPTIONS =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options";
const std::string WINDOWS_KEY = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
const std::string SERVICES = "System\\CurrentControlSet\\Services";
// Both catalogs lie under SERVICES, so their records are kept in the services snapshot, which is
// where the first scanner test reads the record's path back.
const std::string PROTOCOL_CATALOG = SERVICES + "\\WinSock2\\Parameters\\Protocol_Catalog9";
const std::string NAMESPACE_CATALOG = SERVICES + "\\WinSock2\\Parameters\\NameSpace_Catalog5";
// A service's recorded values are read under this key plus its name, as the Start checks do.
const std::string SERVICES_SNAPSHOT = "regSnapshot\\services\\machine-System-CurrentControlSet-Services";

// A PackedCatalogItem: the DLL path in the code page, zero-terminated,
// padded to MAX_PATH, then the provider's WSAPROTOCOL_INFOW (zeros will do).
std::string catalogRecord(const std::string& path)
{
    // resize cuts a path of MAX_PATH characters or more to exactly MAX_PATH, which drops its
    // terminating zero; every path used here is shorter.
    std::string record(path);
    record.resize(MAX_PATH, '\0');
    // The record is MAX_PATH plus 628 bytes, all zero after the path's terminator.
    record.append(628, '\0');
    return record;
}

void setBinary(HKEY root, const std::string& path, const std::string& name, const std::string& data)
{
    HKEY key;
    // On failure ASSERT_EQ returns from this void function, so nothing is written and no key is
    // left open.
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Written with the Win32 call because the shown setters of TestKey take only texts and DWORDs.
    EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_BINARY, (const BYTE*)data.data(), (DWORD)data.size()),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void setDwordValue(HKEY root, const std::string& path, const std::string& name, DWORD value)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // sizeof value is the four bytes of a DWORD, the size REG_DWORD expects.
    EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_DWORD, (const BYTE*)&value, sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The registry value as a number and its type; REG_NONE when missing.
DWORD readDword(HKEY root, const std::string& path, const std::string& name, DWORD* type)
{
    // value stays 0 whenever no DWORD is read, so a missing value returns 0 with REG_NONE.
    DWORD value = 0, size = sizeof value;
    *type = REG_NONE;
    HKEY key;
    // *type was set first, so a missing key returns 0 with REG_NONE as well.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    // A value longer than four bytes does not fit in size, so the query fails and the type reads
    // REG_NONE.
    if (RegQueryValueExA(key, name.c_str(), nullptr, type, (BYTE*)&value, &size) != ERROR_SUCCESS)
        *type = REG_NONE;
    RegCloseKey(key);
    return value;
}

// The snapshot store as the code before numbers left it: texts alone, the
// areas at layout 3, no row of level 4.
void makeSnapshotOfTexts()
{
    // The root of the whole snapshot store; its areas are subkeys of this profile.
    tProfile root(PF_INI, "regSnapshot", nullptr);
    struct Strip {
        static void walk(tProfile& key)
        {
            tstr name;
            // i advances only past a value that is kept, because deleting one shifts the next
            // value down to the same index.
            for (int i = 0; key.enumValue(i, name);) {
                tValueType type = key.getType(name);
                // layout and TotalNbEntries are bookkeeping and survive even when not texts; names
                // are compared without regard to case.
                bool bookkeeping = _stricmp(name, "layout") == 0 || _stricmp(name, "TotalNbEntries") == 0;
                // PackedCatalogItem is deleted even as a text, since the record is kept as the
                // path it names, and any name containing LoadAppInit_DLLs goes too.
                if ((!bookkeeping && type != VT_STRING) || _stricmp(name, "PackedCatalogItem") == 0 ||
                    strstr(name, "LoadAppInit_DLLs") != nullptr) {
                    key.deleteValue(name);
                    continue;
                }
                ++i;
            }
            // Subkeys are walked after the values of their parent, so every level of the store is
            // stripped.
            for (int i = 0; key.enumSubkey(i, name); ++i) {
                tProfile child(key, name);
                walk(child);
            }
        }
    };
    Strip::walk(root);
    // Only areas that exist get layout 3; the upgrade test then expects the next run to leave 4 in
    // the services area.
    for (const char* area : {"startup", "services", "others", "view64\\startup", "view64\\others"})
        if (root.hasSubkey(area)) {
            tProfile profile(root, area);
            profile.setInt("layout", 3);
        }
}

class NumberValuesTest : public testing::Test {
protected:
    // Each test gets unique names, so planted program, service and catalog keys never collide with
    // other tests or real entries; the service starts at Start 3, which the scanner describes as
    // demand.
    NumberValuesTest()
        : m_program(uniqueName("Flag") + ".exe"), m_service(uniqueName("Svc")), m_entry(uniqueName("Ws")),
          m_appInit(HKEY_LOCAL_MACHINE, WINDOWS_KEY, "LoadAppInit_DLLs"),
          m_programKey(HKEY_LOCAL_MACHINE, IMAGE_OPTIONS + "\\" + m_program),
          m_serviceKey(HKEY_LOCAL_MACHINE, SERVICES + "\\" + m_service),
          m_catalog(new TestKey(HKEY_LOCAL_MACHINE, PROTOCOL_CATALOG + "\\Catalog_Entries\\" + m_entry)),
          m_nameSpace(new TestKey(HKEY_LOCAL_MACHINE, NAMESPACE_CATALOG + "\\Catalog_Entries64\\" + m_entry))
    {
        deleteSettings();
        m_serviceKey.setString("ImagePath", "C:\\x\\service.exe", REG_EXPAND_SZ);
        m_serviceKey.setDword("Type", 16);
        m_serviceKey.setDword("Start", 3);
    }
    ~NumberValuesTest() override { deleteSettings(); }

    // The first run only records: no problem is expected, and the list is cleared so the next
    // check starts empty.
    void record()
    {
        RegistryRun run(m_main);
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
        m_main.clearProblems();
    }
    // Problems are cleared before the run so m_problems holds only this run's findings; the run is
    // returned alive so a test can apply actions to them, and tests close a block to end it before
    // the next step.
    std::unique_ptr<RegistryRun> check()
    {
        m_main.clearProblems();
        return std::unique_ptr<RegistryRun>(new RegistryRun(m_main));
    }
    // One line per problem, item then description, appended to failure messages.
    std::string allItems() const
    {
        std::string items;
        for (Problem* problem : m_main.m_problems)
            items += std::string("\n  ") + problem->m_item.c_str() + " / " + problem->m_description.c_str();
        return items;
    }
    // The problems about a value; a key of HKEY_LOCAL_MACHINE\Software is
    // read in each view of 64-bit Windows, the others once.
    std::vector<Problem*> about(const std::string& where, bool software)
    {
        // At least one problem must name the place; a software key on 64-bit Windows may also be
        // reported from its second view, so up to 2, else exactly 1.
        std::vector<Problem*> found = m_main.problemsAbout(where);
        EXPECT_GE(found.size(), 1u) << where << "; problems:" << allItems();
        EXPECT_LE(found.size(), software && WU_is64BitWindows() ? 2u : 1u) << where;
        return found;
    }
    void plantAll()
    {
        // Each planted value differs from what record() saw: GlobalFlag 512 is new, Start goes
        // from 3 to 2, LoadAppInit_DLLs appears as 1, and both catalogs gain an entry.
        m_programKey.setDword("GlobalFlag", 512);
        m_serviceKey.setDword("Start", 2);
        setDwordValue(HKEY_LOCAL_MACHINE, WINDOWS_KEY, "LoadAppInit_DLLs", 1);
        setBinary(HKEY_LOCAL_MACHINE, m_catalog->path(), "PackedCatalogItem",
                  catalogRecord("C:\\x\\lsp.dll"));
        m_nameSpace->setString("LibraryPath", "C:\\x\\ns.dll", REG_EXPAND_SZ);
    }

    TestMain m_main;
    // The keys below are built from these names in the constructor's initializer list, which runs
    // in declaration order, so the names must stay declared before the keys.
    const std::string m_program, m_service, m_entry;
    SavedValue m_appInit;
    TestKey m_programKey, m_serviceKey;
    std::unique_ptr<TestKey> m_catalog, m_nameSpace;
};

} // namespace

// ---- What the rows mean

TEST(NumberValues, EachWatchedPlaceHasItsKind)
{
    // Mixed case on purpose: the rows still match, so the key path is compared without regard to
    // case.
    const std::string nt = "software\\microsoft\\windows NT\\currentVersion";
    const struct {
        HKEY root;
        std::string keyPath;
        const char* name;
        NumberValueKind kind;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, nt + "\\Image File Execution Options\\a.exe", "GlobalFlag", NUMBER_GLOBAL_FLAG},
        {HKEY_LOCAL_MACHINE, nt + "\\Image File Execution Options\\a.exe\\x", "GlobalFlag", NUMBER_NONE},
        {HKEY_LOCAL_MACHINE, nt + "\\Image File Execution Options\\a.exe", "Debugger", NUMBER_NONE},
        {HKEY_CURRENT_USER, nt + "\\Image File Execution Options\\a.exe", "GlobalFlag", NUMBER_NONE},
        {HKEY_LOCAL_MACHINE, nt + "\\Windows", "LoadAppInit_DLLs", NUMBER_LOAD_APPINIT},
        {HKEY_LOCAL_MACHINE, nt + "\\Windows", "AppInit_DLLs", NUMBER_NONE},
        {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\spooler", "Start", NUMBER_SERVICE_START},
        {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\spooler\\Parameters", "Start",
         NUMBER_NONE},
        {HKEY_LOCAL_MACHINE, PROTOCOL_CATALOG + "\\Catalog_Entries\\000000000001", "PackedCatalogItem",
         NUMBER_WINSOCK_PROVIDER},
        {HKEY_LOCAL_MACHINE, PROTOCOL_CATALOG + "\\Catalog_Entries64\\000000000001", "PackedCatalogItem",
         NUMBER_WINSOCK_PROVIDER},
        {HKEY_LOCAL_MACHINE, PROTOCOL_CATALOG + "\\Catalog_Entries", "PackedCatalogItem", NUMBER_NONE},
        {HKEY_LOCAL_MACHINE, PROTOCOL_CATALOG + "\\Catalog_Entries\\000000000001", "ProtocolName",
         NUMBER_NONE},
    };
    // A kind is given only to the exact value name directly under the watched key, under
    // HKEY_LOCAL_MACHINE; a deeper subkey, another name or HKEY_CURRENT_USER yields NUMBER_NONE.
    for (const auto& c : cases)
        EXPECT_EQ(numberValueKind(c.root, c.keyPath.c_str(), c.name), c.kind) << c.keyPath << "\\" << c.name;
}

TEST(NumberValues, ACatalogRecordDecodesToTheDllPathAtItsHead)
{
    // The second case is only 15 bytes long and still decodes, so only a terminated, non-empty
    // path at the head is needed, not the full record.
    const struct {
        std::string record;
        bool decoded;
        const char* path;
    } cases[] = {
        {catalogRecord("%SystemRoot%\\system32\\mswsock.dll"), true, "%SystemRoot%\\system32\\mswsock.dll"},
        {std::string("C:\\x\\a.dll\0rest", 15), true, "C:\\x\\a.dll"},
        {std::string(MAX_PATH, 'a'), false, ""},          // no end within MAX_PATH bytes
        {std::string("\0C:\\x\\a.dll\0", 12), false, ""}, // no path
        {std::string(), false, ""},
    };
    for (const auto& c : cases) {
        // Starting from a non-empty text shows that a failed decode empties path instead of
        // leaving it alone.
        std::string path = "unchanged";
        EXPECT_EQ(winsockProviderPath((const unsigned char*)c.record.data(), c.record.size(), path),
                  c.decoded);
        EXPECT_EQ(path, c.path);
    }
}

TEST(NumberValues, NumbersAreDescribedByWhatTheyStart)
{
    // Builds a numeric NumberValue; path below has only a text, as a catalog record yields.
    auto number = [](unsigned long long n) {
        NumberValue value;
        value.isNumber = true;
        value.number = n;
        return value;
    };
    NumberValue path;
    path.text = "C:\\x\\lsp.dll";
    // An empty former with isNew set is passed as nullptr, which gives the "set to" wording;
    // otherwise the change wording is used. In 0x302 two flags are named and 0x2 adds no name;
    // 0x100000000 and Start 7 are printed as bare numbers.
    const struct {
        NumberValueKind kind;
        const char* name;
        NumberValue former;
        bool isNew;
        NumberValue now;
        const char* description;
    } cases[] = {
        {NUMBER_GLOBAL_FLAG,
         "GlobalFlag",
         {},
         true,
         number(0x200),
         "GlobalFlag set to 0x200 (silent process exit monitoring)"},
        {NUMBER_GLOBAL_FLAG, "GlobalFlag", number(0x2), false, number(0x302),
         "GlobalFlag changed from 0x2 to 0x302 (silent process exit monitoring, application verifier)"},
        {NUMBER_GLOBAL_FLAG, "GlobalFlag", {}, true, number(0x100000000ULL), "GlobalFlag set to 0x100000000"},
        {NUMBER_LOAD_APPINIT,
         "LoadAppInit_DLLs",
         {},
         true,
         number(1),
         "LoadAppInit_DLLs set to 1 (the AppInit_DLLs are loaded)"},
        {NUMBER_LOAD_APPINIT, "LoadAppInit_DLLs", number(1), false, number(0),
         "LoadAppInit_DLLs changed from 1 (the AppInit_DLLs are loaded) to 0 (the AppInit_DLLs are not "
         "loaded)"},
        {NUMBER_SERVICE_START, "Start", number(3), false, number(2),
         "Start type changed from demand to automatic"},
        {NUMBER_SERVICE_START, "Start", number(4), false, number(1),
         "Start type changed from disabled to system"},
        {NUMBER_SERVICE_START, "Start", number(2), false, number(0),
         "Start type changed from automatic to boot"},
        {NUMBER_SERVICE_START, "Start", number(3), false, number(7), "Start type changed from demand to 7"},
        {NUMBER_WINSOCK_PROVIDER,
         "PackedCatalogItem",
         {},
         true,
         path,
         "Winsock provider loads <C:\\x\\lsp.dll>"},
        {NUMBER_WINSOCK_PROVIDER, "PackedCatalogItem", path, false, path,
         "Winsock provider now loads <C:\\x\\lsp.dll>"},
    };
    for (const auto& c : cases) {
        tstr description;
        describeNumberChange(c.kind, c.name, c.isNew ? nullptr : &c.former, c.now, description);
        EXPECT_STREQ(description.c_str(), c.description);
    }
}

// In these cases a change counts as less automatic when the new start is 3 or 4 and higher than
// the former one: 0 to 3 counts, while 4 to 3, 3 to 2 and an unchanged 2 do not.
TEST(NumberValues, OnlyAStartTowardsDemandOrDisabledIsLessAutomatic)
{
    const struct {
        unsigned former, now;
        bool less;
    } cases[] = {{2, 3, true},  {2, 4, true},  {3, 4, true},  {0, 3, true}, {3, 2, false},
                 {4, 3, false}, {0, 2, false}, {1, 2, false}, {2, 2, false}};
    for (const auto& c : cases) {
        NumberValue former, now;
        former.isNumber = now.isNumber = true;
        former.number = c.former;
        now.number = c.now;
        EXPECT_EQ(isLessAutomatic(former, now), c.less) << c.former << " -> " << c.now;
    }
}

// ---- The scanner on planted values

TEST_F(NumberValuesTest, EachValueIsReportedOnceWithItsDescriptionAndIsQuietOnceConfirmed)
{
    // Recording the baseline reports nothing, including the service the fixture planted before
    // this run.
    record();
    // Recorded with its type, silently: a new service is told by its ImagePath.
    int start = 0;
    // The services snapshot keeps Start as a 32-bit number, 3, not as a text.
    tProfile recorded(PF_INI | PF_READONLY, (SERVICES_SNAPSHOT + "\\" + m_service).c_str(), nullptr);
    EXPECT_EQ(recorded.getType("Start"), VT_INT32);
    EXPECT_TRUE(recorded.getInt("Start", &start, 0));
    EXPECT_EQ(start, 3);
    recorded.close();

    plantAll();
    // The expected flags: a new GlobalFlag can be removed, a changed Start and a new
    // LoadAppInit_DLLs can be restored, and the catalog entries offer neither.
    const struct {
        std::string where;
        bool software;
        const char* description;
        unsigned flags;
    } cases[] = {
        {m_program + "\\GlobalFlag\" (created)", true,
         "GlobalFlag set to 0x200 (silent process exit monitoring)", PROBLEM_CAN_REMOVE},
        {m_service + "\\Start\" (demand)", false, "Start type changed from demand to automatic",
         PROBLEM_CAN_RESTORE},
        {"Windows\\LoadAppInit_DLLs\" (created)", true,
         "LoadAppInit_DLLs set to 1 (the AppInit_DLLs are loaded)", PROBLEM_CAN_RESTORE},
        {m_entry + "\\PackedCatalogItem\" (created)", false, "Winsock provider loads <C:\\x\\lsp.dll>", 0},
        // A name-space provider names its DLL in a text, which the services key's filter passes.
        {m_entry + "\\LibraryPath\" (created)", false, "New entry was set to <C:\\x\\ns.dll>", 0},
    };
    {
        auto run = check();
        size_t reported = 0;
        for (const auto& c : cases) {
            std::vector<Problem*> found = about(c.where, c.software);
            for (Problem* problem : found) {
                EXPECT_EQ(asString(problem->m_description), c.description) << c.where;
                // Every one of these problems also carries PROBLEM_CAN_BE_VOLATILE.
                EXPECT_EQ(problem->m_flags, c.flags | PROBLEM_CAN_BE_VOLATILE) << c.where;
                EXPECT_TRUE(run->apply(problem, ACTION_CONFIRM)) << c.where;
            }
            reported += found.size();
        }
        // The total equals the problems found for the listed places, so the run reported nothing
        // else.
        EXPECT_EQ(m_main.m_problems.size(), reported) << allItems();
    }
    // The number with its type, the record as the path it names.
    // (Kept with the area of the registry view the test process writes.)
    bool kept = false;
    // Either view's area may hold the value, depending on the view the test process writes; one
    // holding it as a 32-bit number is enough.
    for (const char* area : {"regSnapshot\\others", "regSnapshot\\view64\\others"}) {
        std::string key =
            std::string(area) + "\\machine-nt-imageFileExecutionOptions-GlobalFlag\\" + m_program;
        tProfile flag(PF_INI | PF_READONLY, key.c_str(), nullptr);
        if (flag.isOpen() && flag.hasValue("GlobalFlag")) {
            EXPECT_EQ(flag.getType("GlobalFlag"), VT_INT32) << area;
            kept = true;
        }
    }
    EXPECT_TRUE(kept);
    // The catalog record is kept as the DLL path it decodes to, not as its bytes.
    EXPECT_EQ(snapshotText(SERVICES_SNAPSHOT +
                               "\\WinSock2\\Parameters\\Protocol_Catalog9\\Catalog_Entries\\" + m_entry,
                           "PackedCatalogItem"),
              "C:\\x\\lsp.dll");
    {
        // Confirming every problem took the values into the snapshot, so a second run is quiet.
        auto run = check();
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
    }
    // A change of the record's DLL is told; the rest of the record is not.
    setBinary(HKEY_LOCAL_MACHINE, m_catalog->path(), "PackedCatalogItem", catalogRecord("C:\\x\\other.dll"));
    auto run = check();
    ASSERT_EQ(m_main.m_problems.size(), 1u) << allItems();
    EXPECT_EQ(asString(m_main.m_problems[0]->m_description), "Winsock provider now loads <C:\\x\\other.dll>");
    // The item shows the former path in parentheses, as read from the snapshot.
    EXPECT_NE(asString(m_main.m_problems[0]->m_item).find("PackedCatalogItem\" (C:\\x\\lsp.dll)"),
              std::string::npos)
        << m_main.m_problems[0]->m_item.c_str();
}

TEST_F(NumberValuesTest, RestoreWritesBackTheFormerNumberWithItsType)
{
    // The former GlobalFlag is the number 2, so Restore must write 2 back as REG_DWORD.
    m_programKey.setDword("GlobalFlag", 2);
    record();
    m_programKey.setDword("GlobalFlag", 0x202);
    m_serviceKey.setDword("Start", 2);
    setDwordValue(HKEY_LOCAL_MACHINE, WINDOWS_KEY, "LoadAppInit_DLLs", 1);
    {
        auto run = check();
        const struct {
            std::string where;
            bool software;
            const char* description;
        } cases[] = {
            {m_program + "\\GlobalFlag\" (0x2)", true,
             "GlobalFlag changed from 0x2 to 0x202 (silent process exit monitoring)"},
            {m_service + "\\Start\" (demand)", false, "Start type changed from demand to automatic"},
            // Absent before: Restore gives it 0, which loads nothing.
            {"Windows\\LoadAppInit_DLLs\" (created)", true,
             "LoadAppInit_DLLs set to 1 (the AppInit_DLLs are loaded)"},
        };
        for (const auto& c : cases)
            for (Problem* problem : about(c.where, c.software)) {
                EXPECT_EQ(asString(problem->m_description), c.description);
                EXPECT_NE(problem->m_flags & PROBLEM_CAN_RESTORE, 0u) << c.where;
                EXPECT_TRUE(run->apply(problem, ACTION_RESTORE)) << c.where;
            }
    }
    // Each value must be back as REG_DWORD with its former number: 2, 3 (demand) and 0 for the
    // LoadAppInit_DLLs that was absent.
    const struct {
        std::string key, name;
        DWORD value;
    } restored[] = {{m_programKey.path(), "GlobalFlag", 2},
                    {m_serviceKey.path(), "Start", 3},
                    {WINDOWS_KEY, "LoadAppInit_DLLs", 0}};
    for (const auto& r : restored) {
        DWORD type = REG_NONE;
        EXPECT_EQ(readDword(HKEY_LOCAL_MACHINE, r.key, r.name, &type), r.value) << r.name;
        EXPECT_EQ(type, (DWORD)REG_DWORD) << r.name;
    }
    // After the restores the registry matches the snapshot again, so nothing is reported.
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
}

TEST_F(NumberValuesTest, AStartTypeTowardsLessAutomaticIsTakenInAndBackIsTold)
{
    // Recorded at 2 (automatic); going to 4 (disabled) is less automatic.
    m_serviceKey.setDword("Start", 2);
    record();
    m_serviceKey.setDword("Start", 4);
    {
        // The move to disabled is not reported, yet the snapshot now holds 4, as read below.
        auto run = check();
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
    }
    int start = 0;
    tProfile recorded(PF_INI | PF_READONLY, (SERVICES_SNAPSHOT + "\\" + m_service).c_str(), nullptr);
    EXPECT_TRUE(recorded.getInt("Start", &start, 0));
    EXPECT_EQ(start, 4);
    recorded.close();
    // Going back from 4 to 2 is more automatic, so it is told against the 4 that was taken in.
    m_serviceKey.setDword("Start", 2);
    auto run = check();
    ASSERT_EQ(m_main.m_problems.size(), 1u) << allItems();
    EXPECT_EQ(asString(m_main.m_problems[0]->m_description), "Start type changed from disabled to automatic");
}

// A GlobalFlag written as a text and as a number means the same to Windows.
TEST_F(NumberValuesTest, AGlobalFlagKeptAsATextComparesByItsNumberAndVolatileSilencesIt)
{
    // Recorded as the text "0x200"; the DWORD 512 written next is the same number, so no change is
    // seen.
    m_programKey.setString("GlobalFlag", "0x200");
    record();
    m_programKey.setDword("GlobalFlag", 512);
    {
        auto run = check();
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
    }
    // 0x300 differs from 0x200, so this change is told, and the item shows the former value with
    // its description.
    m_programKey.setDword("GlobalFlag", 0x300);
    {
        auto run = check();
        for (Problem* problem :
             about(m_program + "\\GlobalFlag\" (0x200 (silent process exit monitoring))", true))
            EXPECT_TRUE(run->apply(problem, ACTION_VOLATILE));
    }
    // After ACTION_VOLATILE a later change of this value, here to 0x100, is no longer reported.
    m_programKey.setDword("GlobalFlag", 0x100);
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
}

// A GlobalFlag is normally absent: Remove deletes it, and the next run has
// nothing to tell.
TEST_F(NumberValuesTest, RemoveDeletesANewGlobalFlag)
{
    // Recorded with no GlobalFlag, so the one set next is reported as created.
    record();
    m_programKey.setDword("GlobalFlag", 512);
    {
        auto run = check();
        // One Remove: a key both views show is the same value.
        std::vector<Problem*> found = about(m_program + "\\GlobalFlag\" (created)", true);
        ASSERT_FALSE(found.empty());
        EXPECT_TRUE(run->apply(found[0], ACTION_REMOVE));
    }
    // The value itself is gone, not just marked in the snapshot.
    EXPECT_FALSE(m_programKey.hasValue("GlobalFlag"));
    auto run = check();
    EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
}

// The snapshot of the code before kept texts alone: what it lacks is taken
// in silently, once, and compared from then on.
TEST_F(NumberValuesTest, AnUpgradeFromASnapshotOfTextsReportsNothingAndThenCompares)
{
    // Planted before record(), so every value is part of the baseline that the stripping then
    // removes.
    plantAll();
    record();
    makeSnapshotOfTexts();
    {
        // The run after stripping takes the missing numbers and records in silently.
        auto run = check();
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
    }
    int layout = 0;
    // That run raised the services area from layout 3 to 4.
    tProfile services(PF_INI | PF_READONLY, "regSnapshot\\services", nullptr);
    EXPECT_TRUE(services.getInt("layout", &layout, 0));
    EXPECT_EQ(layout, 4);
    services.close();
    {
        // A second run is quiet too, so the values were taken in once.
        auto run = check();
        EXPECT_TRUE(m_main.m_problems.empty()) << allItems();
    }
    m_programKey.setDword("GlobalFlag", 0x202);
    auto run = check();
    // The former value 0x200 in the description is the one taken in during the silent upgrade run.
    std::vector<Problem*> found = about(m_program + "\\GlobalFlag\"", true);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(asString(found[0]->m_description),
              "GlobalFlag changed from 0x200 (silent process exit monitoring) to 0x202 (silent process exit "
              "monitoring)");
}

// ---- Services the service control manager knows

namespace {

// A service of the test, made and deleted through the service control manager.
class TestService {
public:
    // Created with the given start type; on failure a test failure is recorded and no service
    // exists, which later checks then catch.
    TestService(const std::string& name, DWORD start) : m_name(name)
    {
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        EXPECT_TRUE(manager != nullptr);
        if (manager == nullptr)
            return;
        SC_HANDLE service = CreateServiceA(
            manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, start,
            SERVICE_ERROR_IGNORE, "C:\\x\\x_service.exe", nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(service != nullptr) << GetLastError();
        if (service != nullptr)
            CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }
    ~TestService()
    {
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        // Opened with DELETE only; when the manager or the service cannot be opened, nothing is
        // deleted.
        SC_HANDLE service = manager ? OpenServiceA(manager, m_name.c_str(), DELETE) : nullptr;
        if (service != nullptr) {
            DeleteService(service);
            CloseServiceHandle(service);
        }
        if (manager != nullptr)
            CloseServiceHandle(manager);
    }
    DWORD startType() const
    {
        // A failed query returns 0xFFFFFFFF, which equals none of the start types the tests
        // compare with.
        DWORD start = 0xFFFFFFFF;
        return serviceStartType(m_name.c_str(), &start) ? start : 0xFFFFFFFF;
    }

private:
    std::string m_name;
};

} // namespace

TEST_F(NumberValuesTest, AServiceStartTypeIsRestoredThroughTheServiceControlManager)
{
    std::string name = uniqueName("Scm");
    // A real service created with demand start before record(), so demand is its baseline.
    TestService service(name, SERVICE_DEMAND_START);
    record();
    // The start type is changed through the service control manager, not by writing the registry
    // value.
    ASSERT_TRUE(setServiceStartType(name.c_str(), SERVICE_AUTO_START));
    {
        auto run = check();
        Problem* problem = m_main.problemAbout("Services\\" + name + "\\Start\" (demand)");
        ASSERT_TRUE(problem != nullptr) << allItems();
        EXPECT_EQ(asString(problem->m_description), "Start type changed from demand to automatic");
        // Restore must bring back demand both as the manager reports it and as the REG_DWORD Start
        // value checked below.
        EXPECT_TRUE(run->apply(problem, ACTION_RESTORE));
    }
    EXPECT_EQ(service.startType(), (DWORD)SERVICE_DEMAND_START);
    DWORD type = REG_NONE;
    EXPECT_EQ(readDword(HKEY_LOCAL_MACHINE, SERVICES + "\\" + name, "Start", &type),
              (DWORD)SERVICE_DEMAND_START);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    auto run = check();
    // No problem names the service anymore once restored.
    EXPECT_TRUE(m_main.problemsAbout(name).empty()) << allItems();
}

// A new service is told by its ImagePath and disabled through its start
// type: the start type it then has is no news at the next run.
TEST_F(NumberValuesTest, ANewServiceDisabledInTheReviewIsNotToldAgainByItsStartType)
{
    // Recorded before the service exists, so the service is new at the next check.
    record();
    std::string name = uniqueName("New");
    TestService service(name, SERVICE_AUTO_START);
    {
        auto run = check();
        // Exactly one problem, its ImagePath: a new service is not also reported by its Start.
        std::vector<Problem*> found = m_main.problemsAbout("Services\\" + name + "\\");
        ASSERT_EQ(found.size(), 1u) << allItems();
        EXPECT_NE(asString(found[0]->m_item).find("\\ImagePath\" (created)"), std::string::npos);
        // Disabling the new service changes its start type through the manager.
        EXPECT_TRUE(run->apply(found[0], ACTION_DISABLE));
    }
    EXPECT_EQ(service.startType(), (DWORD)SERVICE_DISABLED);
    auto run = check();
    // The disabled start type the action set is not reported at the next run.
    EXPECT_TRUE(m_main.problemsAbout(name).empty()) << allItems();
}
