// Names outside the code page: the exact code page form of a UTF-16 name,
// its display form, the UTF-16 listings of a registry key and a folder, and
// the refusal of paths that a call would take for a pattern.
#include "t_file.h"
#include "t_wideName.h"
#include "win32/wutil.h"
#include "win32/wwideNames.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// True when the code page writes `character` exactly.
bool codePageWrites(wchar_t character)
{
    wchar_t text[2] = {character, 0};
    tstr ansi;
    return tnameToAnsi(text, ansi);
}

struct NameCase {
    const wchar_t* wide;
    const char* shown;
};

// Characters that a code page of Western Europe lacks: written "?" (U+4E2D)
// or replaced by a look-alike (U+FF41 full-width "a", U+0436 Cyrillic "zhe").
const NameCase CASES[] = {
    {L"Upd\xFF41ter", "Upd[U+FF41]ter"},
    {L"x\x4E2Dy", "x[U+4E2D]y"},
    {L"\x0436.exe", "[U+0436].exe"},
    {L"smile\xD83D\xDE00", "smile[U+1F600]"},
};

TEST(WideName, ANameThatTheCodePageLacksHasNoExactFormAndIsShownWithItsNumbers)
{
    for (const NameCase& c : CASES) {
        bool lacking = !codePageWrites(c.wide[wcslen(c.wide) - 1]) || !codePageWrites(c.wide[0]) ||
                       !codePageWrites(c.wide[1]);
        if (GetACP() == CP_UTF8 || !lacking)
            continue;
        tstr ansi, shown;
        EXPECT_FALSE(tnameToAnsi(c.wide, ansi)) << c.shown;
        EXPECT_STRNE(ansi.c_str(), "Updater"); // never the look-alike
        tnameDescribe(c.wide, shown);
        EXPECT_STREQ(shown.c_str(), c.shown);
    }
    tstr ansi, shown;
    EXPECT_TRUE(tnameToAnsi(L"OneDrive", ansi));
    EXPECT_STREQ(ansi.c_str(), "OneDrive");
    tnameDescribe(L"OneDrive", shown);
    EXPECT_STREQ(shown.c_str(), "OneDrive");
    EXPECT_TRUE(tnameToAnsi(L"", ansi));
    EXPECT_STREQ(ansi.c_str(), "");
}

TEST(WideName, Utf8KeepsEveryCharacter)
{
    for (const NameCase& c : CASES) {
        tstr utf8;
        tnameToUtf8(c.wide, utf8);
        EXPECT_EQ(tnameFromUtf8(utf8), std::wstring(c.wide)) << c.shown;
    }
    EXPECT_EQ(tnameFromAnsi("plain"), std::wstring(L"plain"));
}

TEST(WideName, WildcardsAreFound)
{
    EXPECT_TRUE(tnameHasWildcard("C:\\a?.lnk"));
    EXPECT_TRUE(tnameHasWildcard("C:\\*"));
    EXPECT_FALSE(tnameHasWildcard("C:\\ab.lnk"));
    EXPECT_TRUE(tnameHasWildcard(L"C:\\a?.lnk"));
    EXPECT_FALSE(tnameHasWildcard(L"C:\\a\x4E2D.lnk"));
}

// "a?.txt" handed to a call that expands wildcards names "ab.txt" and
// "ac.txt": neither the finder nor the recycle bin takes such a path.
TEST(WideName, APathWithAWildcardReachesNoFile)
{
    TempFolder folder("orvane_wwidenames");
    ASSERT_TRUE(writeFile(folder.file("ab.txt"), "b"));
    ASSERT_TRUE(writeFile(folder.file("ac.txt"), "c"));
    tFileFinder finder;
    EXPECT_FALSE(finder.start(folder.file("a?.txt").c_str(), nullptr));
    EXPECT_FALSE(finder.start((folder.path() + "\\*").c_str(), "a*.txt"));
    EXPECT_FALSE(WU_recycle(folder.file("a?.txt").c_str(), false));
    EXPECT_FALSE(WU_recycleWide(tnameFromAnsi(folder.file("a*.txt").c_str()).c_str()));
    EXPECT_TRUE(fileExists(folder.file("ab.txt")));
    EXPECT_TRUE(fileExists(folder.file("ac.txt")));
    // The pattern of the search itself is a pattern.
    int found = 0;
    ASSERT_TRUE(finder.start(folder.c_str(), "a?.txt"));
    while (finder.next())
        found += finder.isExact() ? 1 : 0;
    EXPECT_EQ(found, 2);
}

// A folder listing gives the UTF-16 name of each entry and tells the names
// that the code page form does not reach; tdeleteFiles leaves those alone
// rather than delete what their code page form names.
TEST(WideName, AFolderListingTellsTheNamesTheCodePageCannotWrite)
{
    if (codePageWrites(0xFF41))
        GTEST_SKIP() << "the code page writes the full-width letter";
    TempFolder folder("orvane_wwidenames");
    ASSERT_TRUE(writeFile(folder.file("Updater.txt"), "plain"));
    std::wstring wide = tnameFromAnsi(folder.c_str()) + L"\\Upd\xFF41ter.txt";
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    tFileFinder finder;
    ASSERT_TRUE(finder.start(folder.c_str(), "*"));
    int exact = 0, other = 0;
    while (finder.next()) {
        if (finder.isFolder())
            continue;
        if (finder.isExact()) {
            ++exact;
            EXPECT_STREQ(finder.name(), "Updater.txt");
        } else {
            ++other;
            EXPECT_EQ(std::wstring(finder.wideName()), std::wstring(L"Upd\xFF41ter.txt"));
            EXPECT_STRNE(finder.name(), "Updater.txt");
        }
    }
    finder.end();
    EXPECT_EQ(exact, 1);
    EXPECT_EQ(other, 1);
    EXPECT_FALSE(tdeleteFiles(folder.c_str(), "*.txt"));
    EXPECT_FALSE(fileExists(folder.file("Updater.txt")));
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(wide.c_str());
}

// The registry listing: the value "Upd" + full-width "a" + "ter" beside
// "Updater" is a name of its own, read by its UTF-16 name.
TEST(WideName, ARegistryListingTellsTheNamesTheCodePageCannotWrite)
{
    if (codePageWrites(0xFF41))
        GTEST_SKIP() << "the code page writes the full-width letter";
    const wchar_t* path = L"Software\\Pellmark\\OrvaneTest\\WideNames";
    tRegKey key;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
        ERROR_SUCCESS);
    RegSetValueExW(key.get(), L"Updater", 0, REG_SZ, (const BYTE*)L"plain", sizeof L"plain");
    RegSetValueExW(key.get(), L"Upd\xFF41ter", 0, REG_SZ, (const BYTE*)L"wide", sizeof L"wide");
    tRegKey sub;
    RegCreateKeyExW(key.get(), L"k\x4E2D", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.put(), nullptr);
    std::vector<WU_KeyName> names;
    ASSERT_TRUE(WU_listValueNames(key.get(), names));
    ASSERT_EQ(names.size(), 2u);
    int exact = 0;
    for (const WU_KeyName& name : names) {
        std::wstring text;
        DWORD type = REG_NONE;
        ASSERT_TRUE(WU_readStringW(key.get(), name.wide.c_str(), text, &type, L';'));
        EXPECT_EQ(text, name.exact ? std::wstring(L"plain") : std::wstring(L"wide"));
        exact += name.exact ? 1 : 0;
    }
    EXPECT_EQ(exact, 1);
    ASSERT_TRUE(WU_listSubkeyNames(key.get(), names));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_FALSE(names[0].exact);
    EXPECT_EQ(names[0].wide, std::wstring(L"k\x4E2D"));
    tRegKey opened;
    EXPECT_EQ(WU_openKeyW(key.get(), names[0].wide.c_str(), KEY_READ, opened), ERROR_SUCCESS);
    opened.reset();
    sub.reset();
    key.reset();
    RegDeleteKeyW(HKEY_CURRENT_USER, (std::wstring(path) + L"\\k\x4E2D").c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, path);
}

} // namespace
