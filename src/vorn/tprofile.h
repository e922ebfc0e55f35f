// The profile store: one key/value interface over two backends, the Windows
// registry and ini files (through the tree cache, t_inicache.h).
//
// A profile is opened on a key; it reads, writes, enumerates, deletes, copies
// and compares the typed values of that key (tValueType, t_ini.h) and walks to
// its subkeys. Copy and compare also work across the backends, which is how a
// snapshot in the product's ini file is taken from the live registry and
// compared with it.
//
// Registry side of the types:
//   VT_STRING  written as REG_SZ; read from REG_SZ, REG_EXPAND_SZ (not
//              expanded) and REG_MULTI_SZ (each zero byte of the data becomes
//              the separator asked for; ini texts hold TABs there)
//   VT_BINARY  REG_BINARY whose size is not 8
//   VT_INT32   REG_DWORD
//   VT_INT64   REG_QWORD
//   VT_REAL    REG_BINARY of exactly 8 bytes, the bytes of the double (so any
//              8-byte binary reads as a real)
//   VT_NONE    a missing value and every other registry type
//
// A profile without a current key answers reads with their defaults and fails
// every other operation. No locks: a profile is used by one thread at a time.
#pragma once

#include "t_handle.h"
#include "t_ini.h"
#include "t_string.h"

#include <windows.h>

enum {
    PF_COMMON = 2,    // machine-wide: HKEY_LOCAL_MACHINE, or the all-users data folder
    PF_INI = 4,       // an ini file instead of the registry
    PF_READONLY = 16, // existing keys only: never create, never write
    PF_REGROOT = 32,  // a registry root given by the caller; the key path is used unchanged
    // On 64-bit Windows, the registry view to read and write (WOW64); neither
    // is the process's own view. Give them only where the system has views.
    PF_VIEW64 = 64, // the 64-bit view (KEY_WOW64_64KEY)
    PF_VIEW32 = 128 // the 32-bit view (KEY_WOW64_32KEY)
};

class tProfile {
public:
    // PF_INI: the file (null: <product>.ini in the data folder, the all-users one
    // with PF_COMMON; a bare name: that file in the same folder), then the key
    // path as a section path when not null. Otherwise the registry key
    // software\<maker>\<product>\<keyPath> (VORN_setProductNames) under HKEY_CURRENT_USER (or
    // HKEY_LOCAL_MACHINE with PF_COMMON), created unless PF_READONLY; the
    // file path must then be null.
    explicit tProfile(int flags = 0, const char* keyPath = nullptr, const char* filePath = nullptr);
    // A registry key at `keyPath` under the caller's `root` (PF_REGROOT is added).
    tProfile(HKEY root, const char* keyPath, int flags);
    // A new profile on the parent's backend, at the parent's current key and
    // then at `subkey` (when not null). Flags as the parent's; a `flags`
    // other than -1 sets or clears PF_READONLY.
    tProfile(const tProfile& parent, const char* subkey, int flags = -1);
    ~tProfile();

    // ---- Position.

    // PF_INI only: moves to the file's tree (see the constructor for the
    // path); folders are created unless read-only. A read-only profile on a
    // missing file gets no tree and creates nothing. True when open.
    bool openFile(const char* filePath);
    // An absolute key path; true when there is a current key afterwards.
    bool moveTo(const char* keyPath);
    // One or more levels ("a\b") below the current key.
    bool moveToSubkey(const char* subkey);
    // One level up; false when the key path has a single level.
    bool moveToParent();
    bool isOpen() const { return m_hkey.valid() || m_key != nullptr; }
    // Gives up the key (and the tree, whose last release writes it back).
    void close();
    // PF_INI only: the path of the file (owned by the tree), null without one.
    const char* getFilePath() const;
    // PF_INI: true when the file exists but could not be read whole (its
    // tree is empty or partial, and is never written back). False for a
    // registry profile and for a missing file.
    bool isUnreadable() const;
    // PF_INI: writes the file now when its tree was changed (see
    // tIniTree::flush). False when that failed; true otherwise, also for a
    // registry profile or when nothing was to be written. With `discard`,
    // a failed write gives up the changes, so that no later release
    // writes them.
    bool flush(bool discard = false);
    // PF_INI: gives up the changes of the file's tree, so that no release
    // writes them (a run that must leave the file as it found it).
    void discardChanges();
    const char* keyPath() const { return m_keyPath.c_str(); }
    int flags() const { return m_flags; }
    // Registry: the root (null for an ini profile).
    HKEY registryRoot() const { return m_root; }
    // Registry: the open key (owned by the profile; null without one), for
    // the calls the profile does not make, such as the UTF-16 listings.
    HKEY registryKey() const { return m_hkey.get(); }
    bool isIni() const { return (m_flags & PF_INI) != 0; }
    bool isReadOnly() const { return (m_flags & PF_READONLY) != 0; }

    // ---- Reads: false and the default when the value is missing or of
    // another type (ini values must have exactly the asked type).

    bool getInt(const char* name, int* out, int defaultValue);
    bool getBool(const char* name, bool* out, bool defaultValue);
    bool getInt64(const char* name, long long* out, long long defaultValue);
    bool getReal(const char* name, double* out, double defaultValue);
    // At most `size` bytes, terminated; a longer value gives the default.
    bool getString(const char* name, char* buffer, int size, const char* defaultText);
    // A text of any length; REG_MULTI_SZ zero bytes (ini TABs) become
    // `separator` (0: kept). A null name is the registry key's default value.
    bool getString(const char* name, tstr& out, const char* defaultText, char separator = '\t');
    // Copies min(size, length) bytes and stores the length in *lengthOut;
    // without lengthOut, true only when the length is exactly `size`.
    bool getBinary(const char* name, void* buffer, int size, int* lengthOut);
    // A new copy of the bytes, counted as "BYTE_array": the caller frees it
    // with delete[] VORN_UNCOUNT(TC_BYTE_ARRAY, array). Missing: *array =
    // null, *lengthOut = 0.
    bool getBinary(const char* name, unsigned char** array, int* lengthOut);
    tValueType getType(const char* name);
    // Registry only: the value's registry type, or -1 when missing.
    int getRegType(const char* name);
    bool hasValue(const char* name);
    bool hasSubkey(const char* path);
    // The name of the subkey or value at `index` (from 0) in the backend's
    // order; false past the end (the name is then empty).
    bool enumSubkey(int index, tstr& name);
    // In the registry the value's data comes with its name, and the reads of
    // that value through this profile that follow take it from there, until
    // the next enumValue, write or move of the profile: one call to the
    // registry per value for a caller that lists a key and reads each value.
    bool enumValue(int index, tstr& name);
    bool isEmpty();
    // The number of values of the current key (0 without one).
    int valueCount();

    // ---- Writes: false when the value holds another type (ini), when the
    // profile is read-only or has no current key, or when the registry refuses.

    bool setInt(const char* name, int value);
    bool setInt64(const char* name, long long value);
    bool setReal(const char* name, double value);
    bool setString(const char* name, const char* text);
    bool setBinary(const char* name, const void* bytes, int length);
    bool deleteValue(const char* name);
    // A child key with its subtree on the ini backend; the registry deletes
    // only a key without subkeys. Names as for deleteKey.
    bool deleteSubkey(const char* name);
    // Deletes a child key; one with subkeys only when `recursive` (an
    // assertion otherwise). The name must stand for a key below the current
    // one: an empty name, or one with an empty level (a leading, trailing or
    // doubled backslash), which resolves to the current key, gives false.
    bool deleteKey(const char* name, bool recursive);
    // Deletes every subkey and value of the current key.
    bool clear();

    // ---- Between two profiles (this one is the destination, or the first
    // side of a comparison); a null destination or other name means `name`.

    bool copyValue(tProfile& source, const char* name, const char* destinationName = nullptr);
    // The whole subtree of the source's current key into this one's.
    bool copyKey(tProfile& source);
    // True when equal; both missing is true within a backend, false across.
    bool compareValue(tProfile& other, const char* name, const char* otherName = nullptr);

private:
    tProfile& operator=(const tProfile&) = delete;

    void _init(int flags);
    void _copy(const tProfile& parent, const char* subkey, int flags);
    void _closeKey();
    bool _openRegistryKey(HKEY parent, const char* path, HKEY* key) const;
    void _appendKeyPath(const char* subkey);
    bool _openSubkey(HKEY from, const char* subkey);
    bool _queryValue(const char* name, DWORD* type, unsigned char** data, DWORD* size, unsigned char* local,
                     DWORD localSize) const;
    bool _writable() const;
    // The value enumValue read last (see there), when it is `name`'s.
    const struct tEnumeratedValue* _enumerated(const char* name) const;
    void _forgetEnumerated();
    // The REGSAM bits of the registry view (PF_VIEW64, PF_VIEW32).
    REGSAM _view() const;

    unsigned char m_flags;
    tRegKey m_hkey;   // registry: the current key, null when none
    HKEY m_root;      // registry: the root
    tIniTree* m_tree; // ini: the reference held on the cache's tree, null when none
    tIniKey* m_key;   // ini: the current key of the tree, null when none
    tstrBuf<260> m_keyPath;
    struct tEnumeratedValue* m_enumerated; // registry: owned, null until enumValue
};

// ---- Registry wrappers. Each returns false and stores the default when the
// value is missing or cannot be read (null key included).

// 4 bytes of any type; another size is the assertion "TREG_getInt: not an int".
bool TREG_getInt(HKEY key, const char* name, int* out, int defaultValue);
// 8 bytes of any type; another size: "TREG_getInt64: not an int64".
bool TREG_getInt64(HKEY key, const char* name, long long* out, long long defaultValue);
// 8 bytes of any type; another size: "TREG_getReal: not a double".
bool TREG_getReal(HKEY key, const char* name, double* out, double defaultValue);

// "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT" and
// "HKEY_USERS" (compared with case) to their roots and back: null for
// another name, "" for another root.
HKEY TREG_rootFromName(const char* name);
const char* TREG_rootName(HKEY root);
