// File records: the entry texts and names of the snapshot, live records of
// real files, their hash codes, shortcuts, and the comparison of a live record
// with its snapshot record.
//
// The program's AppData is a temporary folder of its own (set before any
// folder is computed), so Orvane.ini is this test's own.
#include "scan/fileInfo.h"

#include "model/messages.h"

#include "hashcode/thashCodeCrc32.h"
#include "t_inicache.h"
#include "tprofile.h"

#include "app_data.h"
#include "assert_capture.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

namespace {

// This program's own AppData (Orvane.ini and the logs), set before anything
// computes the folders.
const std::string g_appData = useOwnAppData("orvane_fileinfo");

// A global environment whose SetUp runs once before the first test and whose TearDown runs once
// after the last. The message catalogue and the ini cache are ready before any FileInfo loads or
// saves an entry. COM is initialized because makeShortcut and the reading of shortcut records go
// through CoCreateInstance. TearDown releases them in the reverse order.
class FileInfoEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        installDefaultMessages();
        tIniCache::start(1);
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        CoUninitialize();
        tIniCache::end();
    }
};

// Registration happens at namespace scope, so the environment is in place before RUN_ALL_TESTS;
// gtest owns the pointer and deletes it itself.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new FileInfoEnvironment);

// A shortcut file at `path`.
bool makeShortcut(const std::string& path, const char* target, const char* arguments, const char* folder)
{
    // Creates an ANSI shell link, sets its target, arguments and working folder, and writes it
    // through IPersistFile. It returns false if the link object, the IPersistFile interface or the
    // save fails; the results of the three setters are not checked. An existing file at `path` is
    // written over, which lets one test rewrite the same .lnk several times.
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, (void**)&link)))
        return false;
    link->SetPath(target);
    link->SetArguments(arguments);
    link->SetWorkingDirectory(folder);
    IPersistFile* file = nullptr;
    bool saved = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
        wchar_t wide[MAX_PATH];
        // The path is converted from the ANSI code page because IPersistFile::Save takes a wide
        // string; a path longer than MAX_PATH characters does not fit the buffer.
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        saved = SUCCEEDED(file->Save(wide, TRUE));
        file->Release();
    }
    link->Release();
    return saved;
}

// Sets the last-write time (the file systems under Wine keep no settable
// creation time, so the tests change the write time only).
bool setWriteTime(const std::string& path, unsigned long long value)
{
    // The 64-bit count is split into the two halves of a FILETIME; 0x01D3000087654321 gives low
    // 0x87654321 and high 0x01D30000.
    FILETIME time;
    time.dwLowDateTime = (DWORD)value;
    time.dwHighDateTime = (DWORD)(value >> 32);
    // Only FILE_WRITE_ATTRIBUTES is asked for, which is enough for SetFileTime.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // The creation and access times are passed as null, so only the write time changes.
    bool set = SetFileTime(file, nullptr, nullptr, &time) != 0;
    CloseHandle(file);
    return set;
}

// The quick hash of two times, computed here from its definition.
std::string quickHashOf(const FILETIME& creation, const FILETIME& write)
{
    // The 16 bytes are the creation FILETIME followed by the write FILETIME, in that order;
    // swapping them would give a different CRC.
    unsigned char bytes[16];
    memcpy(bytes, &creation, 8);
    memcpy(bytes + 8, &write, 8);
    unsigned crc = 0;
    tHashCodeCrc32(bytes, 16, &crc, true);
    char text[9];
    // The CRC is printed as lowercase hex without leading zeros, so 0x0000abcd becomes "abcd";
    // eight digits and the terminator fit in text[9].
    snprintf(text, sizeof text, "%x", crc);
    return text;
}

// The listing entry of a file.
WIN32_FIND_DATAA listingOf(const std::string& path)
{
    // If the file is not found, the zeroed entry is returned, so its times are all zero.
    WIN32_FIND_DATAA entry = {};
    HANDLE find = FindFirstFileA(path.c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE)
        FindClose(find);
    return entry;
}

// Reads the times from the disk listing at the moment of the call, so it gives the hash the file
// has now.
std::string quickHashOf(const std::string& path)
{
    WIN32_FIND_DATAA entry = listingOf(path);
    return quickHashOf(entry.ftCreationTime, entry.ftLastWriteTime);
}

// A snapshot key of its own in Orvane.ini for each test.
class FileInfoTest : public testing::Test {
protected:
    // Each test writes under its own key, "fileinfo\<test name>", so the cases of one test never
    // see the entries of another. The destructor clears that key so Orvane.ini does not keep them
    // afterwards.
    FileInfoTest() : m_key(PF_INI, keyName().c_str(), nullptr) {}
    ~FileInfoTest() override
    {
        m_key.clear();
    }

    static std::string keyName()
    {
        return std::string("fileinfo\\") + testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    void store(const char* name, const char* text) { m_key.setString(name, text); }
    std::string stored(const char* name)
    {
        tstr text;
        m_key.getString(name, text, "<none>");
        return text.c_str();
    }

    TempFolder m_folder{"orvane_fileinfo"};
    tProfile m_key;
};

// ---- Entry texts and names

struct LoadCase {
    // One entry text, whether loading it gives a missing record, the flags it loads with, and the
    // five fields expected when it does load.
    const char* text;
    bool missing;
    unsigned flags;
    const char* quick;
    const char* deep;
    const char* target;
    const char* arguments;
    const char* folder;
};

TEST_F(FileInfoTest, EntryTextsLoadAsRecords)
{
    // The deep hash may be at most 1024 characters: "1,q," followed by 1024 'a' loads with quick
    // hash "q", while 1025 'a' make the record missing.
    const std::string longHash(1025, 'a');
    const std::string longestHash(1024, 'a');
    const std::string tooLong = "1,q," + longHash;
    const std::string longest = "1,q," + longestHash;
    // The table shows these rules. Flags 4 and 2 gain the file bit (4 gives 5, 2 gives 3). A flag
    // of 0 or 8 followed by hashes becomes 1 or 9. &amp; and &#44; in a field decode to '&' and
    // ','. A file or shortcut flag with no comma-separated fields is missing.
    const LoadCase cases[] = {
        {"0", false, 0, "", "", "", "", ""},                         // a directory
        {"16", false, 16, "", "", "", "", ""},                       // a directory volatile by the user
        {"5", false, 5, "", "", "", "", ""},                         // a file volatile by pattern
        {"4", false, 5, "", "", "", "", ""},                         // the same, file flag implied
        {"3", false, 3, "", "", "", "", ""},                         // an unreadable file
        {"2", false, 3, "", "", "", "", ""},                         // the same, file flag implied
        {"1,12ab,9f0e", false, 1, "12ab", "9f0e", "", "", ""},       // a file with its hashes
        {"17,12ab,9f0e", false, 17, "12ab", "9f0e", "", "", ""},     // volatile by the user
        {"1,,9f0e", false, 1, "", "9f0e", "", "", ""},               // no quick hash yet
        {"0,12ab,9f0e", false, 1, "12ab", "9f0e", "", "", ""},       // hashes make it a file
        {"8,0,c:\\t.exe", false, 9, "0", "", "c:\\t.exe", "", ""},   // the same for a shortcut
        {"9,0,c:\\a&amp;b.exe,-x&#44;y,c:\\w", false, 9, "0", "", "c:\\a&b.exe", "-x,y", "c:\\w"},
        {"9,0,c:\\t.exe", false, 9, "0", "", "c:\\t.exe", "", ""},   // a short record keeps what it has
        {"9,0,c:\\t.exe,-a", false, 9, "0", "", "c:\\t.exe", "-a", ""},
        {longest.c_str(), false, 1, "q", longestHash.c_str(), "", "", ""},
        {"1", true, 0, "", "", "", "", ""},                          // a file needs its hashes
        {"9", true, 0, "", "", "", "", ""},
        {"1,abc", true, 0, "", "", "", "", ""},                      // no second comma
        {"1;abc,def", true, 0, "", "", "", "", ""},
        {"", true, 0, "", "", "", "", ""},
        {"x", true, 0, "", "", "", "", ""},
        {"-1", true, 0, "", "", "", "", ""},
        {"2006/03/05", true, 0, "", "", "", "", ""},                 // the area's date is no record
        {tooLong.c_str(), true, 0, "", "", "", "", ""},
    };
    // Every case writes the same value name "entry", so each load sees only that case's text. A
    // missing record is checked only for its flags.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.text);
        store("entry", c.text);
        FileInfo record(m_key, "entry");
        EXPECT_EQ(record.isMissing(), c.missing);
        EXPECT_EQ(record.flags(), c.flags);
        if (c.missing)
            continue;
        EXPECT_STREQ(record.quickHash(), c.quick);
        EXPECT_STREQ(record.deepHash(), c.deep);
        EXPECT_STREQ(record.target(), c.target);
        EXPECT_STREQ(record.arguments(), c.arguments);
        EXPECT_STREQ(record.workingDirectory(), c.folder);
    }
    // A name never stored in the key loads as missing.
    FileInfo absent(m_key, "absent");
    EXPECT_TRUE(absent.isMissing());
}

TEST_F(FileInfoTest, RecordsSaveInTheirCanonicalText)
{
    // Saving writes the canonical form. Implied file bits are written out ("4" gives "5"), a short
    // shortcut record is padded with empty fields ("9,0,c:\t.exe" gives "9,0,c:\t.exe,,"), and a
    // bare '&' in a field is escaped as &amp;.
    const struct {
        const char* loaded;
        const char* saved;
    } cases[] = {
        {"0", "0"},
        {"16", "16"},
        {"4", "5"},
        {"5", "5"},
        {"2", "3"},
        {"1,12ab,9f0e", "1,12ab,9f0e"},
        {"9,0,c:\\a&amp;b.exe,-x&#44;y&amp;z,c:\\w", "9,0,c:\\a&amp;b.exe,-x&#44;y&amp;z,c:\\w"},
        {"9,0,c:\\t.exe", "9,0,c:\\t.exe,,"},
        {"160,,T,", "161,,T,"}, // found by fuzzing: without the file flag only "160" was written
        {"8,0,&C:\\..,/", "9,0,&amp;C:\\..,/,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loaded);
        store("entry", c.loaded);
        FileInfo record(m_key, "entry");
        ASSERT_FALSE(record.isMissing());
        ASSERT_TRUE(record.save());
        EXPECT_EQ(stored("entry"), c.saved);
    }
}

TEST_F(FileInfoTest, NamesWithEqualsAndAmpersandAreEscaped)
{
    // entryName escapes '=' as &#61; and '&' as &amp;. A name that already contains "&amp;" is
    // escaped again, so loading restores the name exactly. A '=' left in the name would otherwise
    // end the ini key early.
    const struct {
        const char* name;
        const char* entry;
    } cases[] = {
        {"plain.exe", "plain.exe"},
        {"a=b.txt", "a&#61;b.txt"},
        {"a&b.txt", "a&amp;b.txt"},
        {"x=&=y", "x&#61;&amp;&#61;y"},
        {"a&amp;b.txt", "a&amp;amp;b.txt"},
        {"c:\\dir=1\\hosts", "c:\\dir&#61;1\\hosts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tstr entry;
        FileInfo::entryName(c.name, entry);
        EXPECT_STREQ(entry, c.entry);

        // Each case hashes the same small file and saves it under the escaped entry. It then
        // reopens the record by its plain name, to check that getName gives back the unescaped
        // name and that the deep hash survives the round trip.
        std::string path = m_folder.file("f.txt");
        writeFile(path, "content");
        FileInfo live(path.c_str(), false);
        live.computeHash(HASH_DEEP);
        FileInfo record(m_key, c.name);
        EXPECT_TRUE(record.isMissing());
        record.copyFrom(live);
        ASSERT_TRUE(record.save());
        EXPECT_NE(stored(c.entry), "<none>");
        FileInfo again(m_key, c.name);
        EXPECT_FALSE(again.isMissing());
        EXPECT_STREQ(again.getName(), c.name);
        EXPECT_STREQ(again.deepHash(), live.deepHash());
    }
}

// ---- Live records

TEST_F(FileInfoTest, LiveRecordsTellFilesFoldersAndShortcuts)
{
    // The shortcut flag comes from the name alone: ".LNK" matches whatever its case, and a ".lnk"
    // followed by either disable suffix still counts. The content is never checked here ("not
    // really a link").
    writeFile(m_folder.file("a.txt"), "a");
    writeFile(m_folder.file("b.LNK"), "not really a link");
    writeFile(m_folder.file("c.lnk.orvane_disabled"), "x");
    writeFile(m_folder.file("d.lnk.orvane_disable_always"), "x");
    writeFile(m_folder.file("e.txt.orvane_disabled"), "x");
    writeFile(m_folder.file("orvane_disabled"), "x");
    CreateDirectoryA(m_folder.file("sub").c_str(), nullptr);
    // A folder named like a disabled shortcut makes no shortcut of its files.
    CreateDirectoryA(m_folder.file("f.lnk.orvane_disabled").c_str(), nullptr);
    writeFile(m_folder.file("f.lnk.orvane_disabled\\g.txt"), "x");
    const struct {
        const char* name;
        unsigned flags;
    } cases[] = {
        {"a.txt", FI_FILE},
        {"b.LNK", FI_FILE | FI_SHORTCUT},
        {"c.lnk.orvane_disabled", FI_FILE | FI_SHORTCUT},
        {"d.lnk.orvane_disable_always", FI_FILE | FI_SHORTCUT},
        {"e.txt.orvane_disabled", FI_FILE},
        {"orvane_disabled", FI_FILE},
        {"sub", 0},
        {"f.lnk.orvane_disabled\\g.txt", FI_FILE},
        {"missing.txt", FI_FILE | FI_UNREADABLE},
    };
    // The path need not exist: a missing file is reported as FI_FILE with FI_UNREADABLE, and a
    // folder has no flags.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileInfo live(m_folder.file(c.name).c_str(), true);
        EXPECT_TRUE(live.isLive());
        EXPECT_EQ(live.flags(), c.flags);
    }
}

TEST_F(FileInfoTest, DeepHashIsTheSha1OfTheContent)
{
    std::string path = m_folder.file("abc.bin");
    writeFile(path, "abc");
    FileInfo live(path.c_str(), false);
    // The second constructor argument decides which hash HASH_OWN computes. False gives the deep
    // hash only (SHA-1 of the content, here the standard "abc" vector), and the quick hash stays
    // empty.
    live.computeHash(HASH_OWN);
    EXPECT_STREQ(live.deepHash(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_STREQ(live.quickHash(), "");
    EXPECT_EQ(live.flags(), (unsigned)FI_FILE);

    std::string empty = m_folder.file("empty.bin");
    writeFile(empty, "");
    FileInfo none(empty.c_str(), false);
    // An empty file still gets a deep hash: the SHA-1 of zero bytes.
    none.computeHash(HASH_DEEP);
    EXPECT_STREQ(none.deepHash(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(FileInfoTest, QuickHashIsTheCrcOfTheTimesWithOrWithoutTheListing)
{
    std::string path = m_folder.file("timed.bin");
    writeFile(path, "timed");
    // Only the write time is set, so the expected value reads the creation time the file system
    // actually holds from the listing.
    ASSERT_TRUE(setWriteTime(path, 0x01D3000087654321ull));
    WIN32_FIND_DATAA entry = listingOf(path);
    std::string expected = quickHashOf(entry.ftCreationTime, entry.ftLastWriteTime);

    // With true, HASH_OWN gives the quick hash only. With no listing entry, the times are read
    // from the file on disk.
    FileInfo byPath(path.c_str(), true);
    byPath.computeHash(HASH_OWN);
    EXPECT_EQ(byPath.quickHash(), expected);
    EXPECT_STREQ(byPath.deepHash(), "");

    // A listing entry passed as the third argument supplies the times, so the file's directory is
    // not read again.
    FileInfo byListing(path.c_str(), true, &entry);
    byListing.computeHash(HASH_QUICK);
    EXPECT_EQ(byListing.quickHash(), expected);

    // The times come from the listing entry, not from the disk.
    entry.ftLastWriteTime.dwLowDateTime ^= 1;
    // The entry's write time was changed by one unit after the listing, so the hash follows the
    // changed entry and no longer matches the file on disk.
    FileInfo stale(path.c_str(), true, &entry);
    stale.computeHash(HASH_QUICK);
    EXPECT_EQ(stale.quickHash(), quickHashOf(entry.ftCreationTime, entry.ftLastWriteTime));
    EXPECT_NE(stale.quickHash(), expected);
}

TEST_F(FileInfoTest, ALockedFileHasTimesButNoContent)
{
    std::string path = m_folder.file("locked.bin");
    writeFile(path, "locked");
    // Share mode 0 keeps any other opening of the file from succeeding. The quick hash needs only
    // the times and still comes out, while reading the content fails, which leaves the deep hash
    // empty and adds FI_UNREADABLE.
    HANDLE lock = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    FileInfo quick(path.c_str(), true);
    quick.computeHash(HASH_QUICK);
    EXPECT_STRNE(quick.quickHash(), "");
    EXPECT_EQ(quick.flags(), (unsigned)FI_FILE);
    FileInfo deep(path.c_str(), false);
    deep.computeHash(HASH_DEEP);
    EXPECT_STREQ(deep.deepHash(), "");
    EXPECT_EQ(deep.flags(), (unsigned)(FI_FILE | FI_UNREADABLE));
    CloseHandle(lock);

    // A file that does not exist also ends up flagged unreadable after a quick hash.
    FileInfo gone(m_folder.file("gone.bin").c_str(), true);
    gone.computeHash(HASH_QUICK);
    EXPECT_EQ(gone.flags(), (unsigned)(FI_FILE | FI_UNREADABLE));
}

TEST_F(FileInfoTest, FoldersHaveNoHash)
{
    // A folder gets neither hash, and its flags stay 0 after both calls.
    FileInfo folder(m_folder.c_str(), false);
    folder.computeHash(HASH_DEEP);
    folder.computeHash(HASH_QUICK);
    EXPECT_EQ(folder.flags(), 0u);
    EXPECT_STREQ(folder.deepHash(), "");
    EXPECT_STREQ(folder.quickHash(), "");
}

TEST_F(FileInfoTest, SnapshotRecordsCannotBeHashed)
{
    // Hashing a record loaded from the snapshot raises one program assertion; AssertCapture
    // catches and counts it instead of stopping the run.
    AssertCapture capture;
    FileInfo record(m_key, "x");
    record.computeHash(HASH_DEEP);
    EXPECT_EQ(capture.count(), 1);
}

// ---- Shortcuts

TEST_F(FileInfoTest, ShortcutsAreComparedByWhatTheyRun)
{
    std::string path = m_folder.file("tool.lnk");
    // The arguments contain ',' and '&' so the saved record must escape them as &#44; and &amp;.
    // The saved text starts "9,0": the shortcut flags, then "0" in the quick-hash field.
    ASSERT_TRUE(makeShortcut(path, "c:\\windows\\notepad.exe", "-a b,c&d", "c:\\windows"));
    FileInfo live(path.c_str(), false);
    live.computeHash(HASH_OWN);
    EXPECT_EQ(live.flags(), (unsigned)(FI_FILE | FI_SHORTCUT));
    EXPECT_STREQ(live.target(), "c:\\windows\\notepad.exe");
    EXPECT_STREQ(live.arguments(), "-a b,c&d");
    EXPECT_STREQ(live.workingDirectory(), "c:\\windows");
    tstr description;
    live.describeShortcut(description);
    // The description is the target, a space and the arguments, then "; working dir=" and the
    // folder.
    EXPECT_STREQ(description, "c:\\windows\\notepad.exe -a b,c&d; working dir=c:\\windows");

    FileInfo record(m_key, "tool.lnk");
    record.copyFrom(live);
    ASSERT_TRUE(record.save());
    EXPECT_EQ(stored("tool.lnk"), "9,0,c:\\windows\\notepad.exe,-a b&#44;c&amp;d,c:\\windows");
    FileInfo saved(m_key, "tool.lnk");
    // A shortcut matches its snapshot record in both modes when target, arguments and folder are
    // equal; compareWith returns true for an unchanged entry.
    EXPECT_FALSE(live.differsFrom(saved, HASH_DEEP));
    EXPECT_FALSE(live.differsFrom(saved, HASH_QUICK));
    EXPECT_TRUE(live.compareWith(saved));

    const struct {
        const char* target;
        const char* arguments;
        const char* folder;
        bool differs;
    } cases[] = {
        {"c:\\windows\\notepad.exe", "-a b,c&d", "c:\\windows", false},
        {"c:\\windows\\notepad.exe", "-a b,c&e", "c:\\windows", true},
        {"c:\\windows\\NOTEPAD.exe", "-a b,c&d", "c:\\windows", true},
        {"c:\\windows\\notepad.exe", "-a b,c&d", "c:\\", true},
    };
    // Each case rewrites the same .lnk and compares it with `saved`, loaded once. The target
    // comparison is case-sensitive (NOTEPAD differs), and a changed working folder alone counts as
    // a change.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.arguments + " " + c.folder);
        ASSERT_TRUE(makeShortcut(path, c.target, c.arguments, c.folder));
        FileInfo changed(path.c_str(), false);
        changed.computeHash(HASH_OWN);
        EXPECT_EQ(changed.differsFrom(saved, HASH_DEEP), c.differs);
        EXPECT_EQ(changed.compareWith(saved), !c.differs);
    }
}

TEST_F(FileInfoTest, ShortcutDescriptionsLeaveOutWhatIsEmpty)
{
    // Empty arguments and an empty folder are left out with their separators; a record with all
    // three fields empty describes as "".
    const struct {
        const char* text;
        const char* description;
    } cases[] = {
        {"9,0,c:\\a.exe,,", "c:\\a.exe"},
        {"9,0,c:\\a.exe,-x,", "c:\\a.exe -x"},
        {"9,0,c:\\a.exe,,c:\\w", "c:\\a.exe; working dir=c:\\w"},
        {"9,0,,,", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        store("s.lnk", c.text);
        FileInfo record(m_key, "s.lnk");
        tstr description;
        record.describeShortcut(description);
        EXPECT_STREQ(description, c.description);
    }
}

TEST_F(FileInfoTest, AnUnreadableShortcutIsFlagged)
{
    // A .lnk name whose content is no shell link keeps the shortcut flag and gains FI_UNREADABLE.
    std::string path = m_folder.file("broken.lnk");
    writeFile(path, "not a shell link");
    FileInfo live(path.c_str(), false);
    live.computeHash(HASH_OWN);
    EXPECT_EQ(live.flags(), (unsigned)(FI_FILE | FI_SHORTCUT | FI_UNREADABLE));
}

// ---- Comparison and update

TEST_F(FileInfoTest, OnlyTheTimesChangedIsUnchangedInAQuickCompare)
{
    std::string path = m_folder.file("same.bin");
    writeFile(path, "same content");
    // Write time 2 units past a fixed base; the second part moves it to 4, so only the times
    // differ between the two records.
    ASSERT_TRUE(setWriteTime(path, 0x01D2000000000002ull));
    {
        FileInfo first(path.c_str(), true);
        first.computeHash(HASH_OWN);
        FileInfo record(m_key, "same.bin");
        first.compareWith(record); // a new record: both hashes come, whatever the answer
        EXPECT_STRNE(first.deepHash(), "");
        record.copyFrom(first);
        ASSERT_TRUE(record.save());
    }
    std::string before = stored("same.bin");
    ASSERT_TRUE(setWriteTime(path, 0x01D2000000000004ull));
    // Only the write time changed. The quick compare differs, but compareWith returns true because
    // the deep hash still matches, and it rewrites the entry with the new quick hash beside the
    // unchanged deep hash.
    FileInfo later(path.c_str(), true);
    later.computeHash(HASH_OWN);
    FileInfo record(m_key, "same.bin");
    EXPECT_TRUE(later.differsFrom(record, HASH_QUICK));
    EXPECT_TRUE(later.compareWith(record));
    std::string after = stored("same.bin");
    EXPECT_NE(after, before);
    EXPECT_EQ(after, "1," + quickHashOf(path) + ",6352ab6b14233af72836a02b08190a493089eb9a");
}

TEST_F(FileInfoTest, AContentChangeDiffersInBothModes)
{
    std::string path = m_folder.file("doc.bin");
    writeFile(path, "version 1");
    FileInfo first(path.c_str(), false);
    first.computeHash(HASH_DEEP);
    first.computeHash(HASH_QUICK);
    FileInfo record(m_key, "doc.bin");
    record.copyFrom(first);
    ASSERT_TRUE(record.save());
    std::string before = stored("doc.bin");

    writeFile(path, "version 2");
    // For each live kind, compareWith fills in the hash that HASH_OWN did not compute and reports
    // the change. A differing file leaves the stored entry as it was, in both passes.
    for (bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "quick" : "deep");
        FileInfo live(path.c_str(), quick);
        live.computeHash(HASH_OWN);
        FileInfo snapshot(m_key, "doc.bin");
        EXPECT_FALSE(live.compareWith(snapshot));
        EXPECT_STRNE(live.quickHash(), "");
        EXPECT_STRNE(live.deepHash(), "");
        EXPECT_EQ(stored("doc.bin"), before);
    }
}

TEST_F(FileInfoTest, AQuickCompareNeedsAContentHashInTheSnapshot)
{
    std::string path = m_folder.file("q.bin");
    writeFile(path, "q");
    FileInfo live(path.c_str(), true);
    live.computeHash(HASH_QUICK);
    // The snapshot holds a matching quick hash but an empty deep hash ("1,<quick>,"). A quick
    // compare counts that as a difference, while the deep compare reports none.
    store("q.bin", (std::string("1,") + live.quickHash() + ",").c_str());
    FileInfo record(m_key, "q.bin");
    EXPECT_TRUE(live.differsFrom(record, HASH_QUICK));
    EXPECT_FALSE(live.differsFrom(record, HASH_DEEP));
}

TEST_F(FileInfoTest, CopyFromKeepsTheUsersChoicesAndFollowsTheFile)
{
    std::string file = m_folder.file("c.bin");
    writeFile(file, "c");
    FileInfo liveFile(file.c_str(), false);
    liveFile.computeHash(HASH_DEEP);
    FileInfo liveFolder(m_folder.c_str(), false);
    // copyFrom keeps the user's volatile bit (16) and the pattern bit (4) from the stored record,
    // drops the unreadable bit (2), and takes file or folder from the live record. For example,
    // "17,a,b" copied from a file gives FI_FILE with FI_VOLATILE_USER.
    const struct {
        const char* stored; // null: no entry
        bool folder;
        unsigned flags;
    } cases[] = {
        {nullptr, false, FI_FILE},
        {nullptr, true, 0},
        {"17,a,b", false, FI_FILE | FI_VOLATILE_USER},
        {"5", false, FI_FILE | FI_VOLATILE_PATTERN},
        {"3", false, FI_FILE},                  // readable again: no longer unreadable
        {"0", false, FI_FILE},                  // a folder became a file
        {"1,a,b", true, 0},                     // a file became a folder
        {"16", true, FI_VOLATILE_USER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + (c.folder ? " folder" : " file"));
        // The value is deleted first so a case with no stored text starts from a missing record,
        // since every case reuses the name "r".
        m_key.deleteValue("r");
        if (c.stored)
            store("r", c.stored);
        FileInfo record(m_key, "r");
        record.copyFrom(c.folder ? liveFolder : liveFile);
        EXPECT_EQ(record.flags(), c.flags);
        if (!c.folder) {
            EXPECT_STREQ(record.deepHash(), liveFile.deepHash());
        }
    }
}

TEST_F(FileInfoTest, RenameAndRemoveMoveTheEntry)
{
    // rename moves the value to the new name and the record follows it; remove then deletes the
    // entry under its current name.
    store("old.lnk", "9,0,c:\\a.exe,,");
    FileInfo record(m_key, "old.lnk");
    ASSERT_TRUE(record.rename("old.lnk.orvane_disabled"));
    EXPECT_EQ(stored("old.lnk"), "<none>");
    EXPECT_EQ(stored("old.lnk.orvane_disabled"), "9,0,c:\\a.exe,,");
    EXPECT_STREQ(record.getName(), "old.lnk.orvane_disabled");
    ASSERT_TRUE(record.remove());
    EXPECT_EQ(stored("old.lnk.orvane_disabled"), "<none>");
}

}  // namespace
