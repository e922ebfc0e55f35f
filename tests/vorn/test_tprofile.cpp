// The profile store over the real registry of the test prefix (keys under
// HKCU\Software\OrvaneTest, removed afterwards) and over ini files in a
// temporary folder: the type mapping, enumeration, deletion, and copy and
// compare within and across the backends.
#include "tprofile.h"

#include "assert_capture.h"
#include "t_central.h"
#include "t_file.h"
#include "t_inicache.h"
#include "t_ini.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Each process gets its own subkey below this root (testKeyPath), so runs that overlap do not
// share keys.
const char* TEST_ROOT = "Software\\OrvaneTest";

std::string g_appData;

std::string testKeyPath(const char* name)
{
    // For example, in process 42 a test named X gets TEST_ROOT + "\\tprofile_42\\X".
    return std::string(TEST_ROOT) + "\\tprofile_" + std::to_string(GetCurrentProcessId()) + "\\" + name;
}

// RegDeleteKeyA removes only a key without subkeys, so children go first. Index 0 is enumerated
// each time because a deletion shifts the remaining subkeys down. A missing key is left as it is.
void deleteRegistryTree(HKEY root, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    char name[1024];
    for (;;) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        deleteRegistryTree(key, name);
    }
    RegCloseKey(key);
    RegDeleteKeyA(root, path.c_str());
}

bool registryKeyExists(HKEY root, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The data folder of the test, the started cache, and the registry test root.
class ProfileEnvironment : public testing::Environment {
public:
    // Runs once before all tests. AppData is redirected before the library computes its folders,
    // and the cache is started at stage 1, which the ini profiles rely on.
    void SetUp() override
    {
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        g_appData = std::string(base) + "orvane_tprofile_" + std::to_string(GetCurrentProcessId());
        removeTree(g_appData);
        CreateDirectoryA(g_appData.c_str(), nullptr);
        SetEnvironmentVariableA("AppData", g_appData.c_str());
        tIniCache::start(1);
    }
    void TearDown() override
    {
        // end() writes any tree still held. The final RegDeleteKeyA removes the root only when no
        // other process's subkey is left in it.
        tIniCache::end();
        removeTree(g_appData);
        deleteRegistryTree(HKEY_CURRENT_USER,
                           std::string(TEST_ROOT) + "\\tprofile_" + std::to_string(GetCurrentProcessId()));
        RegDeleteKeyA(HKEY_CURRENT_USER, TEST_ROOT); // only when nothing else is in it
    }
};

// Registered during static initialization, before main runs the tests; googletest takes ownership
// of the object.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new ProfileEnvironment);

// A registry key of its own for each test, and an ini file in a fresh folder.
class Profile : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test's key is named after the test, and leftovers from an aborted run are removed
        // before it starts.
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_keyPath = testKeyPath(info->name());
        deleteRegistryTree(HKEY_CURRENT_USER, m_keyPath);
        m_ini = m_folder.file("test.ini");
    }
    void TearDown() override { deleteRegistryTree(HKEY_CURRENT_USER, m_keyPath); }

    // Writes a value of any type straight into the registry.
    void setRaw(const std::string& subkey, const char* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key;
        // An empty subkey means the test's own key.
        std::string path = subkey.empty() ? m_keyPath : m_keyPath + "\\" + subkey;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                                 KEY_READ | KEY_WRITE, nullptr, &key, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, (const BYTE*)data, size));
        RegCloseKey(key);
    }
    // Returns (DWORD)-1 when the key or value is missing. When data is asked for, the first query
    // gets the size and the second fills the resized string, including any terminator stored with
    // it.
    DWORD rawType(const std::string& subkey, const char* name, std::string* data = nullptr)
    {
        HKEY key;
        std::string path = subkey.empty() ? m_keyPath : m_keyPath + "\\" + subkey;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return (DWORD)-1;
        DWORD type = 0, size = 0;
        LONG result = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
        if (data != nullptr && result == ERROR_SUCCESS) {
            data->resize(size);
            RegQueryValueExA(key, name, nullptr, nullptr, (BYTE*)&(*data)[0], &size);
        }
        RegCloseKey(key);
        return result == ERROR_SUCCESS ? type : (DWORD)-1;
    }

    // Each test object gets a fresh temporary folder, and m_ini names a file in it.
    TempFolder m_folder{"orvane_tprofile"};
    std::string m_keyPath;
    std::string m_ini;
};

// ---- Registry.

TEST_F(Profile, RegistryTypes)
{
    // On the registry, int maps to REG_DWORD, int64 to REG_QWORD, real to an 8-byte REG_BINARY,
    // and binary to REG_BINARY. Reading back, getType reports any 8-byte binary as VT_REAL, while
    // the 3-byte one stays VT_BINARY.
    tProfile profile(HKEY_CURRENT_USER, m_keyPath.c_str(), 0);
    ASSERT_TRUE(profile.isOpen());
    EXPECT_TRUE(profile.setInt("int", -7));
    EXPECT_TRUE(profile.setInt64("int64", -9223372036854775807LL - 1));
    EXPECT_TRUE(profile.setReal("real", 0.1234567));
    EXPECT_TRUE(profile.setString("text", "a\tb"));
    EXPECT_TRUE(profile.setBinary("bytes", "\x01\x02\x03", 3));
    EXPECT_EQ((DWORD)REG_DWORD, rawType("", "int"));
    EXPECT_EQ((DWORD)REG_QWORD, rawType("", "int64"));
    EXPECT_EQ((DWORD)REG_BINARY, rawType("", "real"));
    EXPECT_EQ((DWORD)REG_SZ, rawType("", "text"));
    EXPECT_EQ((DWORD)REG_BINARY, rawType("", "bytes"));
    EXPECT_EQ(VT_INT32, profile.getType("int"));
    EXPECT_EQ(VT_INT64, profile.getType("int64"));
    EXPECT_EQ(VT_REAL, profile.getType("real"));
    EXPECT_EQ(VT_STRING, profile.getType("text"));
    EXPECT_EQ(VT_BINARY, profile.getType("bytes"));
    EXPECT_EQ(VT_NONE, profile.getType("missing"));
    EXPECT_EQ(REG_QWORD, profile.getRegType("int64"));
    EXPECT_EQ(-1, profile.getRegType("missing"));

    int i = 0;
    long long q = 0;
    double r = 0;
    EXPECT_TRUE(profile.getInt("int", &i, 0));
    EXPECT_EQ(-7, i);
    EXPECT_TRUE(profile.getInt64("int64", &q, 0));
    EXPECT_EQ(-9223372036854775807LL - 1, q);
    EXPECT_TRUE(profile.getReal("real", &r, 0));
    EXPECT_EQ(0.1234567, r); // the registry keeps every bit
    EXPECT_FALSE(profile.getInt("missing", &i, 5));
    EXPECT_EQ(5, i);
    {
        // A getter used on a value of another type stores the default, returns false and raises an
        // assertion carrying the backend function's name, one for each of the three calls.
        AssertCapture capture;
        EXPECT_FALSE(profile.getInt("int64", &i, 4));
        EXPECT_EQ(4, i);
        EXPECT_EQ("TREG_getInt: not an int", capture.last());
        EXPECT_FALSE(profile.getInt64("int", &q, 3));
        EXPECT_EQ("TREG_getInt64: not an int64", capture.last());
        EXPECT_FALSE(profile.getReal("bytes", &r, 2));
        EXPECT_EQ(2, r);
        EXPECT_EQ("TREG_getReal: not a double", capture.last());
        EXPECT_EQ(3, capture.count());
    }
    // Any 8 bytes read as an integer of 64 bits, and any 4 bytes as one of 32.
    EXPECT_TRUE(profile.getInt64("real", &q, 0));
    EXPECT_TRUE(profile.hasValue("text"));
    EXPECT_FALSE(profile.hasValue("missing"));
}

TEST_F(Profile, RegistryStrings)
{
    // Sizes include the terminator, except for "unterminated" (3 bytes) and "empty" (0). A null
    // name is the key's default value.
    setRaw("", "sz", REG_SZ, "plain", 6);
    setRaw("", "expand", REG_EXPAND_SZ, "%windir%\\x", 11);
    setRaw("", "multi", REG_MULTI_SZ, "a\0b\0\0", 5);
    setRaw("", "unterminated", REG_SZ, "abc", 3);
    setRaw("", "empty", REG_SZ, "", 0);
    setRaw("", "dword", REG_DWORD, "\x31\0\0\0", 4);
    setRaw("", nullptr, REG_SZ, "default", 8);
    tProfile profile(HKEY_CURRENT_USER, m_keyPath.c_str(), PF_READONLY);
    tstr text;
    EXPECT_TRUE(profile.getString("sz", text, nullptr));
    EXPECT_STREQ("plain", text);
    EXPECT_TRUE(profile.getString("expand", text, nullptr));
    EXPECT_STREQ("%windir%\\x", text); // not expanded
    // Each terminator inside the multi-string becomes the separator, TAB by default: the 5 bytes
    // "a\0b\0\0" read as "a\tb\t\t", of length 5. A separator of 0 stops at the first string.
    EXPECT_TRUE(profile.getString("multi", text, nullptr));
    EXPECT_EQ(5, text.length());
    EXPECT_STREQ("a\tb\t\t", text);
    EXPECT_TRUE(profile.getString("multi", text, nullptr, ';'));
    EXPECT_STREQ("a;b;;", text);
    EXPECT_TRUE(profile.getString("multi", text, nullptr, 0));
    EXPECT_STREQ("a", text);
    EXPECT_TRUE(profile.getString("unterminated", text, nullptr));
    EXPECT_STREQ("abc", text);
    EXPECT_TRUE(profile.getString("empty", text, "x"));
    EXPECT_STREQ("", text);
    // A DWORD is not text to this getter, so the default is stored. The buffer form at 909 copies
    // data of any type instead.
    EXPECT_FALSE(profile.getString("dword", text, "not a text"));
    EXPECT_STREQ("not a text", text);
    EXPECT_FALSE(profile.getString("missing", text, nullptr));
    EXPECT_STREQ("", text);
    EXPECT_TRUE(profile.getString(nullptr, text, nullptr));
    EXPECT_STREQ("default", text);

    // Into a buffer: data of any type, terminated, or the default.
    char buffer[6];
    // A size of 6 fits "plain" and its terminator, and 5 does not. "abc" needs 4 bytes once a
    // terminator is added, so a size of 3 fails.
    EXPECT_TRUE(profile.getString("sz", buffer, 6, "d"));
    EXPECT_STREQ("plain", buffer);
    EXPECT_FALSE(profile.getString("sz", buffer, 5, "d"));
    EXPECT_STREQ("d", buffer);
    EXPECT_TRUE(profile.getString("unterminated", buffer, 6, "d"));
    EXPECT_STREQ("abc", buffer);
    EXPECT_FALSE(profile.getString("unterminated", buffer, 3, "d")); // no room for a terminator
    EXPECT_STREQ("d", buffer);
    EXPECT_TRUE(profile.getString("dword", buffer, 6, "d"));
    EXPECT_STREQ("1", buffer);
}

TEST_F(Profile, RegistryBinary)
{
    setRaw("", "three", REG_BINARY, "\x01\x02\x03", 3);
    tProfile profile(HKEY_CURRENT_USER, m_keyPath.c_str(), 0);
    unsigned char buffer[8] = {0};
    int length = -1;
    // With length given, the call succeeds when the data fits and reports its size. Without it,
    // the call succeeded here only when the buffer size equals the data size: 8 fails and 3
    // succeeds.
    EXPECT_TRUE(profile.getBinary("three", buffer, 8, &length));
    EXPECT_EQ(3, length);
    EXPECT_FALSE(profile.getBinary("three", buffer, 8, nullptr));
    EXPECT_TRUE(profile.getBinary("three", buffer, 3, nullptr));
    EXPECT_FALSE(profile.getBinary("three", buffer, 2, &length)); // does not fit
    EXPECT_EQ(0, length);
    unsigned char* array = nullptr;
    // This form allocates the array with new[], which the caller frees with delete[]. A missing
    // value leaves array null and length 0.
    EXPECT_TRUE(profile.getBinary("three", &array, &length));
    EXPECT_EQ(3, length);
    EXPECT_EQ(0, memcmp(array, "\x01\x02\x03", 3));
    delete[] array;
    std::vector<unsigned char> big(5000, 0x5a);
    EXPECT_TRUE(profile.setBinary("big", big.data(), (int)big.size()));
    EXPECT_TRUE(profile.getBinary("big", &array, &length));
    EXPECT_EQ(5000, length);
    EXPECT_EQ(0x5a, array[4999]);
    delete[] array;
    EXPECT_FALSE(profile.getBinary("missing", &array, &length));
    EXPECT_EQ(nullptr, array);
    EXPECT_EQ(0, length);
}

TEST_F(Profile, ProgramKeyIsCreatedAtConstruction)
{
    std::string name = "OrvaneTest_tprofile_" + std::to_string(GetCurrentProcessId());
    std::string full = "software\\Pellmark\\Orvane\\" + name;
    {
        // The two-argument constructor names a key below the program key. Read-only on a missing
        // key neither opens nor creates it, so reads give the default and writes fail.
        tProfile readOnly(PF_READONLY, name.c_str());
        EXPECT_FALSE(readOnly.isOpen());
        EXPECT_FALSE(registryKeyExists(HKEY_CURRENT_USER, full));
        int value = 0;
        EXPECT_FALSE(readOnly.getInt("x", &value, 3));
        EXPECT_EQ(3, value);
        EXPECT_FALSE(readOnly.setInt("x", 1));
    }
    {
        // A writable profile creates the key. keyPath reports the name relative to the program
        // key.
        tProfile profile(0, name.c_str());
        EXPECT_TRUE(profile.isOpen());
        EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, full));
        EXPECT_STREQ(name.c_str(), profile.keyPath());
    }
    {
        // Read-only profiles open what exists and write nothing.
        tProfile readOnly(PF_READONLY, name.c_str());
        // The key now exists, so it opens, yet the write is refused and leaves no value.
        EXPECT_TRUE(readOnly.isOpen());
        EXPECT_FALSE(readOnly.setInt("x", 1));
        EXPECT_FALSE(readOnly.hasValue("x"));
    }
    // This key lies outside the test root, so the fixture's TearDown would not remove it.
    deleteRegistryTree(HKEY_CURRENT_USER, full);
}

// The library knows no product: the program key and the default ini file are
// named by what the program handed in (VORN_setProductNames).
TEST_F(Profile, ProgramKeyAndFileNamedByTheProduct)
{
    // The product names are saved here and restored at 985. The process id keeps the maker name
    // unique, so the program key and the default ini file are both derived from the names handed
    // in.
    tProductNames saved = VORN_productNames();
    std::string maker = "OrvaneTestMaker_" + std::to_string(GetCurrentProcessId());
    VORN_setProductNames(maker.c_str(), "Product", nullptr);
    {
        tProfile profile(0, "key");
        EXPECT_TRUE(profile.isOpen());
        EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, "software\\" + maker + "\\Product\\key"));
        tProfile ini(PF_INI, "settings");
        ASSERT_TRUE(ini.isOpen());
        EXPECT_EQ(std::string(tdataFolder(0)) + "\\Product.ini", ini.getFilePath());
    }
    VORN_setProductNames(saved.maker, saved.product, saved.caption);
    deleteRegistryTree(HKEY_CURRENT_USER, "software\\" + maker);
    // The folders made for the file go too: IniDefaultFileAndNames sees them missing.
    DeleteFileA((std::string(tdataFolder(0)) + "\\Product.ini").c_str());
    RemoveDirectoryA(tdataFolder(0));
    RemoveDirectoryA(tdataFolder(1));
}

TEST_F(Profile, RegistryMoves)
{
    tProfile profile(HKEY_CURRENT_USER, m_keyPath.c_str(), 0);
    // A writable profile creates each missing level. moveToParent drops the last level, and moveTo
    // takes a full path.
    EXPECT_TRUE(profile.moveToSubkey("a\\b"));
    EXPECT_STREQ((m_keyPath + "\\a\\b").c_str(), profile.keyPath());
    EXPECT_TRUE(profile.setInt("deep", 1));
    EXPECT_EQ((DWORD)REG_DWORD, rawType("a\\b", "deep"));
    EXPECT_TRUE(profile.moveToParent());
    EXPECT_STREQ((m_keyPath + "\\a").c_str(), profile.keyPath());
    EXPECT_TRUE(profile.hasSubkey("b"));
    EXPECT_FALSE(profile.hasSubkey("c"));
    EXPECT_TRUE(profile.moveTo(m_keyPath.c_str()));
    EXPECT_TRUE(profile.hasSubkey("a\\b"));

    tProfile readOnly(HKEY_CURRENT_USER, m_keyPath.c_str(), PF_READONLY);
    // A read-only move to a missing subkey fails, creates nothing, and leaves the profile closed.
    EXPECT_FALSE(readOnly.moveToSubkey("missing"));
    EXPECT_FALSE(readOnly.isOpen());
    EXPECT_FALSE(registryKeyExists(HKEY_CURRENT_USER, m_keyPath + "\\missing"));

    // A profile made from another one: its own handle on the same key.
    tProfile child(profile, "a");
    // The child has its own handle, so closing the parent at 1020 does not stop it from writing.
    EXPECT_TRUE(child.isOpen());
    EXPECT_STREQ((m_keyPath + "\\a").c_str(), child.keyPath());
    EXPECT_TRUE(child.hasSubkey("b"));
    tProfile readOnlyChild(profile, "a", PF_READONLY);
    EXPECT_TRUE(readOnlyChild.isReadOnly());
    EXPECT_FALSE(readOnlyChild.setInt("x", 1));
    profile.close();
    EXPECT_TRUE(child.setInt("still", 1));
}

TEST_F(Profile, RegistryEnumerationGrowsItsBuffer)
{
    tProfile profile(HKEY_CURRENT_USER, m_keyPath.c_str(), 0);
    // 16383 and 255 characters are the registry's limits for value and key names. Enumerating into
    // a buffer of 8 has to grow it to return the names whole.
    std::string longValue(16383, 'v');
    std::string longKey(255, 'k');
    EXPECT_TRUE(profile.setInt(longValue.c_str(), 1));
    EXPECT_TRUE(profile.setInt("short", 2));
    {
        tProfile sub(profile, longKey.c_str());
        EXPECT_TRUE(sub.isOpen());
    }
    tstrBuf<8> name; // far too small at first
    std::vector<std::string> values;
    for (int i = 0; profile.enumValue(i, name); ++i)
        values.push_back(name.c_str());
    ASSERT_EQ(2u, values.size());
    // The registry fixes no enumeration order, so either index may hold the long name.
    EXPECT_TRUE(values[0] == longValue || values[1] == longValue);
    tstrBuf<8> keyName;
    EXPECT_TRUE(profile.enumSubkey(0, keyName));
    EXPECT_EQ(longKey, keyName.c_str());
    // Past the last subkey it returns false and clears the name.
    EXPECT_FALSE(profile.enumSubkey(1, keyName));
    EXPECT_STREQ("", keyName);
    EXPECT_FALSE(profile.isEmpty());
    EXPECT_EQ(2, profile.valueCount());
    // A writable child creates "empty" with nothing in it. The read-only "missing" does not open
    // and counts 0 values.
    tProfile empty(profile, "empty");
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(0, empty.valueCount());
    tProfile missing(profile, "missing", PF_READONLY);
    EXPECT_EQ(0, missing.valueCount());
}

TEST_F(Profile, RegistryDeleteAndClear)
{
    tProfile profile(HKEY_CURRENT_USER, m_keyPath.c_str(), 0);
    {
        // The scope closes these child profiles before their keys are deleted.
        tProfile deep(profile, "top\\middle\\bottom");
        deep.setInt("v", 1);
        tProfile other(profile, "top\\side");
        other.setString("s", "x");
    }
    profile.setInt("value", 1);
    {
        AssertCapture capture;
        EXPECT_FALSE(profile.deleteKey("top", false));
        EXPECT_EQ(
            "tProfile::deleteKey: attempt to delete a key which has subkeys; use the recursive option if "
            "this is your purpose",
            capture.last());
    }
    EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, m_keyPath + "\\top\\middle\\bottom"));
    // Unlike deleteKey, this fails without an assertion, because the registry itself refuses a key
    // that has subkeys.
    EXPECT_FALSE(profile.deleteSubkey("top")); // the registry deletes only a key without subkeys
    EXPECT_TRUE(profile.deleteKey("top", true));
    EXPECT_FALSE(registryKeyExists(HKEY_CURRENT_USER, m_keyPath + "\\top"));
    // The key is already gone, so a second delete fails, as does the second deleteValue.
    EXPECT_FALSE(profile.deleteKey("top", true));
    EXPECT_TRUE(profile.deleteValue("value"));
    EXPECT_FALSE(profile.deleteValue("value"));

    {
        tProfile a(profile, "a\\b");
        a.setInt("x", 1);
    }
    profile.setInt("y", 2);
    tProfile readOnly(HKEY_CURRENT_USER, m_keyPath.c_str(), PF_READONLY);
    EXPECT_FALSE(readOnly.clear());
    EXPECT_FALSE(readOnly.deleteKey("a", true));
    // clear removes the values and subkeys but keeps the key itself.
    EXPECT_TRUE(profile.clear());
    EXPECT_TRUE(profile.isEmpty());
    EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, m_keyPath));
}

TEST_F(Profile, RegistryCopyAndCompare)
{
    setRaw("source", "multi", REG_MULTI_SZ, "a\0b\0\0", 5);
    setRaw("source", "big", REG_BINARY, std::string(3000, 'b').data(), 3000);
    setRaw("source\\sub", "n", REG_DWORD, "\x05\0\0\0", 4);
    tProfile source(HKEY_CURRENT_USER, (m_keyPath + "\\source").c_str(), PF_READONLY);
    tProfile destination(HKEY_CURRENT_USER, (m_keyPath + "\\destination").c_str(), 0);
    // Within the registry the copy recurses into subkeys and keeps each raw type.
    EXPECT_TRUE(destination.copyKey(source));
    std::string data;
    EXPECT_EQ((DWORD)REG_MULTI_SZ, rawType("destination", "multi", &data)); // unchanged within the registry
    EXPECT_EQ(std::string("a\0b\0\0", 5), data);
    EXPECT_EQ((DWORD)REG_DWORD, rawType("destination\\sub", "n"));
    EXPECT_TRUE(destination.compareValue(source, "multi"));
    EXPECT_TRUE(destination.compareValue(source, "big"));
    // Within one backend, a value missing on both sides compares equal. Across backends it does
    // not (1302).
    EXPECT_TRUE(destination.compareValue(source, "missing")); // both missing
    EXPECT_FALSE(destination.compareValue(source, "multi", "big"));
    EXPECT_TRUE(destination.copyValue(source, "multi", "renamed"));
    EXPECT_TRUE(destination.compareValue(source, "renamed", "multi"));
    EXPECT_FALSE(destination.copyValue(source, "missing"));
    EXPECT_FALSE(source.copyValue(destination, "renamed")); // read-only destination
}

TEST_F(Profile, RegistryRootNames)
{
    // Only the exact upper-case names match, and a null name gives null. A root with no name in
    // the table gives "".
    EXPECT_EQ(HKEY_LOCAL_MACHINE, TREG_rootFromName("HKEY_LOCAL_MACHINE"));
    EXPECT_EQ(HKEY_CURRENT_USER, TREG_rootFromName("HKEY_CURRENT_USER"));
    EXPECT_EQ(HKEY_CLASSES_ROOT, TREG_rootFromName("HKEY_CLASSES_ROOT"));
    EXPECT_EQ(HKEY_USERS, TREG_rootFromName("HKEY_USERS"));
    EXPECT_EQ(nullptr, TREG_rootFromName("hkey_users"));
    EXPECT_EQ(nullptr, TREG_rootFromName(nullptr));
    EXPECT_STREQ("HKEY_USERS", TREG_rootName(HKEY_USERS));
    EXPECT_STREQ("", TREG_rootName(HKEY_CURRENT_CONFIG));
}

TEST_F(Profile, GetBool)
{
    tProfile profile(HKEY_CURRENT_USER, m_keyPath.c_str(), 0);
    profile.setInt("one", 1);
    profile.setInt("two", 2);
    bool value = false;
    EXPECT_TRUE(profile.getBool("one", &value, false));
    EXPECT_TRUE(value);
    EXPECT_FALSE(profile.getBool("missing", &value, true));
    EXPECT_TRUE(value);
    AssertCapture capture;
    // 2 reads as true but raises one assertion, since only 0 and 1 are expected.
    EXPECT_TRUE(profile.getBool("two", &value, false));
    EXPECT_TRUE(value);
    EXPECT_EQ(1, capture.count());
}

// ---- Ini files.

TEST_F(Profile, IniDefaultFileAndNames)
{
    // The default ini file is Orvane.ini in this folder below the redirected AppData.
    std::string data = g_appData + "\\Pellmark\\Orvane";
    {
        tProfile profile(PF_INI | PF_READONLY);
        EXPECT_FALSE(profile.isOpen()); // no Orvane.ini yet: nothing created
        EXPECT_EQ(nullptr, profile.getFilePath());
        EXPECT_FALSE(fileExists(data));
        tProfile named(PF_INI | PF_READONLY, nullptr, "other.ini");
        EXPECT_FALSE(named.isOpen());
    }
    {
        // A writable profile makes the folders at once, but the file only when the tree is
        // released.
        tProfile profile(PF_INI, "settings");
        ASSERT_TRUE(profile.isOpen());
        EXPECT_STREQ((data + "\\Orvane.ini").c_str(), profile.getFilePath());
        EXPECT_TRUE(fileExists(data)); // the folders, for the file to come
        EXPECT_TRUE(profile.setInt("x", 1));
        // A bare name resolves into the same folder. Switching releases the previous tree, which
        // writes Orvane.ini, and leaves the profile at the root, hence the empty keyPath.
        EXPECT_TRUE(profile.openFile("other.ini"));
        EXPECT_STREQ((data + "\\other.ini").c_str(), profile.getFilePath());
        EXPECT_STREQ("", profile.keyPath());
        EXPECT_TRUE(fileExists(data + "\\Orvane.ini")); // released: written
        // A full path is used as it is.
        EXPECT_TRUE(profile.openFile(m_ini.c_str()));
        EXPECT_STREQ(m_ini.c_str(), profile.getFilePath());
    }
    EXPECT_EQ("\r\n\r\n[settings]\r\nx=1\r\n\r\n", readFile(data + "\\Orvane.ini"));
    EXPECT_FALSE(fileExists(data + "\\other.ini")); // nothing changed in it
}

TEST_F(Profile, IniReadOnlyOnAMissingFile)
{
    // Read-only on a file in a missing folder opens nothing. Reads give the default, writes and
    // moves fail, and closing creates no folder.
    std::string missing = m_folder.file("sub\\missing.ini");
    tProfile profile(PF_INI | PF_READONLY, "s", missing.c_str());
    EXPECT_FALSE(profile.isOpen());
    int value = 0;
    EXPECT_FALSE(profile.getInt("x", &value, 4));
    EXPECT_EQ(4, value);
    EXPECT_FALSE(profile.setInt("x", 1));
    EXPECT_FALSE(profile.moveToSubkey("a"));
    EXPECT_TRUE(profile.isEmpty());
    profile.close();
    EXPECT_FALSE(fileExists(m_folder.file("sub")));
}

TEST_F(Profile, IniMovesAndSharing)
{
    tProfile profile(PF_INI, nullptr, m_ini.c_str());
    // Ini keys are section paths joined by backslashes. Moving creates the intermediate "a" as an
    // empty section of its own, which appears in the file at 1216.
    EXPECT_TRUE(profile.moveToSubkey("a\\b"));
    EXPECT_STREQ("a\\b", profile.keyPath());
    EXPECT_TRUE(profile.setInt("v", 1));
    EXPECT_TRUE(profile.moveToParent());
    EXPECT_STREQ("a", profile.keyPath());
    EXPECT_TRUE(profile.hasSubkey("b"));
    EXPECT_FALSE(profile.moveToParent()); // a single level
    EXPECT_TRUE(profile.moveTo("a\\b"));
    int value = 0;
    EXPECT_TRUE(profile.getInt("v", &value, 0));

    // Another profile on the same file shares the tree; the file is written
    // when the last of them closes.
    tProfile second(PF_INI, "a\\b", m_ini.c_str());
    // Both profiles hold the one cached tree, so a value written through one is read through the
    // other at once.
    EXPECT_TRUE(second.getInt("v", &value, 0));
    EXPECT_TRUE(second.setInt("w", 2));
    EXPECT_TRUE(profile.getInt("w", &value, 0));
    EXPECT_EQ(2, value);
    tProfile child(profile, "c", PF_READONLY);
    // Read-only does not create the missing "c", so the child stays closed.
    EXPECT_FALSE(child.isOpen()); // read-only: not created
    profile.close();
    child.close();
    EXPECT_FALSE(fileExists(m_ini));
    second.close();
    EXPECT_EQ("\r\n\r\n[a]\r\n\r\n[a\\b]\r\nv=1\r\nw=2\r\n\r\n", readFile(m_ini));
}

TEST_F(Profile, IniTypesNeverChange)
{
    // Once an ini value has a type, it keeps it: setString on an int fails, and getInt64 on a
    // 32-bit int gives the default 9.
    tProfile profile(PF_INI, "s", m_ini.c_str());
    EXPECT_TRUE(profile.setInt("i", 1));
    EXPECT_EQ(VT_INT32, profile.getType("i"));
    EXPECT_FALSE(profile.setString("i", "x"));
    EXPECT_TRUE(profile.setReal("r", 2.5));
    EXPECT_EQ(VT_REAL, profile.getType("r"));
    long long q;
    EXPECT_FALSE(profile.getInt64("i", &q, 9));
    EXPECT_EQ(9, q);
    EXPECT_FALSE(profile.hasValue("missing"));
    EXPECT_EQ(VT_NONE, profile.getType("missing"));
}

TEST_F(Profile, IniDeleteAndClear)
{
    tProfile profile(PF_INI, "root", m_ini.c_str());
    {
        tProfile deep(profile, "top\\middle");
        deep.setInt("v", 1);
    }
    profile.setInt("value", 1);
    // Only the values of "root" itself count, not those in its subsections.
    EXPECT_EQ(1, profile.valueCount());
    {
        AssertCapture capture;
        EXPECT_FALSE(profile.deleteKey("top", false));
        EXPECT_EQ(1, capture.count());
    }
    EXPECT_TRUE(profile.deleteKey("top", true));
    EXPECT_FALSE(profile.hasSubkey("top"));
    {
        tProfile other(profile, "x\\y");
    }
    // Unlike the registry's refusal at 1074, deleting an ini subkey takes its whole subtree.
    EXPECT_TRUE(profile.deleteSubkey("x")); // with its subtree
    EXPECT_FALSE(profile.hasSubkey("x"));
    tProfile readOnly(PF_INI | PF_READONLY, "root", m_ini.c_str());
    EXPECT_FALSE(readOnly.deleteValue("value"));
    EXPECT_FALSE(readOnly.clear());
    EXPECT_TRUE(profile.clear());
    EXPECT_TRUE(profile.isEmpty());
    EXPECT_EQ(0, profile.valueCount());
}

// ---- Across the backends.

TEST_F(Profile, CopyAndCompareAcrossBackends)
{
    // The copy returns false because one value, the big-endian DWORD, has no type here, yet it
    // copies all the others. Every string form becomes VT_STRING, the multi-string is joined by
    // TAB, and 8 bytes stay VT_BINARY on the ini side.
    const double real = 1.5;
    setRaw("", "sz", REG_SZ, "text", 5);
    setRaw("", "expand", REG_EXPAND_SZ, "%TEMP%\\x", 9);
    setRaw("", "multi", REG_MULTI_SZ, "a\0b\0\0", 5);
    setRaw("", "dword", REG_DWORD, "\x07\0\0\0", 4);
    setRaw("", "qword", REG_QWORD, "\x01\0\0\0\0\0\0\x80", 8);
    setRaw("", "bytes", REG_BINARY, "\x00\xff\x10", 3);
    setRaw("", "real", REG_BINARY, &real, 8);
    setRaw("", "bigendian", REG_DWORD_BIG_ENDIAN, "\0\0\0\x01", 4);
    setRaw("sub\\deeper", "n", REG_DWORD, "\x01\0\0\0", 4);
    tProfile registry(HKEY_CURRENT_USER, m_keyPath.c_str(), PF_READONLY);
    {
        tProfile ini(PF_INI, "snapshot", m_ini.c_str());
        EXPECT_FALSE(ini.copyKey(registry)); // everything but the big-endian value
        EXPECT_EQ(VT_STRING, ini.getType("sz"));
        EXPECT_EQ(VT_STRING, ini.getType("expand"));
        EXPECT_EQ(VT_STRING, ini.getType("multi"));
        EXPECT_EQ(VT_INT32, ini.getType("dword"));
        EXPECT_EQ(VT_INT64, ini.getType("qword"));
        EXPECT_EQ(VT_BINARY, ini.getType("bytes"));
        EXPECT_EQ(VT_BINARY, ini.getType("real")); // 8 bytes are kept as bytes
        EXPECT_EQ(VT_NONE, ini.getType("bigendian"));
        tstr text;
        EXPECT_TRUE(ini.getString("multi", text, nullptr));
        EXPECT_STREQ("a\tb\t\t", text);
        EXPECT_TRUE(ini.hasSubkey("sub\\deeper"));
    }
    // Through the file and back.
    tProfile ini(PF_INI, "snapshot", m_ini.c_str());
    // The first ini profile is closed, so this one reads the file written from the tree. Each
    // value must compare equal in both directions.
    const char* names[] = {"sz", "expand", "multi", "dword", "qword", "bytes", "real"};
    for (const char* name : names) {
        EXPECT_TRUE(ini.compareValue(registry, name)) << name;
        EXPECT_TRUE(registry.compareValue(ini, name)) << name;
    }
    EXPECT_FALSE(ini.compareValue(registry, "bigendian"));
    EXPECT_FALSE(ini.compareValue(registry, "missing")); // across the backends, missing is no match
    EXPECT_FALSE(ini.compareValue(registry, "sz", "expand"));
    EXPECT_FALSE(ini.compareValue(registry, "dword", "qword"));
    // Separators: the registry scanner compares with ";".
    tstr mine, theirs;
    // A multi-string matches only when both sides are read with the same separator.
    ini.getString("multi", mine, nullptr, ';');
    registry.getString("multi", theirs, nullptr, ';');
    EXPECT_STREQ(theirs, mine);

    // Copying back, the text forms come back as REG_SZ, and the multi-string keeps its TABs plus a
    // terminator, 6 bytes in all. The 8 bytes stay REG_BINARY, the QWORD stays REG_QWORD, and
    // nested keys are recreated.
    tProfile back(HKEY_CURRENT_USER, (m_keyPath + "\\back").c_str(), 0);
    EXPECT_TRUE(back.copyKey(ini));
    EXPECT_EQ((DWORD)REG_SZ, rawType("back", "expand")); // an expandable text comes back as REG_SZ
    std::string data;
    EXPECT_EQ((DWORD)REG_SZ, rawType("back", "multi", &data));
    EXPECT_EQ(std::string("a\tb\t\t\0", 6), data);
    EXPECT_EQ((DWORD)REG_BINARY, rawType("back", "real", &data));
    EXPECT_EQ(8u, data.size());
    EXPECT_EQ((DWORD)REG_QWORD, rawType("back", "qword"));
    EXPECT_EQ((DWORD)REG_DWORD, rawType("back\\sub\\deeper", "n"));
    EXPECT_TRUE(back.compareValue(ini, "real"));
    EXPECT_FALSE(back.compareValue(registry, "expand")); // REG_SZ against REG_EXPAND_SZ
}

// Every 8-byte binary reads as a real from the registry, but its bytes need
// not be a double that "%g" writes back whole: stored as bytes, the snapshot
// reads back identical and is not reported as changed at every run.
TEST_F(Profile, EightByteBinariesReadBackIdentical)
{
    // Each case is stored as 8 raw bytes, which the registry reports as VT_REAL. Each must copy to
    // the ini file and compare equal there and, after reopening, from the file in both directions.
    struct Case {
        const char* name;
        const char* bytes;
    };
    const Case cases[] = {
        {"stamp", "\x12\x34\x56\x78\x9a\xbc\x3f\x40"}, // a double of more than six digits
        {"nan", "\x01\x00\x00\x00\x00\x00\xf8\x7f"},   // no number at all
        {"negativeZero", "\x00\x00\x00\x00\x00\x00\x00\x80"},
        {"denormal", "\x01\x00\x00\x00\x00\x00\x00\x00"},
        {"half", "\x00\x00\x00\x00\x00\x00\xe0\x3f"}, // 0.5
    };
    for (const Case& c : cases)
        setRaw("", c.name, REG_BINARY, c.bytes, 8);
    tProfile registry(HKEY_CURRENT_USER, m_keyPath.c_str(), PF_READONLY);
    {
        tProfile ini(PF_INI, "s", m_ini.c_str());
        for (const Case& c : cases) {
            EXPECT_EQ(VT_REAL, registry.getType(c.name)) << c.name;
            EXPECT_TRUE(ini.copyValue(registry, c.name)) << c.name;
            EXPECT_TRUE(ini.compareValue(registry, c.name)) << c.name;
        }
    }
    {
        tProfile reread(PF_INI, "s", m_ini.c_str());
        for (const Case& c : cases) {
            EXPECT_TRUE(reread.compareValue(registry, c.name)) << c.name;
            EXPECT_TRUE(registry.compareValue(reread, c.name)) << c.name;
        }
        // Other bytes are a change.
        unsigned char other[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // Any other 8 bytes compare as a change.
        reread.setBinary("half", other, 8);
        EXPECT_FALSE(reread.compareValue(registry, "half"));
    }
    // Snapshots of earlier versions hold reals: they still read, and compare
    // as reals (a value "%g" kept whole is no change).
    writeFile(m_ini, "[s]\r\nhalf=real:0.5\r\nstamp=real:0.123457\r\n");
    // Values read as "real:" text are typed VT_REAL and compared as numbers: "0.5" matches in
    // full, while the six digits kept for "stamp" do not match the registry's value.
    tProfile older(PF_INI, "s", m_ini.c_str());
    EXPECT_EQ(VT_REAL, older.getType("half"));
    EXPECT_TRUE(older.compareValue(registry, "half"));
    EXPECT_FALSE(older.compareValue(registry, "stamp"));
}

// A section name with an empty level (a hand-edited [taskSnapshot\] or
// [taskSnapshot\\x]) is a key without a name, which resolves to its parent:
// deleting by such a name must delete nothing, rather than the parent's
// other subkeys and then itself without end.
TEST_F(Profile, EmptyAndSelfReferringNamesNeverDeleteTheCurrentKey)
{
    // The file holds sections named with such empty levels. Each name must fail all three
    // deletions and leave the subkeys and values of taskSnapshot in place.
    const char* const names[] = {"", "\\", "\\x", "a\\", "a\\\\b"};
    writeFile(m_ini, "[taskSnapshot]\r\nv=1\r\n[taskSnapshot\\]\r\nw=1\r\n[taskSnapshot\\a]\r\nx=1\r\n"
                     "[taskSnapshot\\\\x]\r\ny=2\r\n[taskSnapshot\\b]\r\nz=3\r\n");
    {
        tProfile tasks(PF_INI, "taskSnapshot", m_ini.c_str());
        for (const char* name : names) {
            EXPECT_FALSE(tasks.deleteKey(name, true)) << name;
            EXPECT_FALSE(tasks.deleteKey(name, false)) << name;
            EXPECT_FALSE(tasks.deleteSubkey(name)) << name;
        }
        EXPECT_TRUE(tasks.hasSubkey("a"));
        EXPECT_TRUE(tasks.hasSubkey("b"));
        EXPECT_TRUE(tasks.hasValue("v"));
        // Pruning as the task scanner does: every record it can name goes.
        tstr name;
        // The index advances only when a deletion fails, because a success shifts the later
        // subkeys down. The unnamed subkey left over cannot be deleted, and skipping past it ends
        // the loop.
        for (int index = 0; tasks.enumSubkey(index, name);)
            if (!tasks.deleteKey(name, true))
                ++index;
        EXPECT_FALSE(tasks.hasSubkey("a"));
        EXPECT_FALSE(tasks.hasSubkey("b"));
        EXPECT_TRUE(tasks.enumSubkey(0, name));
        EXPECT_STREQ("", name);
        EXPECT_FALSE(tasks.enumSubkey(1, name));
        EXPECT_TRUE(tasks.hasValue("v"));
    }
    // The registry opens an empty path as the key itself.
    setRaw("a", "v", REG_DWORD, "\x01\0\0\0", 4);
    // On the registry the same names fail to delete and leave a and b\c alone, while the named key
    // b is removed with its subtree.
    setRaw("b\\c", "v", REG_DWORD, "\x01\0\0\0", 4);
    tProfile key(HKEY_CURRENT_USER, m_keyPath.c_str(), 0);
    for (const char* name : names) {
        EXPECT_FALSE(key.deleteKey(name, true)) << name;
        EXPECT_FALSE(key.deleteSubkey(name)) << name;
    }
    EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, m_keyPath + "\\a"));
    EXPECT_TRUE(registryKeyExists(HKEY_CURRENT_USER, m_keyPath + "\\b\\c"));
    EXPECT_TRUE(key.deleteKey("b", true));
    EXPECT_FALSE(registryKeyExists(HKEY_CURRENT_USER, m_keyPath + "\\b"));
}

TEST_F(Profile, CopyWithinIniFiles)
{
    tProfile a(PF_INI, "a", m_ini.c_str());
    a.setString("s", "x");
    a.setInt("i", 1);
    tProfile b(PF_INI, "b", m_ini.c_str());
    EXPECT_TRUE(b.copyKey(a));
    EXPECT_TRUE(b.compareValue(a, "s"));
    EXPECT_TRUE(b.compareValue(a, "missing")); // both missing, one backend
    b.setInt("s2", 2);
    EXPECT_FALSE(b.copyValue(a, "s", "s2")); // another type there
    tProfile readOnly(PF_INI | PF_READONLY, "c", m_ini.c_str());
    EXPECT_FALSE(readOnly.copyValue(a, "s"));
    EXPECT_FALSE(readOnly.copyKey(a));
}

// The names the registry allows that the plain ini format could not carry:
// a snapshot of them must come back under the same names, or every run would
// report them as new.
TEST_F(Profile, NastyRegistryNamesSurviveTheSnapshot)
{
    // Each value holds its own name as data, so a comparison checks that the name and the content
    // came back together. The last name has 16003 characters, within the registry's 16383.
    std::vector<std::string> valueNames = {"a=b",
                                           "==",
                                           ";comment",
                                           "[section]",
                                           "[x",
                                           " lead",
                                           "trail ",
                                           "  both  ",
                                           "\ttab",
                                           "cr\rlf\nx",
                                           "\"quoted\"",
                                           "\"",
                                           "a&amp;b",
                                           "a&#61;b",
                                           "back\\slash",
                                           "",
                                           "x=y;z[w] \"&#13;\"",
                                           std::string(16000, '=') + "end"};
    std::vector<std::string> keyNames = {"k]ey", "[k", " blank ", "a=b", ";k", "\"q\"", "&amp;", "k&#92;"};
    for (const std::string& name : valueNames)
        setRaw("", name.c_str(), REG_SZ, name.c_str(), (DWORD)name.size() + 1);
    for (const std::string& name : keyNames)
        setRaw(name, name.c_str(), REG_SZ, "in a key", 9);
    // Line breaks in key names, where the registry takes them.
    HKEY probe;
    // Created only where the registry accepts the line break; only then is the name added to the
    // expected subkeys.
    std::string breakKey = m_keyPath + "\\line\nbreak";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, breakKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &probe,
                        nullptr) == ERROR_SUCCESS) {
        RegCloseKey(probe);
        keyNames.push_back("line\nbreak");
        setRaw("line\nbreak", "line\nbreak", REG_SZ, "in a key", 9);
    }

    tProfile registry(HKEY_CURRENT_USER, m_keyPath.c_str(), PF_READONLY);
    {
        // Closing this scope writes the file, so the snapshot below is read back from disk.
        tProfile snapshot(PF_INI, "regSnapshot\\custom", m_ini.c_str());
        EXPECT_TRUE(snapshot.copyKey(registry));
    }
    tProfile snapshot(PF_INI, "regSnapshot\\custom", m_ini.c_str());
    tstr name;
    int count = 0;
    // Every name that comes back must exist in the registry, and the equal count at 1481 shows
    // that none was lost or duplicated.
    for (int i = 0; snapshot.enumValue(i, name); ++i, ++count)
        EXPECT_TRUE(registry.hasValue(name)) << "came back as: " << name.c_str();
    EXPECT_EQ((int)valueNames.size(), count);
    for (const std::string& value : valueNames)
        EXPECT_TRUE(snapshot.compareValue(registry, value.c_str())) << value;
    count = 0;
    // Inside each subkey, the value named like the key must match between the live key and the
    // snapshot.
    for (int i = 0; snapshot.enumSubkey(i, name); ++i, ++count) {
        EXPECT_TRUE(registry.hasSubkey(name)) << "came back as: " << name.c_str();
        tProfile live(registry, name);
        tProfile kept(snapshot, name, PF_READONLY);
        EXPECT_TRUE(kept.compareValue(live, name)) << name.c_str();
    }
    EXPECT_EQ((int)keyNames.size(), count);
    // Unchanged names are written as they were.
    std::string file = readFile(m_ini);
    // The expected lines show the forms written to the file: data is quoted with & written as
    // &amp;, a name may stand bare or quoted, and a bracket inside a key name stays as it is in
    // the section header.
    EXPECT_NE(std::string::npos, file.find("\r\na&amp;b=\"a&amp;amp;b\"\r\n"));
    EXPECT_NE(std::string::npos, file.find("\r\n[x=\"[x\"\r\n"));
    EXPECT_NE(std::string::npos, file.find("\r\n\"a&#61;b\"=\"a=b\"\r\n"));
    EXPECT_NE(std::string::npos, file.find("[regSnapshot\\custom\\k]ey]"));
}

} // namespace
