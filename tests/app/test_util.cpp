// The scanner utilities: disabled markers, the value action on registry
// values and ini entries, and the class-identifier lookup.
//
// Registry keys are created under HKEY_CURRENT_USER\Software\Pellmark and
// HKEY_CLASSES_ROOT\CLSID with names of this run, and removed again.
#include "model/util.h"

#include "scanner_test_support.h"
#include "small_run.h"

#include "t_assert.h"
#include "t_inicache.h"

#include "assert_capture.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <string>

using namespace scantest;

namespace {

const std::string g_appData = makeAppData("orvane_util");
// Registered during static initialization, so it is in place before any test. Google Test takes
// ownership of the environment object.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new LibraryEnvironment);

// ---- Markers

struct FindCase {
    const char* text;
    // The length of the marker found, or 0 when there is none.
    int length;
    // Where the marker starts, or -1 when there is none.
    int position;
};

TEST(DisabledMarker, FindsTheAlwaysMarkerFirstThenTheUserMarker)
{
    // Worked cases: in "tool.exe.orvane_disabled" the marker starts after "tool.exe." at 9. In the
    // two-marker text, "x " is 2 characters, the plain marker ends at 17, and " y " brings the
    // always marker to 20.
    const FindCase cases[] = {
        {"", 0, -1},
        {"C:\\tools\\tool.exe", 0, -1},
        {"orvane_disabled.C:\\tools\\tool.exe", 15, 0},
        {"orvane_disable_always.C:\\tools\\tool.exe", 21, 0},
        {"tool.exe.orvane_disabled", 15, 9},
        // Starts of the marker that do not go on to it come first.
        {"orvane_x ooorvane_disabled", 15, 11},
        // The always marker wins wherever it stands.
        {"x orvane_disabled y orvane_disable_always", 21, 20},
        // Case counts.
        {"ORVANE_DISABLED.C:\\tool.exe", 0, -1},
    };
    for (const FindCase& c : cases) {
        // Starts at 7, so a case without a marker must overwrite it with -1 rather than leave it
        // untouched.
        int position = 7;
        EXPECT_EQ(findDisabledMarker(c.text, &position), c.length) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
        // The form without a position pointer must report the same length.
        EXPECT_EQ(findDisabledMarker(c.text), c.length) << c.text;
    }
}

struct RemoveCase {
    const char* text;
    bool removed;
    const char* result;
};

TEST(DisabledMarker, RemovesTheMarkerWithOneDotBesideIt)
{
    // One dot next to the marker goes with it: "a.orvane_disabled.b" keeps one dot, while with no
    // dot beside it only the marker goes.
    const RemoveCase cases[] = {
        {"orvane_disabled.C:\\tools\\tool.exe", true, "C:\\tools\\tool.exe"}, // a value
        {"tool.exe.orvane_disabled", true, "tool.exe"},                       // a file name
        {"orvane_disable_always.C:\\tool.exe /x", true, "C:\\tool.exe /x"},
        {"a.orvane_disabled.b", true, "a.b"}, // the dot before goes
        {"orvane_disabled", true, ""},
        {"aorvane_disabledb", true, "ab"},
        {"C:\\tool.exe", false, "C:\\tool.exe"},
    };
    for (const RemoveCase& c : cases) {
        tstr text(c.text);
        EXPECT_EQ(removeDisabledMarker(text), c.removed) << c.text;
        EXPECT_STREQ(text.c_str(), c.result) << c.text;
    }
}

struct PairCase {
    const char* live;
    const char* snapshot;
    bool expected;
};

TEST(DisabledMarker, WasDisabledEarlierWhenTheSnapshotHoldsTheDisabledFormOfTheLiveText)
{
    // The first case shows the comparison ignores case. A live text that already carries the
    // marker, or an empty pair, does not count.
    const PairCase cases[] = {
        {"C:\\X.exe", "orvane_disabled.c:\\x.exe", true},
        {"C:\\x.exe", "orvane_disable_always.C:\\x.exe", true},
        {"C:\\x.exe", "C:\\x.exe", false},
        {"C:\\y.exe", "orvane_disabled.C:\\x.exe", false},
        {"orvane_disabled.C:\\x.exe", "orvane_disabled.C:\\x.exe", false},
        {"", "", false},
    };
    for (const PairCase& c : cases)
        EXPECT_EQ(wasDisabledEarlier(c.live, c.snapshot), c.expected) << c.live << " / " << c.snapshot;
}

TEST(DisabledMarker, MustRedisableWhenOnlyTheSnapshotCarriesTheAlwaysMarker)
{
    // The live text is not compared with the snapshot: an always marker in the snapshot alone is
    // enough, even for another path.
    const PairCase cases[] = {
        {"C:\\x.exe", "orvane_disable_always.C:\\x.exe", true},
        {"C:\\other.exe", "orvane_disable_always.C:\\x.exe", true},
        {"orvane_disable_always.C:\\x.exe", "orvane_disable_always.C:\\x.exe", false},
        {"C:\\x.exe", "orvane_disabled.C:\\x.exe", false},
        {"C:\\x.exe", "", false},
    };
    for (const PairCase& c : cases)
        EXPECT_EQ(mustRedisable(c.live, c.snapshot), c.expected) << c.live << " / " << c.snapshot;
}

// ---- The value action on registry values

const char* const SNAPSHOT_KEY = "utilTest";

class RegistryActionTest : public testing::Test {
protected:
    // Each run writes to its own key under HKEY_CURRENT_USER. m_live reads that key, and the
    // snapshot is a section of the settings file, deleted in the destructor.
    RegistryActionTest()
        : m_settings(PF_INI, nullptr, nullptr),
          m_key(HKEY_CURRENT_USER, "Software\\Pellmark\\" + uniqueName("Util")),
          m_live(HKEY_CURRENT_USER, m_key.path().c_str(), PF_READONLY),
          m_snapshot(PF_INI, SNAPSHOT_KEY, nullptr)
    {
    }
    ~RegistryActionTest() override { m_settings.deleteKey(SNAPSHOT_KEY, true); }

    // "(none)" tells an absent snapshot value apart from an empty one.
    std::string snapshotValue(const char* name)
    {
        tstr text;
        m_snapshot.getString(name, text, "(none)");
        return text.c_str();
    }

    tProfile m_settings; // Orvane.ini held for the test
    SmallRun m_run;      // what a failure tells the user
    TestKey m_key;
    tProfile m_live;
    tProfile m_snapshot;
};

struct ActionCase {
    const char* live;
    const char* snapshot; // null: no snapshot value
    int action;
    const char* expected; // the live text and the snapshot text afterwards
};

TEST_F(RegistryActionTest, DisableAndEnableWriteAndTakeAwayTheMarker)
{
    // Both the live value and the snapshot must end up with the expected text. If the snapshot
    // already held a disabled form, the marker becomes the always marker.
    const ActionCase cases[] = {
        {"C:\\tools\\a.exe", nullptr, ACTION_DISABLE, "orvane_disabled.C:\\tools\\a.exe"},
        {"C:\\tools\\a.exe", "C:\\tools\\a.exe", ACTION_DISABLE, "orvane_disabled.C:\\tools\\a.exe"},
        // Disabled before and enabled again since: disabled for good.
        {"C:\\tools\\a.exe", "orvane_disabled.C:\\tools\\a.exe", ACTION_DISABLE,
         "orvane_disable_always.C:\\tools\\a.exe"},
        {"C:\\tools\\a.exe", "orvane_disable_always.C:\\tools\\b.exe", ACTION_DISABLE,
         "orvane_disable_always.C:\\tools\\a.exe"},
        // A marker that is not at the start is part of the text.
        {"C:\\orvane_disabled.exe", nullptr, ACTION_DISABLE, "orvane_disabled.C:\\orvane_disabled.exe"},
        {"orvane_disabled.C:\\tools\\a.exe", "orvane_disabled.C:\\tools\\a.exe", ACTION_ENABLE,
         "C:\\tools\\a.exe"},
        {"orvane_disable_always.C:\\tools\\a.exe", nullptr, ACTION_ENABLE, "C:\\tools\\a.exe"},
        {"orvane_disabled", nullptr, ACTION_ENABLE, ""},
    };
    int index = 0;
    for (const ActionCase& c : cases) {
        // Each case gets its own value name (value1, value2 and so on), so no case sees another's
        // snapshot.
        std::string name = "value" + std::to_string(++index);
        m_key.setString(name, c.live);
        if (c.snapshot != nullptr)
            m_snapshot.setString(name.c_str(), c.snapshot);
        // Starts true, so the check below proves a disable or enable sets it to false.
        bool removed = true;
        EXPECT_TRUE(registryAction(m_run, c.action, m_live, m_snapshot, name.c_str(), name.c_str(), &removed))
            << c.live;
        EXPECT_FALSE(removed);
        EXPECT_EQ(m_key.getString(name), c.expected) << c.live;
        EXPECT_EQ(snapshotValue(name.c_str()), c.expected) << c.live;
    }
}

// The value keeps its type in the one write of the action: an expandable
// text is never left a plain string.
TEST_F(RegistryActionTest, DisableAndEnableKeepAnExpandableValueExpandable)
{
    // An expandable value, which must keep REG_EXPAND_SZ through both the disable and the enable
    // that follows.
    m_key.setString("expand", "%SystemRoot%\\a.exe", REG_EXPAND_SZ);
    for (int action : {ACTION_DISABLE, ACTION_ENABLE}) {
        ASSERT_TRUE(registryAction(m_run, action, m_live, m_snapshot, "expand", "expand")) << action;
        DWORD type = REG_NONE;
        m_key.getString("expand", &type);
        EXPECT_EQ(type, (DWORD)REG_EXPAND_SZ) << action;
    }
    EXPECT_EQ(m_key.getString("expand"), "%SystemRoot%\\a.exe");
}

TEST_F(RegistryActionTest, DisableLogsTheValueName)
{
    m_key.setString("logged", "C:\\tools\\a.exe");
    ASSERT_TRUE(registryAction(m_run, ACTION_DISABLE, m_live, m_snapshot, "logged", "logged"));
    ASSERT_TRUE(registryAction(m_run, ACTION_ENABLE, m_live, m_snapshot, "logged", "logged"));
    std::string log = readFile(tAssert::mainLogPath());
    EXPECT_NE(log.find("\"logged\" was disabled."), std::string::npos);
    EXPECT_NE(log.find("\"logged\" was reenabled."), std::string::npos);
}

TEST_F(RegistryActionTest, RemoveDeletesTheLiveValueAndLeavesTheSnapshotToTheNextRun)
{
    // The live and snapshot names differ, which shows that remove deletes only the live value and
    // leaves the snapshot under its own name.
    m_key.setString("gone", "C:\\tools\\a.exe");
    m_snapshot.setString("stored", "C:\\tools\\a.exe");
    bool removed = false;
    EXPECT_TRUE(registryAction(m_run, ACTION_REMOVE, m_live, m_snapshot, "gone", "stored", &removed));
    EXPECT_TRUE(removed);
    EXPECT_FALSE(m_key.hasValue("gone"));
    EXPECT_EQ(snapshotValue("stored"), "C:\\tools\\a.exe");
    EXPECT_NE(readFile(tAssert::mainLogPath()).find("\"gone\" was deleted."), std::string::npos);
}

TEST_F(RegistryActionTest, AnActionThatDoesNotFitTheMarkerIsAnAssertion)
{
    // Disabling a text that is already marked and enabling an unmarked one are both refused. Each
    // refusal raises one assertion and writes neither the live value nor the snapshot.
    const ActionCase cases[] = {
        {"orvane_disabled.C:\\tools\\a.exe", nullptr, ACTION_DISABLE, "orvane_disabled.C:\\tools\\a.exe"},
        {"C:\\tools\\a.exe", nullptr, ACTION_ENABLE, "C:\\tools\\a.exe"},
    };
    for (const ActionCase& c : cases) {
        m_key.setString("refused", c.live);
        AssertCapture capture;
        EXPECT_FALSE(registryAction(m_run, c.action, m_live, m_snapshot, "refused", "refused")) << c.live;
        EXPECT_EQ(capture.count(), 1) << c.live;
        EXPECT_EQ(m_key.getString("refused"), c.expected);
        EXPECT_EQ(snapshotValue("refused"), "(none)");
    }
}

TEST_F(RegistryActionTest, AMissingValueCannotBeDisabled)
{
    // An absent value makes the action fail. The user is asked once, with a message that names the
    // key's path.
    EXPECT_FALSE(registryAction(m_run, ACTION_DISABLE, m_live, m_snapshot, "missing", "missing"));
    ASSERT_EQ(m_run.asked.size(), 1u);
    EXPECT_NE(m_run.asked[0].find(m_key.path()), std::string::npos) << m_run.asked[0];
    EXPECT_FALSE(m_key.hasValue("missing"));
    EXPECT_EQ(snapshotValue("missing"), "(none)");
}

// ---- The value action on ini entries

class IniActionTest : public testing::Test {
protected:
    IniActionTest() : m_settings(PF_INI, nullptr, nullptr), m_path(m_folder.file("live.ini"))
    {
        writeFile(m_path, "[boot]\r\nshell=Explorer.exe\r\nother=1\r\n");
    }
    ~IniActionTest() override { m_settings.deleteKey(SNAPSHOT_KEY, true); }

    tProfile m_settings;
    SmallRun m_run; // what a failure tells the user
    TempFolder m_folder;
    std::string m_path;
};

TEST_F(IniActionTest, DisableWritesTheMarkerIntoTheFileAtOnce)
{
    {
        tProfile live(PF_INI | PF_READONLY | PF_COMMON, "boot", m_path.c_str());
        tProfile snapshot(PF_INI, SNAPSHOT_KEY, nullptr);
        ASSERT_TRUE(registryAction(m_run, ACTION_DISABLE, live, snapshot, "shell", "system.ini-boot-shell"));
        // Written while the live profile still holds the tree.
        EXPECT_NE(readFile(m_path).find("orvane_disabled.Explorer.exe"), std::string::npos)
            << readFile(m_path);
        tstr text;
        snapshot.getString("system.ini-boot-shell", text, "");
        EXPECT_STREQ(text.c_str(), "orvane_disabled.Explorer.exe");
    }
    {
        tProfile live(PF_INI | PF_READONLY | PF_COMMON, "boot", m_path.c_str());
        tProfile snapshot(PF_INI, SNAPSHOT_KEY, nullptr);
        ASSERT_TRUE(registryAction(m_run, ACTION_ENABLE, live, snapshot, "shell", "system.ini-boot-shell"));
        bool removed = false;
        // The entry named "other" is removed in the same profile session as the enable. The file
        // read after the scope must show both changes.
        ASSERT_TRUE(registryAction(m_run, ACTION_REMOVE, live, snapshot, "other", "other", &removed));
        EXPECT_TRUE(removed);
    }
    std::string text = readFile(m_path);
    EXPECT_NE(text.find("Explorer.exe"), std::string::npos) << text;
    EXPECT_EQ(text.find("orvane_disabled"), std::string::npos) << text;
    EXPECT_EQ(text.find("other"), std::string::npos) << text;
}

TEST_F(IniActionTest, AFileThatCannotBeWrittenIsAFailureAndChangesNothing)
{
    // A read-only file is not replaced.
    ASSERT_TRUE(SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        tProfile live(PF_INI | PF_READONLY | PF_COMMON, "boot", m_path.c_str());
        tProfile snapshot(PF_INI, SNAPSHOT_KEY, nullptr);
        snapshot.setString("shell", "Explorer.exe");
        // The disable fails, asks the user once with a message naming the file, and leaves both
        // the live entry and the snapshot as they were.
        EXPECT_FALSE(registryAction(m_run, ACTION_DISABLE, live, snapshot, "shell", "shell"));
        ASSERT_EQ(m_run.asked.size(), 1u);
        EXPECT_NE(m_run.asked[0].find("Cannot access"), std::string::npos) << m_run.asked[0];
        EXPECT_NE(m_run.asked[0].find("live.ini"), std::string::npos) << m_run.asked[0];
        tstr text;
        live.getString("shell", text, "");
        EXPECT_STREQ(text.c_str(), "Explorer.exe");
        snapshot.getString("shell", text, "");
        EXPECT_STREQ(text.c_str(), "Explorer.exe");

        // Starts true, so the check below proves a failed remove sets it to false. The failure
        // asks the user a second time.
        bool removed = true;
        EXPECT_FALSE(registryAction(m_run, ACTION_REMOVE, live, snapshot, "other", "other", &removed));
        EXPECT_EQ(m_run.asked.size(), 2u);
        EXPECT_FALSE(removed);
        EXPECT_TRUE(live.hasValue("other"));
    }
    // The read-only attribute is cleared so the file can be read back and deleted with the
    // temporary folder.
    SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(readFile(m_path), "[boot]\r\nshell=Explorer.exe\r\nother=1\r\n");
}

// ---- Class identifiers

// Sets the default value of a key, creating it.
void setDefaultValue(HKEY root, const std::string& path, const std::string& text)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A null value name sets the key's default value.
    RegSetValueExA(key, nullptr, 0, REG_SZ, (const BYTE*)text.c_str(), (DWORD)text.size() + 1);
    RegCloseKey(key);
}

class ClsidTest : public testing::Test {
protected:
    // A class identifier of this run, registered with the given name (null:
    // no default value) and server subkeys ("subkey=path" ...); removed with
    // the test.
    std::string registerClass(const char* name, const std::vector<std::string>& servers)
    {
        char identifier[64];
        // The serial takes four hex digits and the process id eight, which fills the last group.
        // For example, serial 1 and id 0x1A2B give {5EC0A1B2-0000-4000-8000-000100001A2B}.
        snprintf(identifier, sizeof identifier, "{5EC0A1B2-0000-4000-8000-%04X%08X}", ++m_serial,
                 (unsigned)GetCurrentProcessId());
        std::string path = std::string("CLSID\\") + identifier;
        // Each key is held by a TestKey, which removes it when the fixture is destroyed.
        m_keys.emplace_back(new TestKey(HKEY_CLASSES_ROOT, path));
        if (name != nullptr)
            m_keys.back()->setString("", name);
        for (const std::string& server : servers) {
            // Splits at the first '=' only, so a server path with arguments stays whole.
            size_t equals = server.find('=');
            setDefaultValue(HKEY_CLASSES_ROOT, path + "\\" + server.substr(0, equals),
                            server.substr(equals + 1));
        }
        return identifier;
    }

    int m_serial = 0;
    std::vector<std::unique_ptr<TestKey>> m_keys;
};

TEST_F(ClsidTest, AClassResolvesToItsNameServersAndIdentifier)
{
    struct Case {
        const char* name;
        std::vector<std::string> servers;
        const char* marker;   // put in front of the identifier
        const char* expected; // "%s" stands for the identifier as given
    };
    // The servers appear in a fixed order (LocalServer32, InprocServer32, InprocHandler32)
    // whatever order they were registered in. A class without a name shows "?". A marker in front
    // stays in the CLSID= part, because %s is filled with the text as given.
    const Case cases[] = {
        {"Test Class",
         {"InprocServer32=C:\\x\\a.dll"},
         "",
         "Test Class (InprocServer32=C:\\x\\a.dll) - CLSID=%s"},
        {"Many",
         {"InprocHandler32=ole32.dll", "InprocServer32=C:\\x\\a.dll",
          "LocalServer32=C:\\x\\a.exe /automation"},
         "",
         "Many (LocalServer32=C:\\x\\a.exe /automation; InprocServer32=C:\\x\\a.dll; "
         "InprocHandler32=ole32.dll) - "
         "CLSID=%s"},
        {"No servers", {}, "", "No servers () - CLSID=%s"},
        {nullptr, {"InprocServer32=C:\\x\\a.dll"}, "", "? (InprocServer32=C:\\x\\a.dll) - CLSID=%s"},
        {"Off",
         {"InprocServer32=C:\\x\\a.dll"},
         "orvane_disabled.",
         "Off (InprocServer32=C:\\x\\a.dll) - CLSID=%s"},
    };
    // A scan's resolver keeps the classes key open: it sees each class
    // registered after its first lookup as a lookup alone does.
    ClsidResolver resolver;
    for (const Case& c : cases) {
        std::string given = c.marker + registerClass(c.name, c.servers);
        char expected[512];
        snprintf(expected, sizeof expected, c.expected, given.c_str());
        tstr text(given.c_str());
        EXPECT_TRUE(resolveClsid(text)) << given;
        EXPECT_STREQ(text.c_str(), expected);
        tstr again(given.c_str());
        // The resolver must give the same text as the single lookup.
        EXPECT_TRUE(resolver.resolve(again, 0)) << given;
        EXPECT_STREQ(again.c_str(), expected);
    }
}

TEST_F(ClsidTest, OtherTextsAndUnregisteredClassesStayAsTheyAre)
{
    // Empty text, unbalanced braces, plain paths and identifiers the test never registers all make
    // both lookups return false and leave the text untouched.
    const char* const texts[] = {
        "",
        "C:\\tools\\tool.exe",
        "abc}",
        "{abc",
        "{5EC0A1B2-0000-4000-8000-FFFFFFFFFFFF}",
        "orvane_disabled.{5EC0A1B2-0000-4000-8000-FFFFFFFFFFFF}",
        "orvane_disabled.x}",
    };
    ClsidResolver resolver;
    for (const char* given : texts) {
        tstr text(given);
        EXPECT_FALSE(resolveClsid(text)) << given;
        EXPECT_STREQ(text.c_str(), given);
        EXPECT_FALSE(resolver.resolve(text, 0)) << given;
        EXPECT_STREQ(text.c_str(), given);
    }
}

} // namespace
