// The ini tree cache: a list of trees with their reference counts.
#include "t_inicache.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_file.h"
#include "t_ini.h"

#include <string.h>
#include <vector>
#include <windows.h>

namespace {

// A loaded tree with the number of getTree calls not yet matched by releaseTree; the tree is
// destroyed when that count reaches zero.
struct tCachedTree {
    tIniTree* tree;
    int references;
};

// The one cache of the process.
struct tCacheState {
    std::vector<tCachedTree> trees; // in the order they were loaded
    // Built at stage 1, before the counters count, and given up at the end,
    // while they still count: a fixed buffer, so that no allocation of it is
    // seen freed without having been counted. Empty when not started.
    char defaultPath[MAX_PATH + 16] = "";
    // The reference that the cache itself holds on the default file from stage 1 (or stage 3), so
    // that the tree stays loaded between callers; stage 2 and end() give it up.
    tIniTree* defaultTree = nullptr;
    // Set only between start(1) and end(); while it is false, getTree returns null and holds
    // reports false.
    bool initialised = false;
};

tCacheState g_cache;

// A linear search with TINI_sameName, so two spellings of a path that differ only in letter case
// find the same tree; -1 when none is held.
int findTree(const char* path)
{
    for (size_t i = 0; i < g_cache.trees.size(); ++i)
        if (TINI_sameName(g_cache.trees[i].tree->path(), path))
            return (int)i;
    return -1;
}

// Compares pointers only, so no tree is read here, not even one already destroyed.
int findTree(const tIniTree* tree)
{
    for (size_t i = 0; i < g_cache.trees.size(); ++i)
        if (g_cache.trees[i].tree == tree)
            return (int)i;
    return -1;
}

bool fileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// A null path means the default path. A held tree gets one more reference. A tree that is not held
// is loaded with one reference when the file exists or `create` is set; otherwise the result is
// null. Each non-null result must be matched by one releaseTree.
tIniTree* tIniCache::getTree(const char* path, bool create)
{
    if (path == nullptr)
        path = tIniCache::defaultPath();
    tAssert::trace(TL_INICACHE, "+tIniCache::getTree(%s,%d)", path ? path : "(null)", (int)create);
    if (!g_cache.initialised || path == nullptr)
        return nullptr;
    int index = findTree(path);
    if (index >= 0) {
        ++g_cache.trees[index].references;
        tAssert::trace(TL_INICACHE, "-tIniCache::getTree: from cache: %p", (void*)g_cache.trees[index].tree);
        return g_cache.trees[index].tree;
    }
    // Only a missing file is refused here. A file that exists but cannot be read still gives a
    // tree, and that tree is not valid, so it is never written back.
    if (!create && !fileExists(path)) {
        tAssert::trace(TL_INICACHE, "-tIniCache::getTree: failed");
        return nullptr;
    }
    tIniTree* tree = VORN_COUNT(TC_TINITREE, new tIniTree(path));
    g_cache.trees.push_back(tCachedTree{tree, 1});
    tAssert::trace(TL_INICACHE, "-tIniCache::getTree: new tree: %p", (void*)tree);
    return tree;
}

void tIniCache::releaseTree(tIniTree* tree)
{
    if (tree == nullptr)
        return;
    VORN_ASSERT_MSG(g_cache.initialised, "tIniCache::releaseTree: the cache is not started");
    // Looked up before anything is read from it: a tree released once too
    // often is already destroyed.
    int index = findTree(tree);
    const char* path = index >= 0 && tree->path() ? tree->path() : "";
    tAssert::trace(TL_INICACHE, "+tIniCache::releaseTree(%p) \"%s\"", (void*)tree, path);
    VORN_ASSERT_MSG(index >= 0, "tIniCache::releaseTree: the cache does not hold this tree");
    if (index < 0)
        return;
    // Two getTree calls on one path give a count of 2. The first release leaves 1 and returns; the
    // second erases the tree and deletes it.
    int left = --g_cache.trees[index].references;
    if (left > 0) {
        tAssert::trace(TL_INICACHE, "-tIniCache::releaseTree(%p): tree still has %d reference(s)",
                       (void*)tree, left);
        return;
    }
    g_cache.trees.erase(g_cache.trees.begin() + index);
    tAssert::trace(TL_INICACHE, "-tIniCache::releaseTree(%p): tree destroyed", (void*)tree);
    delete VORN_UNCOUNT(TC_TINITREE, tree); // writes it back when valid and changed
}

bool tIniCache::holds(const char* path)
{
    if (path == nullptr)
        path = tIniCache::defaultPath();
    return g_cache.initialised && path != nullptr && findTree(path) >= 0;
}

int tIniCache::references(const tIniTree* tree)
{
    int index = findTree(tree);
    return index >= 0 ? g_cache.trees[index].references : 0;
}

void tIniCache::start(int stage)
{
    switch (stage) {
    // Builds the default path in data folder 1 and opens it with `create`, so the cache holds a
    // reference from then on.
    case 1: {
        VORN_ASSERT_MSG(!g_cache.initialised, "tIniCache::start: the cache is already started");
        if (g_cache.initialised)
            return;
        tsprintf(g_cache.defaultPath, sizeof g_cache.defaultPath, "%s%c%s", tdataFolder(1), '\\', "vorn.ini");
        g_cache.initialised = true;
        g_cache.defaultTree = getTree(nullptr, true);
        break;
    }
    case 2:
        // If no other holder remains, this writes the default tree back and destroys it.
        releaseTree(g_cache.defaultTree);
        g_cache.defaultTree = nullptr;
        break;
    case 3:
        VORN_ASSERT(g_cache.defaultTree == nullptr);
        // Loads the default file again from disk.
        if (g_cache.defaultTree == nullptr)
            g_cache.defaultTree = getTree(nullptr, true);
        break;
    default:
        VORN_ASSERT_MSG(false, "tIniCache::start: no such stage");
        break;
    }
}

void tIniCache::end()
{
    VORN_ASSERT_MSG(g_cache.initialised, "tIniCache::end: the cache is not started");
    releaseTree(g_cache.defaultTree);
    g_cache.defaultTree = nullptr;
    // Cleared before the leftovers are deleted. The swap empties g_cache.trees while their
    // destructors write them back.
    g_cache.initialised = false;
    VORN_ASSERT_MSG(g_cache.trees.empty(), "tIniCache::end: a tree was not released");
    // Whatever was not released is still written back.
    std::vector<tCachedTree> trees;
    trees.swap(g_cache.trees);
    for (const tCachedTree& cached : trees)
        delete VORN_UNCOUNT(TC_TINITREE, cached.tree);
    g_cache.defaultPath[0] = 0;
}

bool tIniCache::isStarted()
{
    return g_cache.initialised;
}

const char* tIniCache::defaultPath()
{
    return g_cache.defaultPath[0] != 0 ? g_cache.defaultPath : nullptr;
}

bool tIniCache::getString(const char* path, const char* section, const char* name, char* buffer, int size,
                          const char* defaultText)
{
    VORN_ASSERT(name != nullptr);
    VORN_ASSERT(buffer != nullptr && size > 0);
    VORN_ASSERT(defaultText == nullptr || (int)strlen(defaultText) < size);
    if (name == nullptr || buffer == nullptr || size <= 0)
        return false;
    // Without `create`, a file that is not already held is loaded here and destroyed again by the
    // release below, so every such read parses the file anew.
    tIniTree* tree = getTree(path, false);
    tIniEntry* entry = tree ? tree->getEntry(section, name, false) : nullptr;
    // The text needs room for its zero byte: a 5-character text needs a size of 6. With a size of
    // 5, the default is copied and false is returned. With no default, the buffer is left
    // untouched.
    bool found = entry && entry->type() == VT_STRING && entry->length() + 1 <= size;
    if (found)
        memcpy(buffer, entry->text(), entry->length() + 1);
    else if (defaultText != nullptr)
        tstrcpy(buffer, size, defaultText);
    // releaseTree ignores null, so the case with no tree needs no branch.
    releaseTree(tree);
    return found;
}

bool tIniCache::getInt(const char* path, const char* section, const char* name, int* out, int defaultValue)
{
    VORN_ASSERT(name != nullptr);
    *out = defaultValue;
    if (name == nullptr)
        return false;
    tIniTree* tree = getTree(path, false);
    tIniEntry* entry = tree ? tree->getEntry(section, name, false) : nullptr;
    bool found = entry && entry->type() == VT_INT32;
    if (found)
        *out = entry->intValue();
    releaseTree(tree);
    return found;
}

bool tIniCache::setInt(const char* path, const char* section, const char* name, int value)
{
    VORN_ASSERT(name != nullptr);
    if (name == nullptr)
        return false;
    tIniTree* tree = getTree(path, true);
    if (tree == nullptr)
        return false;
    // findPath with `create` adds any missing sections. setInt fails when the entry already holds
    // another type. The change is written to disk only when the last reference is released.
    tIniKey* key = tree->root()->findPath(section, true);
    bool stored = key && key->setInt(name, value);
    releaseTree(tree);
    return stored;
}
