// The ini tree cache: sharing, reference counts, the moments a tree is
// written back, the library stages and the one-shot accessors.
#include "t_inicache.h"

#include "assert_capture.h"
#include "t_assert.h"
#include "t_ini.h"
#include "t_string.h"

#include <gtest/gtest.h>

#include <string.h>
#include <windows.h>

#include <string>

namespace {

// Deletes a folder tree depth first, since RemoveDirectoryA removes only an empty folder. Files
// and subfolders go before the folder itself. On a missing folder the search fails and only the
// final removal is tried.
void removeTree(const std::string& folder)
{
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            // The search also returns these two entries; following them would recurse into the
            // folder itself or into its parent.
            if (name == "." || name == "..")
                continue;
            std::string full = folder + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(full);
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    // Runs whether or not the search found anything, so a folder that is already empty is removed
    // too.
    RemoveDirectoryA(folder.c_str());
}

// The application-data folder of this test program: set before the library
// first computes its folders, emptied before each test.
std::string appData()
{
    // Computed once per process. The process id in the name keeps test runs that overlap apart.
    static std::string folder;
    if (folder.empty()) {
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        folder = std::string(base) + "orvane_tinicache_" + std::to_string(GetCurrentProcessId());
        // Redirects the library's data folder. It must be set before the library first computes
        // its folders, which is why every fixture and test calls appData() first.
        SetEnvironmentVariableA("AppData", folder.c_str());
    }
    return folder;
}

std::string makerFolder()
{
    // The folder that holds the default vorn.ini and the other test files; SetUp creates it empty
    // for each test.
    return appData() + "\\Pellmark";
}

// CREATE_ALWAYS truncates an existing file, so the bytes replace the whole content. A failed
// ASSERT here returns only from this helper, not from the test.
void writeBytes(const std::string& path, const std::string& bytes)
{
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(h);
}

// Yields "" for a file that cannot be opened as well as for an empty one. Tests that must tell
// these apart use exists().
std::string readBytes(const std::string& path)
{
    std::string bytes;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD n = 0;
    // Stops when ReadFile fails or reports zero bytes, which is how it signals end of file.
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0)
        bytes.append(buffer, n);
    CloseHandle(h);
    return bytes;
}

bool exists(const std::string& path)
{
    // Also true for a folder, not only for a file.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// True when trace lines of the cache's category reach the capture: the
// library writes category lines only when the trace level selects them.
bool cacheTracesSeen()
{
    // A fresh capture sees only this probe, so exactly one trace means the level selects the
    // category. Tests that count traces depend on this so they hold under either level.
    AssertCapture capture;
    tAssert::trace(TL_INICACHE, "probe");
    return capture.traces().size() == 1;
}

// A started cache over an empty maker folder, ended at the end of the test.
class IniCache : public testing::Test {
protected:
    // Each test starts with no ini files at all. Stage 1 makes the library take its own reference
    // on the default tree, as checked at 142.
    void SetUp() override
    {
        removeTree(appData());
        CreateDirectoryA(appData().c_str(), nullptr);
        CreateDirectoryA(makerFolder().c_str(), nullptr);
        tIniCache::start(1);
    }
    void TearDown() override
    {
        // Some tests end the cache themselves (163, 256). A second end is an assertion (178), so
        // it is skipped here.
        if (tIniCache::isStarted())
            tIniCache::end();
        removeTree(appData());
    }
    std::string path(const char* name) const { return makerFolder() + "\\" + name; }
};

// No fixture here, so the cache was never started in this test. appData() runs first so the
// environment variable is set before the library looks for its folders.
TEST(IniCacheStopped, NothingBeforeStartOrAfterEnd)
{
    appData();
    EXPECT_FALSE(tIniCache::isStarted());
    EXPECT_EQ(nullptr, tIniCache::getTree(nullptr, true));
    EXPECT_EQ(nullptr, tIniCache::defaultPath());
    tIniCache::releaseTree(nullptr); // ignored
    int value = 3;
    EXPECT_FALSE(tIniCache::getInt(nullptr, "s", "v", &value, 7));
    EXPECT_EQ(7, value);
    EXPECT_FALSE(tIniCache::setInt(nullptr, "s", "v", 1));

    // Releasing before the start, or a tree the cache does not hold, is an assertion.
    tIniTree stray(nullptr);
    // The capture collects the assertion raised by releasing a tree the cache does not hold.
    // EXPECT_GE allows for more than one report.
    AssertCapture capture;
    tIniCache::releaseTree(&stray);
    EXPECT_GE(capture.count(), 1);
}

TEST_F(IniCache, StagesHoldTheDefaultTree)
{
    EXPECT_TRUE(tIniCache::isStarted());
    std::string vorn = makerFolder() + "\\vorn.ini";
    EXPECT_STREQ(vorn.c_str(), tIniCache::defaultPath());
    // A null path selects the default file. The count of 2 is the library's reference from stage 1
    // plus the one from this call.
    tIniTree* tree = tIniCache::getTree(nullptr, false);
    ASSERT_NE(nullptr, tree); // held by the library since stage 1, though the file is missing
    EXPECT_EQ(2, tIniCache::references(tree));
    tIniCache::releaseTree(tree);
    EXPECT_EQ(1, tIniCache::references(tree));

    // Changed while the library holds it: written at stage 2, not before.
    EXPECT_TRUE(tIniCache::setInt(nullptr, "settings", "TTraceLevel", 5));
    // A null path changes the default tree, which the library still holds, so the change stays in
    // memory.
    EXPECT_FALSE(exists(vorn));
    // Stage 2 drops the library's reference, bringing the count to 0. The changed tree is written
    // and destroyed, and a lookup of its address now reports 0.
    tIniCache::start(2);
    EXPECT_EQ(0, tIniCache::references(tree));
    // The writer's form: two line breaks before each section and an empty line after its last
    // value.
    EXPECT_EQ("\r\n\r\n[settings]\r\nTTraceLevel=5\r\n\r\n", readBytes(vorn));

    // Stage 3 loads it again from the file; the end writes what changed.
    writeBytes(vorn, "[settings]\r\nTTraceLevel=6\r\n");
    // Stage 3 loads the default tree anew, so it reads the 6 that was just written into the file,
    // not the 5 from before.
    tIniCache::start(3);
    int level = 0;
    EXPECT_TRUE(tIniCache::getInt(nullptr, "settings", "TTraceLevel", &level, 0));
    EXPECT_EQ(6, level);
    EXPECT_TRUE(tIniCache::setInt(nullptr, "settings", "UnattendedTest", 1));
    // The file stays as written, because stage 3 holds the tree. end() then writes the new value
    // without an assertion, since the library's own reference does not count as an unreleased
    // tree.
    EXPECT_EQ("[settings]\r\nTTraceLevel=6\r\n", readBytes(vorn));
    AssertCapture capture;
    tIniCache::end();
    EXPECT_EQ(0, capture.count());
    EXPECT_FALSE(tIniCache::isStarted());
    EXPECT_EQ("\r\n\r\n[settings]\r\nTTraceLevel=6\r\nUnattendedTest=1\r\n\r\n", readBytes(vorn));
    EXPECT_EQ(nullptr, tIniCache::getTree(nullptr, true));
}

TEST_F(IniCache, WrongStagesAreAssertions)
{
    // Each wrong call adds exactly one report: a stage 1 while started, a stage 4, and an end when
    // the cache is not started. TearDown then skips its own end.
    AssertCapture capture;
    tIniCache::start(1);
    EXPECT_EQ(1, capture.count());
    tIniCache::start(4);
    EXPECT_EQ(2, capture.count());
    tIniCache::end();
    tIniCache::end(); // not started any more
    EXPECT_EQ(3, capture.count());
}

TEST_F(IniCache, TwoHoldersShareOneTree)
{
    std::string file = path("Shared.ini");
    // With create, a missing file gives an empty tree. The upper-case path finds the same tree,
    // because the cache compares paths without case, as Windows file names are compared.
    tIniTree* first = tIniCache::getTree(file.c_str(), true);
    std::string upper = file;
    for (char& c : upper)
        c = (char)toupper((unsigned char)c);
    tIniTree* second = tIniCache::getTree(upper.c_str(), true);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second); // paths differing only in case are one file
    EXPECT_EQ(2, tIniCache::references(first));

    // Both pointers name one object, so a change made through one holder is read back through the
    // other.
    first->root()->setInt("a", 1);
    int value = 0;
    EXPECT_TRUE(second->root()->getInt("a", &value, 0));
    EXPECT_EQ(1, value);

    // The tree is written only when the last reference goes.
    tIniCache::releaseTree(first);
    EXPECT_FALSE(exists(file)); // still held: nothing written yet
    tIniCache::releaseTree(second);
    // A value outside any section is written before the first section, with one line break before
    // it and an empty line after.
    EXPECT_EQ("\r\na=1\r\n\r\n", readBytes(file));
    EXPECT_EQ(0, tIniCache::references(first));
}

TEST_F(IniCache, MissingFilesAndCreation)
{
    std::string file = path("missing.ini");
    // Measured before the capture below, so the probe trace is not counted among the traces of the
    // getTree call.
    bool tracesSeen = cacheTracesSeen();
    AssertCapture capture;
    EXPECT_EQ(nullptr, tIniCache::getTree(file.c_str(), false));
    bool traced = false;
    for (const auto& trace : capture.traces())
        traced = traced || (trace.first == TL_INICACHE && trace.second == "-tIniCache::getTree: failed");
    EXPECT_EQ(tracesSeen, traced);
    EXPECT_FALSE(exists(file));

    // With create: an empty tree, and a file only once something changed.
    tIniTree* tree = tIniCache::getTree(file.c_str(), true);
    // With create, an empty tree is made even though no file exists.
    ASSERT_NE(nullptr, tree);
    // Without create, findPath leaves the tree unchanged, so the release writes nothing.
    tree->root()->findPath("s", false);
    tIniCache::releaseTree(tree);
    EXPECT_FALSE(exists(file));

    tree = tIniCache::getTree(file.c_str(), true);
    // Creating a section counts as a change, so this release writes the file.
    tree->root()->findPath("section", true);
    tIniCache::releaseTree(tree);
    EXPECT_EQ("\r\n\r\n[section]\r\n\r\n", readBytes(file));
    // None of the calls above raises an assertion.
    EXPECT_EQ(0, capture.count());
}

TEST_F(IniCache, ATreeReleasedIsLoadedAgain)
{
    std::string file = path("again.ini");
    writeBytes(file, "a=1\r\n");
    // The last release destroys the tree, so the getTree at 244 reads the file again and sees 2
    // rather than a stale cached 1.
    tIniTree* tree = tIniCache::getTree(file.c_str(), false);
    int value = 0;
    ASSERT_NE(nullptr, tree);
    EXPECT_TRUE(tree->root()->getInt("a", &value, 0));
    tIniCache::releaseTree(tree);
    // The file keeps its original bytes, without the writer's leading line breaks, which shows the
    // unchanged tree was not written back.
    EXPECT_EQ("a=1\r\n", readBytes(file)); // unchanged: not rewritten

    writeBytes(file, "a=2\r\n");
    tree = tIniCache::getTree(file.c_str(), false);
    EXPECT_TRUE(tree->root()->getInt("a", &value, 0));
    EXPECT_EQ(2, value);
    tIniCache::releaseTree(tree);
}

TEST_F(IniCache, EndWritesBackWhatWasNotReleased)
{
    // end() reports the tree that was still held and writes its change all the same.
    std::string file = path("forgotten.ini");
    tIniTree* tree = tIniCache::getTree(file.c_str(), true);
    tree->root()->setInt("kept", 1);
    AssertCapture capture;
    tIniCache::end();
    ASSERT_EQ(1, capture.count());
    EXPECT_EQ("tIniCache::end: a tree was not released", capture.last());
    EXPECT_EQ("\r\nkept=1\r\n\r\n", readBytes(file));
}

TEST_F(IniCache, ReleasingTooOftenIsAnAssertion)
{
    // The first release drops the only reference and destroys the tree. The second finds no tree
    // at that address and raises exactly one assertion.
    std::string file = path("twice.ini");
    tIniTree* tree = tIniCache::getTree(file.c_str(), true);
    tIniCache::releaseTree(tree);
    AssertCapture capture;
    tIniCache::releaseTree(tree); // already destroyed: only its address is looked up
    EXPECT_EQ(1, capture.count());
}

TEST_F(IniCache, TracesUseTheCacheCategory)
{
    // The trace count below depends on the level selecting this category.
    if (!cacheTracesSeen())
        GTEST_SKIP() << "the trace level does not select TL_INICACHE";
    std::string file = path("traced.ini");
    AssertCapture capture;
    tIniTree* tree = tIniCache::getTree(file.c_str(), true);
    tIniTree* again = tIniCache::getTree(file.c_str(), true);
    tIniCache::releaseTree(again);
    tIniCache::releaseTree(tree);
    const auto& traces = capture.traces();
    // Each of the four calls traces an entry line and an exit line. Indices 0–1 are the first
    // getTree, 2–3 the second, 4–5 the first release, and 6–7 the last release, which destroys the
    // tree.
    ASSERT_EQ(8u, traces.size());
    for (const auto& trace : traces)
        EXPECT_EQ((unsigned)TL_INICACHE, trace.first);
    // The entry line shows the path and the create flag, printed as 1.
    EXPECT_EQ("+tIniCache::getTree(" + file + ",1)", traces[0].second);
    EXPECT_EQ(0u, traces[1].second.find("-tIniCache::getTree: new tree: "));
    EXPECT_EQ(0u, traces[3].second.find("-tIniCache::getTree: from cache: "));
    EXPECT_NE(std::string::npos, traces[5].second.find("tree still has 1 reference(s)"));
    EXPECT_NE(std::string::npos, traces[7].second.find("tree destroyed"));
}

TEST_F(IniCache, OneShotGetString)
{
    std::string file = path("texts.ini");
    // The section name holds a backslash, so it is a nested path. "name" is quoted text and
    // "number" is an integer.
    writeBytes(file, "[s\\t]\r\nname=\"abcd\"\r\nnumber=4\r\n");
    char buffer[5];
    // A size of 5 fits "abcd" plus its terminator. With size 4 it does not fit, so the default is
    // copied instead and the call returns false.
    EXPECT_TRUE(tIniCache::getString(file.c_str(), "s\\t", "name", buffer, 5, "x"));
    EXPECT_STREQ("abcd", buffer);
    EXPECT_FALSE(tIniCache::getString(file.c_str(), "s\\t", "name", buffer, 4, "dft"));
    EXPECT_STREQ("dft", buffer);
    // An integer value is not read as a string, so the default is used.
    EXPECT_FALSE(tIniCache::getString(file.c_str(), "s\\t", "number", buffer, 5, "n"));
    EXPECT_STREQ("n", buffer);
    strcpy(buffer, "keep");
    EXPECT_FALSE(tIniCache::getString(file.c_str(), "s\\t", "missing", buffer, 5, nullptr));
    EXPECT_STREQ("keep", buffer); // no default: untouched
    // A missing file gives the default, and a read never creates the file.
    EXPECT_FALSE(tIniCache::getString(path("none.ini").c_str(), "s", "name", buffer, 5, "d"));
    EXPECT_STREQ("d", buffer);
    EXPECT_FALSE(exists(path("none.ini")));
    {
        AssertCapture capture;
        // A null value name is an assertion and returns false.
        EXPECT_FALSE(tIniCache::getString(file.c_str(), "s", nullptr, buffer, 5, "d"));
        EXPECT_EQ(1, capture.count());
        // A default that does not fit: the assertion, then the bounded copy's own report.
        EXPECT_FALSE(tIniCache::getString(file.c_str(), "s", "name", buffer, 3, "long"));
        EXPECT_GE(capture.count(), 2);
        EXPECT_STREQ("lo", buffer);
    }
}

TEST_F(IniCache, OneShotIntegers)
{
    // The assertion bookkeeping's way: a file touched only through the
    // accessors is written at once.
    std::string file = path("counters.ini");
    // A missing file gives the default 9 and is not created. setInt writes at once, because each
    // accessor releases its tree before returning.
    int value = -1;
    EXPECT_FALSE(tIniCache::getInt(file.c_str(), "counters", "c", &value, 9));
    EXPECT_EQ(9, value);
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(tIniCache::setInt(file.c_str(), "counters", "c", 2));
    EXPECT_EQ("\r\n\r\n[counters]\r\nc=2\r\n\r\n", readBytes(file));
    // Section and value names match without case.
    EXPECT_TRUE(tIniCache::getInt(file.c_str(), "COUNTERS", "C", &value, 9));
    EXPECT_EQ(2, value);
    EXPECT_TRUE(tIniCache::setInt(file.c_str(), "counters", "c", 3));
    EXPECT_EQ("\r\n\r\n[counters]\r\nc=3\r\n\r\n", readBytes(file));

    writeBytes(file, "[counters]\r\nt=\"text\"\r\n");
    // A text value is not replaced by an integer, and reading it as an integer gives the default.
    EXPECT_FALSE(tIniCache::setInt(file.c_str(), "counters", "t", 1));
    EXPECT_FALSE(tIniCache::getInt(file.c_str(), "counters", "t", &value, 4));
    EXPECT_EQ(4, value);
    // A file that cannot be read is left alone by the accessors too.
    writeBytes(file, std::string("x=1\n\0y=2", 8));
    // The file holds a zero byte inside its text. setInt still returns true, yet the file keeps
    // its exact bytes; the capture takes any report raised on the way.
    AssertCapture capture;
    EXPECT_TRUE(tIniCache::setInt(file.c_str(), "counters", "c", 5));
    EXPECT_EQ(std::string("x=1\n\0y=2", 8), readBytes(file));
}

} // namespace
