// The profile store over the registry and over ini trees.
#include "tprofile.h"

#include "t_assert.h"
#include "t_central.h"
#include "t_count.h"
#include "t_file.h"
#include "t_inicache.h"

#include <string.h>

#include <string>
#include <utility>

namespace {

// The settings file and key are named by the product (VORN_setProductNames).
const char* maker()
{
    return VORN_productNames().maker;
}

// Names the last fixed level of that registry path, and also the default ini file, <data
// folder>\\<product>.ini, that openFile uses when it is given no file path.
const char* product()
{
    return VORN_productNames().product;
}

// A value's data in a caller's buffer, or a larger one from the heap.
class tValueData {
public:
    // m_data starts at the inline buffer, and m_type starts at REG_NONE, so a tValueData that was
    // never read describes no value.
    tValueData() : m_data(m_local), m_size(0), m_type(REG_NONE) {}
    ~tValueData() { _free(); }

    // Reads the value's type and data; false when it is missing.
    bool read(HKEY key, const char* name)
    {
        // _free first releases any heap buffer left by an earlier read and points m_data back at
        // m_local, so the first query always offers the 1024-byte local buffer.
        _free();
        m_size = 0;
        if (key == nullptr)
            return false;
        // `size` is in and out: it carries the buffer's capacity in, and on ERROR_MORE_DATA it
        // comes back as the byte count the value needs now. The loop allocates from that count and
        // asks again.
        DWORD size = sizeof m_local;
        LONG result = RegQueryValueExA(key, name, nullptr, &m_type, m_data, &size);
        // The value may grow between two calls: ask again until it fits.
        while (result == ERROR_MORE_DATA) {
            _free();
            // The heap buffer is counted under TC_BYTE_ARRAY and must be freed through
            // VORN_UNCOUNT with the same tag, which _free does.
            m_data = VORN_COUNT(TC_BYTE_ARRAY, new unsigned char[size + 1]);
            result = RegQueryValueExA(key, name, nullptr, &m_type, m_data, &size);
        }
        // On failure the size is 0, so data() and size() then describe an empty value.
        m_size = result == ERROR_SUCCESS ? size : 0;
        return result == ERROR_SUCCESS;
    }
    const unsigned char* data() const { return m_data; }
    DWORD size() const { return m_size; }
    DWORD type() const { return m_type; }

private:
    // Declared and never defined, so copies cannot be made. A copy would free the same heap buffer
    // twice, and a copied m_data could point into the other object's m_local.
    tValueData(const tValueData&);
    // Deletes only a heap buffer, never the inline array. Afterwards m_data always points back at
    // m_local.
    void _free()
    {
        if (m_data != m_local)
            delete[] VORN_UNCOUNT(TC_BYTE_ARRAY, m_data);
        m_data = m_local;
    }

    // Most values fit here without a heap allocation. Its size also fixes LOCAL_SIZE and the data
    // array that tEnumeratedValue keeps.
    unsigned char m_local[1024];
    unsigned char* m_data;
    DWORD m_size;
    DWORD m_type;

public:
    // Declared after m_local because its initializer takes m_local's size.
    static const DWORD LOCAL_SIZE = sizeof m_local;

    // Takes a copy of data read before (no longer than LOCAL_SIZE).
    void assign(DWORD type, const unsigned char* data, DWORD size)
    {
        // Always copies into m_local, with the size clamped to LOCAL_SIZE so the memcpy cannot run
        // past the array. Data that enumValue kept is never longer than that, so it arrives whole.
        _free();
        m_type = type;
        m_size = size <= LOCAL_SIZE ? size : LOCAL_SIZE;
        memcpy(m_local, data, m_size);
    }
};

} // namespace

// The value that enumValue read with its name (see tProfile::enumValue).
struct tEnumeratedValue {
    HKEY key; // the profile's key then; null when nothing is kept
    // The name exactly as RegEnumValueA gave it. _enumerated matches later names against it with
    // std::string equality, so a name that differs only in case finds no kept value.
    std::string name;
    // The registry type that the enumeration reported; getRegType and getType answer from it
    // without a query.
    DWORD type;
    // The byte count of the data, at most LOCAL_SIZE, because that was the capacity offered to
    // RegEnumValueA.
    DWORD size;
    // The same capacity as tValueData's local buffer, so readValue can pass it to assign without
    // cutting it.
    unsigned char data[tValueData::LOCAL_SIZE];
};

namespace {

// Reads the value, from what enumValue kept when it is there.
bool readValue(const tEnumeratedValue* kept, HKEY key, const char* name, tValueData& value)
{
    // With nothing kept, readValue queries the registry. A kept copy saves that call and always
    // counts as found.
    if (kept == nullptr)
        return value.read(key, name);
    value.assign(kept->type, kept->data, kept->size);
    return true;
}

// Reads exactly `size` bytes of any type.
bool readFixed(HKEY key, const char* name, void* out, DWORD size, const char* notThatSize)
{
    // A null key fails quietly and leaves *out at the default that the TREG_ callers stored
    // beforehand.
    if (key == nullptr)
        return false;
    // Eight bytes cover both requested sizes. Because `length` starts at `size`, the registry
    // refuses longer data with ERROR_MORE_DATA instead of writing past `data`.
    unsigned char data[8];
    DWORD length = size;
    LONG result = RegQueryValueExA(key, name, nullptr, nullptr, data, &length);
    // A missing value fails without an assertion; only data of the wrong size asserts. For
    // example, a REG_QWORD read through TREG_getInt gives ERROR_MORE_DATA (8 > 4), and 2-byte
    // binary data gives length 2 ≠ 4; both assert and keep the default.
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA)
        return false;
    if (result == ERROR_MORE_DATA || length != size) {
        VORN_ASSERT_MSG(false, notThatSize);
        return false;
    }
    // The type is never checked, so any 4-byte value reads as an int. *out ends holding either the
    // whole new value or the untouched default.
    memcpy(out, data, size);
    return true;
}

// Only REG_BINARY depends on the size. Exactly 8 bytes reads as VT_REAL, because setReal stores a
// double as 8-byte REG_BINARY; 7 or 9 bytes read as VT_BINARY. Types not listed, such as REG_NONE,
// give VT_NONE.
tValueType registryValueType(DWORD type, DWORD size)
{
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ:
        return VT_STRING;
    case REG_BINARY:
        return size == 8 ? VT_REAL : VT_BINARY;
    case REG_DWORD:
        return VT_INT32;
    case REG_QWORD:
        return VT_INT64;
    default:
        return VT_NONE;
    }
}

// The last "\" of a key path that is not the second byte of a double-byte
// character, or null.
const char* lastSeparator(const char* path)
{
    // A lead byte skips its trail byte, so a trail byte that equals '\\' is never taken as a
    // separator. A lead byte at the very end counts as an ordinary byte. For "a\\b\\c", it returns
    // the backslash at offset 3.
    const char* last = nullptr;
    for (const char* p = path; *p; ++p) {
        if (IsDBCSLeadByte((BYTE)*p) && p[1])
            ++p;
        else if (*p == '\\')
            last = p;
    }
    return last;
}

// Only for the trace formats, so that %s never receives a null pointer.
const char* orNull(const char* text)
{
    return text ? text : "(null)";
}

// A name that stands for a key below the current one: not empty, and no
// empty level (a leading, trailing or doubled backslash). An empty level
// resolves to the key it is in (a hand-edited section such as
// [taskSnapshot\] is a key without a name), so deleting by such a name
// would delete the current key's own subkeys, or recurse for ever.
bool isChildPath(const char* name)
{
    // Null or empty names are rejected at once.
    if (name == nullptr || *name == 0)
        return false;
    // levelStart is true at the start and after each backslash. A backslash met while it is true
    // means a leading or doubled backslash, and ending while it is true means a trailing one. So
    // "a\\b" passes, while "\\a", "a\\\\b" and "a\\" fail; a double-byte character counts as level
    // content.
    bool levelStart = true;
    for (const char* p = name; *p; ++p) {
        if (IsDBCSLeadByte((BYTE)*p) && p[1]) {
            ++p;
            levelStart = false;
        } else if (*p == '\\') {
            if (levelStart)
                return false;
            levelStart = true;
        } else {
            levelStart = false;
        }
    }
    return !levelStart;
}

// An 8-byte REG_BINARY reads as a real, but its bytes need not be a number
// that survives the ini text's "%g": it is compared and copied as bytes.
bool isEightByteBinary(tProfile& profile, const char* name)
{
    // The isIni test comes first, so getRegType, which asserts on an ini profile, is asked only of
    // a registry profile.
    return !profile.isIni() && profile.getType(name) == VT_REAL && profile.getRegType(name) == REG_BINARY;
}

} // namespace

// ---------------------------------------------------------------- registry wrappers

bool TREG_getInt(HKEY key, const char* name, int* out, int defaultValue)
{
    *out = defaultValue;
    // The default is stored first, and readFixed overwrites it only when exactly 4 bytes come
    // back.
    return readFixed(key, name, out, 4, "TREG_getInt: not an int");
}

// readFixed ignores the type, so an 8-byte REG_BINARY reads here as an int64, and a REG_QWORD
// reads through TREG_getReal as its raw bytes.
bool TREG_getInt64(HKEY key, const char* name, long long* out, long long defaultValue)
{
    *out = defaultValue;
    return readFixed(key, name, out, 8, "TREG_getInt64: not an int64");
}

bool TREG_getReal(HKEY key, const char* name, double* out, double defaultValue)
{
    *out = defaultValue;
    return readFixed(key, name, out, 8, "TREG_getReal: not a double");
}

namespace {

// One row of the table that maps a predefined root to its spelled-out name.
struct tRootName {
    HKEY root;
    const char* name;
};

// TREG_rootFromName and TREG_rootName know only these four roots; any other root has no name.
const tRootName ROOT_NAMES[] = {
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_USERS, "HKEY_USERS"},
};

} // namespace

// The comparison is case-sensitive strcmp. A null or unknown name gives nullptr.
HKEY TREG_rootFromName(const char* name)
{
    for (const tRootName& root : ROOT_NAMES)
        if (name != nullptr && strcmp(root.name, name) == 0)
            return root.root;
    return nullptr;
}

// An unknown root gives "", not null, so the result can go straight into a format.
const char* TREG_rootName(HKEY root)
{
    for (const tRootName& entry : ROOT_NAMES)
        if (entry.root == root)
            return entry.name;
    return "";
}

// ---------------------------------------------------------------- construction

void tProfile::_init(int flags)
{
    // Every handle and pointer is reset, so close and the destructor can run on a profile whose
    // constructor opened nothing.
    m_flags = (unsigned char)flags;
    m_hkey.reset();
    m_root = nullptr;
    m_tree = nullptr;
    m_key = nullptr;
    m_enumerated = nullptr;
}

// For an ini profile, openFile positions at the tree's root, and keyPath is then applied if there
// is one. For a registry profile, PF_COMMON chooses HKEY_LOCAL_MACHINE, otherwise
// HKEY_CURRENT_USER, and a null keyPath opens the product's own key.
tProfile::tProfile(int flags, const char* keyPath, const char* filePath)
{
    _init(flags);
    tAssert::trace(0, "tProfile::tProfile: flags=%x, key=%s, filePath=%s", flags, orNull(keyPath),
                   orNull(filePath));
    VORN_ASSERT_MSG(!((flags & PF_COMMON) && (flags & PF_REGROOT)),
                    "tProfile: PF_COMMON and PF_REGROOT together");
    VORN_ASSERT_MSG(!((flags & PF_INI) && (flags & PF_REGROOT)), "tProfile: PF_INI and PF_REGROOT together");
    if (flags & PF_INI) {
        m_flags &= ~PF_REGROOT;
        openFile(filePath);
        if (keyPath != nullptr)
            moveTo(keyPath);
        return;
    }
    VORN_ASSERT_MSG(filePath == nullptr, "tProfile: a file path for a registry profile");
    // PF_REGROOT takes effect only through the HKEY constructor. Clearing it here makes moveTo
    // place keyPath under software\\<maker>\\<product>.
    m_flags &= ~PF_REGROOT;
    m_root = (flags & PF_COMMON) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    moveTo(keyPath);
}

// The stored flags always include PF_REGROOT and never PF_COMMON or PF_INI, so moveTo takes
// keyPath as relative to `root` as given. With a null root, nothing opens, and later moves return
// false.
tProfile::tProfile(HKEY root, const char* keyPath, int flags)
{
    _init((flags & ~PF_COMMON & ~PF_INI) | PF_REGROOT);
    tAssert::trace(0, "tProfile::tProfile: flags=%x, regRoot=%p, key=%s", flags, (void*)root,
                   orNull(keyPath));
    VORN_ASSERT_MSG(!(flags & PF_INI), "tProfile: PF_INI with a registry root");
    VORN_ASSERT_MSG(!(flags & PF_COMMON), "tProfile: PF_COMMON and PF_REGROOT together");
    VORN_ASSERT_MSG(root != nullptr, "tProfile: no registry root");
    m_root = root;
    if (root != nullptr)
        moveTo(keyPath);
}

tProfile::tProfile(const tProfile& parent, const char* subkey, int flags)
{
    // Starts from the parent's flags; _copy may then change only PF_READONLY.
    _init(parent.m_flags);
    _copy(parent, subkey, flags);
}

void tProfile::_copy(const tProfile& parent, const char* subkey, int flags)
{
    tAssert::trace(0, "tProfile::_copy: parent=%p, subkey=%s", (const void*)&parent, orNull(subkey));
    // A `flags` value of -1 keeps the parent's flags whole. Otherwise only PF_READONLY comes from
    // `flags`: a read-only parent with flags 0 gives a writable child.
    if (flags != -1)
        m_flags = (unsigned char)((parent.m_flags & ~PF_READONLY) | (flags & PF_READONLY));
    // The copy starts at the parent's path, and the subkey is appended to it below.
    m_keyPath.assign(parent.m_keyPath.c_str());
    if (isIni()) {
        if (parent.m_tree != nullptr) {
            // The tree is taken from the cache again because each profile releases its own m_tree
            // in close. If the cache returns a different tree, that tree is released and this
            // profile stays closed.
            m_tree = tIniCache::getTree(parent.m_tree->path(), true);
            VORN_ASSERT_MSG(m_tree == parent.m_tree, "tProfile::_copy: the cache holds another tree");
            if (m_tree == parent.m_tree) {
                // The copy shares the parent's key node; moveToSubkey below then descends from it.
                m_key = parent.m_key;
            } else {
                tIniCache::releaseTree(m_tree);
                m_tree = nullptr;
            }
        }
    } else {
        m_root = parent.m_root;
        // A subkey opens from the parent's key at once: a copy of the
        // parent's own handle first would cost two more calls to the system.
        if (parent.m_hkey.valid() && subkey != nullptr) {
            // The path is extended before opening. The return skips moveToSubkey below, which
            // would append the subkey a second time.
            _appendKeyPath(subkey);
            _openSubkey(parent.m_hkey.get(), subkey);
            return;
        }
        if (parent.m_hkey.valid()) {
            // The same access that _openRegistryKey would ask for. Opening a null subkey gives a
            // second handle to the parent's key, so each profile closes its own handle.
            REGSAM access = (isReadOnly() ? KEY_READ : KEY_READ | KEY_WRITE) | _view();
            LONG result = RegOpenKeyExA(parent.m_hkey.get(), nullptr, 0, access, m_hkey.put());
            VORN_ASSERT_MSG(result == ERROR_SUCCESS, "tProfile::_copy: cannot open the parent's key again");
            if (result != ERROR_SUCCESS)
                m_hkey.release(); // whatever the failed call left there is no key
        }
    }
    // When the parent had no open handle, the path is still extended. A registry profile then
    // stays closed, while an ini profile descends if it has a key.
    if (subkey != nullptr)
        moveToSubkey(subkey);
}

tProfile::~tProfile()
{
    // m_enumerated is owned by this profile and created lazily by enumValue; close has already
    // dropped the key handle and the tree.
    close();
    delete m_enumerated;
}

// ---------------------------------------------------------------- position

bool tProfile::openFile(const char* filePath)
{
    VORN_ASSERT_MSG(isIni(), "tProfile::openFile: not an ini profile");
    if (!isIni())
        return false;
    // PF_COMMON chooses the common data folder instead of the user's data folder for names that
    // carry no folder.
    const char* folder = (m_flags & PF_COMMON) ? tcommonDataFolder(0) : tdataFolder(0);
    tstrBuf<300> path;
    // An empty name gives <folder>\\<product>.ini. A name containing '\\' or '/' is used as it
    // stands. A bare name such as "x.ini" gives <folder>\\x.ini.
    if (filePath == nullptr || *filePath == 0)
        path.format("%s%c%s.ini", folder, '\\', product());
    else if (strchr(filePath, '\\') != nullptr || strchr(filePath, '/') != nullptr)
        path.assign(filePath);
    else
        path.format("%s%c%s", folder, '\\', filePath);
    // For the same file, the current tree and key are kept, and the profile is not moved back to
    // the root.
    if (m_tree != nullptr && TINI_sameName(m_tree->path(), path))
        return isOpen();
    // The previous tree is released before the new one is taken.
    close();
    // A tree the cache holds was read from its file or created by a holder
    // that made the folder: asking the disk again costs every profile opened
    // on it (one per value taken in during a recording run) a look at the disk.
    if (!isReadOnly() && !tIniCache::holds(path)) {
        // Only writable profiles create the folder, so reading never creates folders on disk.
        bool made = tmakeDirs(path, true);
        VORN_ASSERT_MSG(made, "tProfile::openFile: cannot create the folder of the file");
    }
    m_tree = tIniCache::getTree(path, !isReadOnly());
    // A new file starts at its root with an empty path; the constructor then moves to keyPath.
    m_key = m_tree ? m_tree->root() : nullptr;
    m_keyPath.assign("");
    return isOpen();
}

// PF_VIEW64 and PF_VIEW32 become KEY_WOW64_64KEY and KEY_WOW64_32KEY. Every open ORs them in, so
// subkeys see the same registry view as the profile.
REGSAM tProfile::_view() const
{
    return ((m_flags & PF_VIEW64) ? KEY_WOW64_64KEY : 0) | ((m_flags & PF_VIEW32) ? KEY_WOW64_32KEY : 0);
}

// A read-only profile only opens existing keys. A writable one calls RegCreateKeyExA, which also
// creates any missing levels. On failure *key is set back to null, so the result is only whether a
// key is now open.
bool tProfile::_openRegistryKey(HKEY parent, const char* path, HKEY* key) const
{
    *key = nullptr;
    LONG result;
    if (isReadOnly())
        result = RegOpenKeyExA(parent, path, 0, KEY_READ | _view(), key);
    else
        result = RegCreateKeyExA(parent, path, 0, (char*)"", REG_OPTION_NON_VOLATILE,
                                 KEY_READ | KEY_WRITE | _view(), nullptr, key, nullptr);
    if (result != ERROR_SUCCESS)
        *key = nullptr;
    return *key != nullptr;
}

void tProfile::_closeKey()
{
    // The kept value belongs to the handle being closed. A new handle could get the same value and
    // match by mistake, so the kept value is forgotten first.
    _forgetEnumerated();
    m_hkey.reset();
}

// A kept value answers only if it was read through the handle open now and its name is exactly
// equal. A null name, which is the default value, never matches.
const tEnumeratedValue* tProfile::_enumerated(const char* name) const
{
    if (m_enumerated == nullptr || m_enumerated->key == nullptr || m_enumerated->key != m_hkey.get() ||
        name == nullptr || m_enumerated->name != name)
        return nullptr;
    return m_enumerated;
}

void tProfile::_forgetEnumerated()
{
    // The allocation is kept for the next enumValue; only the key mark is cleared. Every registry
    // write and every key change calls this, because the kept data may no longer match the
    // registry.
    if (m_enumerated != nullptr)
        m_enumerated->key = nullptr;
}

bool tProfile::moveTo(const char* keyPath)
{
    tAssert::trace(0, "tProfile::moveTo: keyPath=%s", orNull(keyPath));
    m_keyPath.assign(keyPath ? keyPath : "");
    if (isIni()) {
        // Levels are looked up from the tree's root, and are created there only when the profile
        // is writable.
        m_key = m_tree ? m_tree->root()->findPath(keyPath, !isReadOnly()) : nullptr;
        return isOpen();
    }
    // The current key closes first, so a failed open leaves the profile closed rather than at its
    // old key.
    _closeKey();
    if (m_root == nullptr)
        return false;
    tstrBuf<300> path;
    // With PF_REGROOT, keyPath is taken below m_root as it stands. Otherwise it goes under the
    // product's key: "Windows\\Main" becomes software\\<maker>\\<product>\\Windows\\Main.
    if (m_flags & PF_REGROOT)
        path.assign(keyPath ? keyPath : "");
    else if (keyPath == nullptr || *keyPath == 0)
        path.format("software\\%s\\%s", maker(), product());
    else
        path.format("software\\%s\\%s\\%s", maker(), product(), keyPath);
    return _openRegistryKey(m_root, path, m_hkey.put());
}

bool tProfile::moveToSubkey(const char* subkey)
{
    tAssert::trace(0, "tProfile::moveToSubkey: subkey=%s", orNull(subkey));
    VORN_ASSERT(subkey != nullptr);
    if (subkey == nullptr)
        return isOpen();
    // The path is extended even when the move then fails, so m_keyPath records the intended
    // position.
    _appendKeyPath(subkey);
    if (isIni()) {
        if (m_key != nullptr)
            m_key = m_key->findPath(subkey, !isReadOnly());
        return isOpen();
    }
    // The subkey is opened relative to the current handle; without a handle there is nothing to
    // open it from.
    if (!m_hkey)
        return false;
    return _openSubkey(m_hkey.get(), subkey);
}

void tProfile::_appendKeyPath(const char* subkey)
{
    // A backslash goes only between levels: "" plus "a" gives "a", and "a" plus "b\\c" gives
    // "a\\b\\c".
    if (!m_keyPath.isEmpty())
        m_keyPath.append("\\");
    m_keyPath.append(subkey);
}

// The key `subkey` of `from` becomes this profile's key.
bool tProfile::_openSubkey(HKEY from, const char* subkey)
{
    // Opened before the current key closes: `from` may be that key.
    tRegKey key;
    // When the open fails, `key` stays empty, so the profile ends closed. Only a writable profile
    // asserts, since a read-only one may legitimately find no key.
    bool opened = _openRegistryKey(from, subkey, key.put());
    VORN_ASSERT_MSG(opened || isReadOnly(), "tProfile::moveToSubkey: cannot create the key");
    _closeKey();
    // The move takes over the handle, and the local tRegKey is left with nothing to close.
    m_hkey = std::move(key);
    return isOpen();
}

bool tProfile::moveToParent()
{
    // Without a separator the method fails and changes nothing, so a one-level path such as "a"
    // cannot move up to the product key.
    const char* last = lastSeparator(m_keyPath);
    if (last == nullptr)
        return false;
    tstrBuf<260> parentPath;
    // The parent path is the text before the last separator: "a\\b\\c" gives "a\\b".
    parentPath.assign(m_keyPath.c_str(), (int)(last - m_keyPath.c_str()));
    if (isIni()) {
        // The ini branch updates the path first and then follows the node's parent pointer.
        m_keyPath.assign(parentPath);
        if (m_key == nullptr || m_key->parent() == nullptr)
            return false;
        m_key = m_key->parent();
        return true;
    }
    bool hadKey = m_hkey.valid();
    // Registry handles have no link to their parent, so the parent's whole path is opened again
    // from the root. The assertion fires only when a key was open before and its parent cannot be
    // opened.
    moveTo(parentPath);
    VORN_ASSERT_MSG(m_hkey.valid() || !hadKey, m_keyPath.c_str());
    return m_hkey.valid();
}

void tProfile::close()
{
    // The tree is released once, and the pointers are cleared, so a second close or the destructor
    // after it does nothing more.
    _closeKey();
    if (m_tree != nullptr)
        tIniCache::releaseTree(m_tree);
    m_tree = nullptr;
    m_key = nullptr;
}

const char* tProfile::getFilePath() const
{
    VORN_ASSERT_MSG(isIni(), "tProfile::getFilePath: not an ini profile");
    // Null while no file is open.
    return m_tree ? m_tree->path() : nullptr;
}

bool tProfile::isUnreadable() const
{
    // Only an ini profile whose tree is present but not valid counts as unreadable; registry
    // profiles never do.
    return isIni() && m_tree != nullptr && !m_tree->isValid();
}

bool tProfile::flush(bool discard)
{
    // Registry profiles and closed ini profiles report success. When an ini flush fails and
    // `discard` is true, the tree's pending changes are dropped for every profile that shares the
    // tree.
    if (!isIni() || m_tree == nullptr || m_tree->flush())
        return true;
    if (discard)
        m_tree->discardChanges();
    return false;
}

void tProfile::discardChanges()
{
    // The tree comes from the shared cache, so this affects every profile open on the same file.
    if (isIni() && m_tree != nullptr)
        m_tree->discardChanges();
}

// ---------------------------------------------------------------- reads

bool tProfile::getInt(const char* name, int* out, int defaultValue)
{
    if (isIni()) {
        *out = defaultValue;
        return m_key && m_key->getInt(name, out, defaultValue);
    }
    // A null handle reaches readFixed, which fails and keeps the default.
    return TREG_getInt(m_hkey.get(), name, out, defaultValue);
}

bool tProfile::getBool(const char* name, bool* out, bool defaultValue)
{
    int value;
    // The value is read as an int with 1 or 0 as the default. Any nonzero value gives true (2
    // gives true, after the assertion fires).
    bool found = getInt(name, &value, defaultValue ? 1 : 0);
    VORN_ASSERT_MSG(value == 0 || value == 1, "tProfile::getBool: not 0 or 1");
    *out = value != 0;
    return found;
}

bool tProfile::getInt64(const char* name, long long* out, long long defaultValue)
{
    if (isIni()) {
        *out = defaultValue;
        return m_key && m_key->getInt64(name, out, defaultValue);
    }
    return TREG_getInt64(m_hkey.get(), name, out, defaultValue);
}

bool tProfile::getReal(const char* name, double* out, double defaultValue)
{
    if (isIni()) {
        *out = defaultValue;
        return m_key && m_key->getReal(name, out, defaultValue);
    }
    return TREG_getReal(m_hkey.get(), name, out, defaultValue);
}

bool tProfile::getString(const char* name, char* buffer, int size, const char* defaultText)
{
    VORN_ASSERT(buffer != nullptr && size > 0);
    // A null buffer or a non-positive size fails without touching the buffer.
    if (buffer == nullptr || size <= 0)
        return false;
    if (isIni()) {
        if (m_key)
            return m_key->getString(name, buffer, size, defaultText);
        tstrcpy(buffer, size, defaultText ? defaultText : "");
        return false;
    }
    // `length` carries the buffer's capacity in and the byte count out. Data longer than the
    // buffer gives ERROR_MORE_DATA and falls back to the default.
    DWORD length = (DWORD)size;
    LONG result = m_hkey.valid()
                      ? RegQueryValueExA(m_hkey.get(), name, nullptr, nullptr, (BYTE*)buffer, &length)
                      : ERROR_FILE_NOT_FOUND;
    // The data need not end with a zero byte: one must fit after it.
    if (result == ERROR_SUCCESS && (length == 0 || buffer[length - 1] == 0 || (int)length < size)) {
        // The zero goes right after the data when there is room; otherwise it goes on the last
        // byte, which the condition has just shown is already zero. With size 8, "abc\\0" (4
        // bytes) gets its zero at offset 4. Eight bytes without a final zero fail the condition
        // and give the default.
        buffer[length < (DWORD)size ? length : (DWORD)size - 1] = 0;
        return true;
    }
    tstrcpy(buffer, size, defaultText ? defaultText : "");
    return false;
}

bool tProfile::getString(const char* name, tstr& out, const char* defaultText, char separator)
{
    if (isIni()) {
        if (m_key)
            return m_key->getString(name, out, defaultText, separator);
        out.assign(defaultText ? defaultText : "");
        return false;
    }
    tValueData value;
    // Only REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ count as text; a value of any other type gives
    // the default. REG_EXPAND_SZ is returned unexpanded.
    if (!readValue(_enumerated(name), m_hkey.get(), name, value) ||
        registryValueType(value.type(), value.size()) != VT_STRING) {
        out.assign(defaultText ? defaultText : "");
        return false;
    }
    int size = (int)value.size();
    // One byte more than the data, so the zero always fits, even when the data already ends with
    // its own.
    out.reserve(size + 1, 0);
    char* text = out.buffer();
    memcpy(text, value.data(), size);
    text[size] = 0;
    // Every zero inside the data becomes the separator, terminators included: "a\\0b\\0\\0" with
    // '\\t' gives "a\\tb\\t\\t". With separator 0 the text ends after the first string.
    if (value.type() == REG_MULTI_SZ && separator != 0)
        for (int i = 0; i < size; ++i)
            if (text[i] == 0)
                text[i] = separator;
    return true;
}

bool tProfile::getBinary(const char* name, void* buffer, int size, int* lengthOut)
{
    // With lengthOut, any read that fits succeeds and reports its length. Without it, only exactly
    // `size` bytes count as success. Longer data always fails.
    if (lengthOut)
        *lengthOut = 0;
    if (isIni())
        return m_key && m_key->getBinary(name, buffer, size, lengthOut);
    if (!m_hkey)
        return false;
    DWORD length = (DWORD)size;
    if (RegQueryValueExA(m_hkey.get(), name, nullptr, nullptr, (BYTE*)buffer, &length) != ERROR_SUCCESS)
        return false;
    if (lengthOut) {
        *lengthOut = (int)length;
        return true;
    }
    return (int)length == size;
}

bool tProfile::getBinary(const char* name, unsigned char** array, int* lengthOut)
{
    *array = nullptr;
    if (lengthOut)
        *lengthOut = 0;
    if (isIni())
        return m_key && m_key->getBinary(name, array, lengthOut);
    tValueData value;
    if (!readValue(_enumerated(name), m_hkey.get(), name, value))
        return false;
    *array = VORN_COUNT(TC_BYTE_ARRAY, new unsigned char[value.size() > 0 ? value.size() : 1]);
    memcpy(*array, value.data(), value.size());
    if (lengthOut)
        *lengthOut = (int)value.size();
    return true;
}

tValueType tProfile::getType(const char* name)
{
    if (isIni()) {
        tIniEntry* entry = m_key ? m_key->findEntry(name) : nullptr;
        return entry ? entry->type() : VT_NONE;
    }
    if (const tEnumeratedValue* kept = _enumerated(name))
        return registryValueType(kept->type, kept->size);
    DWORD type, size = 0;
    // A query with null data returns only the type and size, which is all registryValueType needs.
    if (!m_hkey || RegQueryValueExA(m_hkey.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return VT_NONE;
    return registryValueType(type, size);
}

int tProfile::getRegType(const char* name)
{
    VORN_ASSERT_MSG(!isIni(), "tProfile::getRegType: not a registry profile");
    // Returns the raw REG_ type, or -1 for an ini profile, a closed profile or a missing value.
    if (const tEnumeratedValue* kept = isIni() ? nullptr : _enumerated(name))
        return (int)kept->type;
    DWORD type;
    if (isIni() || !m_hkey ||
        RegQueryValueExA(m_hkey.get(), name, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return -1;
    return (int)type;
}

bool tProfile::hasValue(const char* name)
{
    if (isIni())
        return m_key && m_key->findEntry(name) != nullptr;
    // A value that enumValue kept counts as present without asking the registry.
    return m_hkey.valid() &&
           (_enumerated(name) != nullptr ||
            RegQueryValueExA(m_hkey.get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS);
}

bool tProfile::hasSubkey(const char* path)
{
    VORN_ASSERT(path != nullptr);
    if (path == nullptr)
        return false;
    if (isIni())
        return m_key && m_key->findPath(path, false) != nullptr;
    tRegKey key;
    // Opened with read access only, so this check never creates the key, even in a writable
    // profile. tRegKey closes the handle on return.
    return m_hkey.valid() &&
           RegOpenKeyExA(m_hkey.get(), path, 0, KEY_READ | _view(), key.put()) == ERROR_SUCCESS;
}

// RegEnumKeyExA and RegEnumValueA fail both past the end and when the name
// does not fit; the longest name of the key tells which. It is counted in
// characters, which may take two bytes each in a double-byte code page.
bool tProfile::enumSubkey(int index, tstr& name)
{
    if (isIni()) {
        // Ini keys are counted from 0, and a null result marks the end.
        tIniKey* key = m_key ? m_key->subkey(index) : nullptr;
        name.assign(key ? key->name() : "");
        return key != nullptr;
    }
    if (name.capacity() < 32)
        name.reserve(32, 0);
    while (m_hkey.valid()) {
        // The size counts the terminator as well, on the basis that the buffer holds capacity plus
        // one.
        DWORD size = (DWORD)name.capacity() + 1;
        LONG result = RegEnumKeyExA(m_hkey.get(), (DWORD)index, name.buffer(), &size, nullptr, nullptr,
                                    nullptr, nullptr);
        if (result == ERROR_SUCCESS)
            return true;
        // Other failures ask for the longest subkey name. If the buffer already holds twice that
        // plus 50 bytes, the failure is not about size, and the method stops. For example, a
        // longest name of 100 gives a 250-byte buffer, and a second failure then breaks the loop.
        DWORD longest = 0;
        if (result == ERROR_NO_MORE_ITEMS ||
            RegQueryInfoKeyA(m_hkey.get(), nullptr, nullptr, nullptr, nullptr, &longest, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
            (int)longest * 2 + 50 <= name.capacity())
            break;
        name.reserve((int)longest * 2 + 50, 0);
    }
    // A failed enumeration always leaves `name` empty.
    name.assign("");
    return false;
}

bool tProfile::enumValue(int index, tstr& name)
{
    if (isIni()) {
        tIniEntry* entry = m_key ? m_key->entry(index) : nullptr;
        name.assign(entry ? entry->name() : "");
        return entry != nullptr;
    }
    if (name.capacity() < 32)
        name.reserve(32, 0);
    // The old kept value is dropped first, so a failed pass leaves nothing stale behind.
    _forgetEnumerated();
    if (m_hkey.valid()) {
        // With the data when both fit; otherwise the name alone below.
        if (m_enumerated == nullptr)
            m_enumerated = new tEnumeratedValue;
        tEnumeratedValue& kept = *m_enumerated;
        DWORD size = (DWORD)name.capacity() + 1;
        // The capacity offered for the data, which is the whole kept array.
        kept.size = sizeof kept.data;
        LONG result = RegEnumValueA(m_hkey.get(), (DWORD)index, name.buffer(), &size, nullptr, &kept.type,
                                    kept.data, &kept.size);
        if (result == ERROR_SUCCESS) {
            // A "?" may stand for a character the code page lacks: such a
            // name may name no value, which only the registry can tell.
            if (strchr(name.c_str(), '?') == nullptr) {
                // The kept data is marked only on success. Reads of this name through the same
                // handle then use the copy until the next write or key change.
                kept.key = m_hkey.get();
                kept.name.assign(name.c_str());
            }
            return true;
        }
        // Any other failure, such as a name or data too long for the first attempt, falls through
        // to the name-only loop. That leaves nothing kept, so reads of such a value go to the
        // registry.
        if (result == ERROR_NO_MORE_ITEMS) {
            name.assign("");
            return false;
        }
    }
    // The same growth rule as in enumSubkey, but sized by the longest value name.
    while (m_hkey.valid()) {
        DWORD size = (DWORD)name.capacity() + 1;
        LONG result = RegEnumValueA(m_hkey.get(), (DWORD)index, name.buffer(), &size, nullptr, nullptr,
                                    nullptr, nullptr);
        if (result == ERROR_SUCCESS)
            return true;
        DWORD longest = 0;
        if (result == ERROR_NO_MORE_ITEMS ||
            RegQueryInfoKeyA(m_hkey.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &longest, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
            (int)longest * 2 + 50 <= name.capacity())
            break;
        name.reserve((int)longest * 2 + 50, 0);
    }
    name.assign("");
    return false;
}

bool tProfile::isEmpty()
{
    tstr name;
    // A closed profile counts as empty. Calling enumValue replaces whatever value was kept.
    return !enumSubkey(0, name) && !enumValue(0, name);
}

int tProfile::valueCount()
{
    if (isIni())
        return m_key != nullptr ? m_key->entryCount() : 0;
    DWORD values = 0;
    if (!m_hkey || RegQueryInfoKeyA(m_hkey.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &values, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return 0;
    return (int)values;
}

// ---------------------------------------------------------------- writes

bool tProfile::_writable() const
{
    // Checks only the ini key, so only the ini branches use it. A read-only registry profile
    // opened its handle with KEY_READ, so its writes fail in the system instead.
    return !isReadOnly() && m_key != nullptr;
}

bool tProfile::setInt(const char* name, int value)
{
    if (isIni())
        return _writable() && m_key->setInt(name, value);
    _forgetEnumerated();
    // Stored as a 4-byte REG_DWORD.
    return m_hkey.valid() &&
           RegSetValueExA(m_hkey.get(), name, 0, REG_DWORD, (const BYTE*)&value, 4) == ERROR_SUCCESS;
}

bool tProfile::setInt64(const char* name, long long value)
{
    if (isIni())
        return _writable() && m_key->setInt64(name, value);
    _forgetEnumerated();
    return m_hkey.valid() &&
           RegSetValueExA(m_hkey.get(), name, 0, REG_QWORD, (const BYTE*)&value, 8) == ERROR_SUCCESS;
}

bool tProfile::setReal(const char* name, double value)
{
    if (isIni())
        return _writable() && m_key->setReal(name, value);
    _forgetEnumerated();
    // A double is stored as 8-byte REG_BINARY, which registryValueType later reads back as
    // VT_REAL.
    return m_hkey.valid() &&
           RegSetValueExA(m_hkey.get(), name, 0, REG_BINARY, (const BYTE*)&value, 8) == ERROR_SUCCESS;
}

bool tProfile::setString(const char* name, const char* text)
{
    VORN_ASSERT(text != nullptr);
    if (text == nullptr)
        return false;
    if (isIni())
        return _writable() && m_key->setString(name, text);
    _forgetEnumerated();
    // The terminator is stored too: "abc" is written as 4 bytes of REG_SZ.
    return m_hkey.valid() && RegSetValueExA(m_hkey.get(), name, 0, REG_SZ, (const BYTE*)text,
                                            (DWORD)strlen(text) + 1) == ERROR_SUCCESS;
}

bool tProfile::setBinary(const char* name, const void* bytes, int length)
{
    VORN_ASSERT(length >= 0 && (bytes != nullptr || length == 0));
    // A zero length with null bytes is accepted and writes an empty value. Exactly 8 bytes will
    // later read back as VT_REAL.
    if (length < 0)
        return false;
    if (isIni())
        return _writable() && m_key->setBinary(name, bytes, length);
    _forgetEnumerated();
    return m_hkey.valid() && RegSetValueExA(m_hkey.get(), name, 0, REG_BINARY, (const BYTE*)bytes,
                                            (DWORD)length) == ERROR_SUCCESS;
}

bool tProfile::deleteValue(const char* name)
{
    if (isIni())
        return _writable() && m_key->deleteEntry(name);
    _forgetEnumerated();
    return m_hkey.valid() && RegDeleteValueA(m_hkey.get(), name) == ERROR_SUCCESS;
}

bool tProfile::deleteSubkey(const char* name)
{
    VORN_ASSERT(name != nullptr);
    // isChildPath rejects empty levels, so an empty name can never resolve to this key itself.
    if (!isChildPath(name))
        return false;
    if (isIni()) {
        if (!_writable())
            return false;
        // The key is looked up without creating anything. Deleting through its parent means "a\\b"
        // removes only b. Comparing with m_key guards against the name resolving to this key
        // itself.
        tIniKey* key = m_key->findPath(name, false);
        return key != nullptr && key != m_key && key->parent()->deleteSubkey(key);
    }
    _forgetEnumerated();
    // RegDeleteKeyA fails on a key that still has subkeys; deleteKey removes those first.
    return m_hkey.valid() && RegDeleteKeyA(m_hkey.get(), name) == ERROR_SUCCESS;
}

bool tProfile::deleteKey(const char* name, bool recursive)
{
    // The name must pass isChildPath and exist, and the profile must be writable.
    if (isReadOnly() || !isChildPath(name) || !hasSubkey(name))
        return false;
    tstr subkey;
    {
        // The child lives in its own scope, so its handles and tree hold are gone before
        // deleteSubkey removes the key.
        tProfile child(*this, name);
        if (!recursive && child.enumSubkey(0, subkey)) {
            VORN_ASSERT_MSG(false, "tProfile::deleteKey: attempt to delete a key which has subkeys; use the "
                                   "recursive option if this is your purpose");
            return false;
        }
        // Index 0 is always asked for again, because each deletion moves the remaining subkeys
        // down.
        while (recursive && child.enumSubkey(0, subkey))
            if (!child.deleteKey(subkey, true))
                return false;
    }
    return deleteSubkey(name);
}

bool tProfile::clear()
{
    if (isIni()) {
        // A read-only ini profile fails. A writable one with no key succeeds with nothing to
        // clear.
        if (isReadOnly())
            return false;
        if (m_key != nullptr)
            m_key->clear();
        return true;
    }
    tstr name;
    // Subkeys go first, then values, each at index 0 for the same reason as in deleteKey. The
    // first failure stops the method.
    while (enumSubkey(0, name))
        if (!deleteKey(name, true))
            return false;
    while (enumValue(0, name))
        if (!deleteValue(name))
            return false;
    return true;
}

// ---------------------------------------------------------------- between two profiles

bool tProfile::copyValue(tProfile& source, const char* name, const char* destinationName)
{
    if (destinationName == nullptr)
        destinationName = name;
    // Between two registry profiles, the raw type and bytes are copied at any size, using the
    // source's kept value when there is one.
    if (!isIni() && !source.isIni()) {
        tValueData value;
        if (!m_hkey || !readValue(source._enumerated(name), source.m_hkey.get(), name, value))
            return false;
        _forgetEnumerated();
        return RegSetValueExA(m_hkey.get(), destinationName, 0, value.type(), value.data(), value.size()) ==
               ERROR_SUCCESS;
    }
    if (isIni() && source.isIni())
        return !isReadOnly() && tIniKey::copyEntry(m_key, source.m_key, name, destinationName);
    // When the source is in the registry, an 8-byte REG_BINARY is copied as raw bytes rather than
    // through getReal, so its bytes arrive unchanged.
    if (isEightByteBinary(source, name)) {
        unsigned char bytes[8];
        return source.getBinary(name, bytes, 8, nullptr) && setBinary(destinationName, bytes, 8);
    }
    switch (source.getType(name)) {
    case VT_STRING: {
        tstr text;
        // REG_MULTI_SZ strings are joined with tabs into a single string.
        source.getString(name, text, "", '\t');
        return setString(destinationName, text);
    }
    case VT_BINARY: {
        unsigned char* bytes;
        int length;
        // The return value is not checked; the array that setBinary copied from is freed
        // afterwards.
        source.getBinary(name, &bytes, &length);
        bool copied = setBinary(destinationName, bytes, length);
        delete[] VORN_UNCOUNT(TC_BYTE_ARRAY, bytes);
        return copied;
    }
    case VT_INT32: {
        int value;
        source.getInt(name, &value, 0);
        return setInt(destinationName, value);
    }
    case VT_INT64: {
        long long value;
        source.getInt64(name, &value, 0);
        return setInt64(destinationName, value);
    }
    case VT_REAL: {
        double value;
        source.getReal(name, &value, 0);
        return setReal(destinationName, value);
    }
    default:
        return false;
    }
}

bool tProfile::copyKey(tProfile& source)
{
    if (isReadOnly())
        return false;
    // Subkeys are copied first, then values. A failure does not stop the copy; it only makes the
    // final result false.
    bool copied = true;
    tstr name;
    for (int i = 0; source.enumSubkey(i, name); ++i) {
        tProfile from(source, name);
        tProfile to(*this, name);
        // The call comes before `&& copied`, so each subkey is still copied after an earlier
        // failure.
        copied = to.copyKey(from) && copied;
    }
    // Each enumValue refreshes the source's kept value, and copyValue then reads from it without
    // another query.
    for (int i = 0; source.enumValue(i, name); ++i)
        copied = copyValue(source, name) && copied;
    return copied;
}

bool tProfile::compareValue(tProfile& other, const char* name, const char* otherName)
{
    if (otherName == nullptr)
        otherName = name;
    if (!isIni() && !other.isIni()) {
        tValueData mine, theirs;
        bool hasMine = mine.read(m_hkey.get(), name);
        bool hasTheirs = theirs.read(other.m_hkey.get(), otherName);
        // For two registry profiles, two missing values compare equal, and one missing value
        // compares unequal. Present values must match in type, size and bytes.
        if (!hasMine || !hasTheirs)
            return hasMine == hasTheirs;
        return mine.type() == theirs.type() && mine.size() == theirs.size() &&
               memcmp(mine.data(), theirs.data(), mine.size()) == 0;
    }
    if (isIni() && other.isIni())
        return tIniKey::compareEntry(m_key, other.m_key, name, otherName);
    // An 8-byte REG_BINARY against the bytes it was stored as; a real that
    // older files hold for it still compares as a real.
    tProfile& registry = isIni() ? other : *this;
    tProfile& ini = isIni() ? *this : other;
    const char* registryName = isIni() ? otherName : name;
    const char* iniName = isIni() ? name : otherName;
    // The ini side must be binary with exactly 8 bytes to compare byte for byte against the
    // registry's 8-byte REG_BINARY.
    if (ini.getType(iniName) == VT_BINARY && isEightByteBinary(registry, registryName)) {
        unsigned char mine[8], theirs[8];
        int length = 0;
        return registry.getBinary(registryName, mine, 8, nullptr) &&
               ini.getBinary(iniName, theirs, 8, &length) && length == 8 && memcmp(mine, theirs, 8) == 0;
    }
    tValueType type = getType(name);
    // In the remaining cases the types must match. Two missing values compare unequal here, unlike
    // in the registry pair.
    if (type != other.getType(otherName) || type == VT_NONE)
        return false;
    switch (type) {
    case VT_STRING: {
        tstr mine, theirs;
        // REG_MULTI_SZ strings are joined with tabs, so the strings "a" and "b" equal the ini text
        // "a\\tb".
        getString(name, mine, "", '\t');
        other.getString(otherName, theirs, "", '\t');
        return strcmp(mine, theirs) == 0;
    }
    case VT_BINARY: {
        unsigned char *mine, *theirs;
        int mineLength, theirLength;
        getBinary(name, &mine, &mineLength);
        other.getBinary(otherName, &theirs, &theirLength);
        bool equal = mineLength == theirLength && memcmp(mine, theirs, mineLength) == 0;
        delete[] VORN_UNCOUNT(TC_BYTE_ARRAY, mine);
        delete[] VORN_UNCOUNT(TC_BYTE_ARRAY, theirs);
        return equal;
    }
    case VT_INT32: {
        int mine, theirs;
        getInt(name, &mine, 0);
        other.getInt(otherName, &theirs, 0);
        return mine == theirs;
    }
    case VT_INT64: {
        long long mine, theirs;
        getInt64(name, &mine, 0);
        other.getInt64(otherName, &theirs, 0);
        return mine == theirs;
    }
    case VT_REAL: {
        double mine, theirs;
        getReal(name, &mine, 0);
        other.getReal(otherName, &theirs, 0);
        // The values are equal unless one is less than the other. So -0.0 equals 0.0, and a NaN on
        // either side compares as equal.
        return !(mine < theirs) && !(mine > theirs);
    }
    default:
        return false;
    }
}
