// The library's ini format and its in-memory tree.
//
// A file is a tree of keys (sections written as backslash-separated paths)
// holding typed entries (name=value) and kept lines (comments and other text
// without "="). tIniTree is one file, tIniKey one section level, tIniEntry one
// entry or kept line. Trees are normally had from tIniCache (t_inicache.h),
// which also decides when a changed tree is written back.
//
// Names that the plain format cannot carry are written in double quotes, with
// character references inside (see t_ini.cpp); other names as they stand.
//
// Values read from a file are not copied: names, texts and byte arrays point
// into the file text that the tree holds, decoded in place. Values set by the
// program are owned copies.
//
// Names of keys and entries are compared without regard to case (the letters
// of the ANSI code page; double-byte characters compared as units). Lists keep
// their insertion order and the first entry of a name wins; names are indexed,
// so finding, adding and deleting an entry does not depend on the size of its
// key.
//
// Nothing here takes a lock: a tree is used by one thread at a time.
#pragma once

#include "t_string.h"

#include <string>
#include <vector>

// Value types shared with the profile store (tprofile.h).
enum tValueType {
    VT_NONE = -1,  // no such value, or an entry whose type is not set yet
    VT_STRING = 0, // multibyte text (may hold zero bytes; a zero byte follows it)
    VT_BINARY = 1, // byte array
    VT_INT32 = 2,  // signed 32-bit integer (not VT_INT, which <windows.h> defines for variants)
    VT_INT64 = 3,  // signed 64-bit integer
    VT_REAL = 4    // double; written with "%g", so six significant digits survive a save
};

class tIniKey;
class tIniTree;
struct tIniOutput;

// True when two names are the same without regard to case.
bool TINI_sameName(const char* a, const char* b);
// A hash of a name that TINI_sameName names alike hash alike.
unsigned TINI_nameHash(const char* name);

// What entries and keys share for the name index of their key: the name, its
// case-folded hash and the next item of the same name in list order.
struct tIniNamed {
    char* m_name = nullptr;
    tIniNamed* m_nextSame = nullptr;
    unsigned m_hash = 0;
};

// Open-addressing table from a name to the first item of that name, with the
// last one so that a duplicate is chained in list order without a walk.
class tIniNameIndex {
public:
    tIniNameIndex() : m_count(0) {}
    void clear();
    tIniNamed* find(const char* name, int length, unsigned hash) const;
    void add(tIniNamed* item);
    void remove(tIniNamed* item);

private:
    struct Slot {
        tIniNamed* first;
        tIniNamed* last;
    };
    int _probe(const char* name, int length, unsigned hash) const;
    void _grow();

    std::vector<Slot> m_slots;
    int m_count;
};

// One entry line (name=value) or one kept line (null name) of a key.
class tIniEntry : private tIniNamed {
public:
    enum { EF_OWNS_NAME = 1, EF_OWNS_DATA = 2 };
    enum { TYPE_UNSET = 255 };

    // The type, VT_NONE while not set.
    tValueType type() const { return m_type == TYPE_UNSET ? VT_NONE : (tValueType)m_type; }
    // Null for a kept line.
    const char* name() const { return m_name; }
    bool isLine() const { return m_name == nullptr; }
    tIniKey* owner() const { return m_owner; }

    // VT_STRING (and a kept line's text): the characters; VT_BINARY: the bytes.
    const char* text() const { return m_value.data; }
    const unsigned char* bytes() const { return (const unsigned char*)m_value.data; }
    int length() const { return m_length; }
    int intValue() const { return m_value.i; }
    long long int64Value() const { return m_value.i64; }
    double realValue() const { return m_value.real; }

    // Stores a value. Texts and byte arrays: `data` and `length`; with `copy`
    // an owned copy is made (a zero byte follows it), without it the entry
    // points to `data`, which must outlive the entry. Numbers: `data` points
    // to the number (int, long long or double) and `length` is ignored.
    // False, entry unchanged, when the entry already has another type.
    bool setValue(tValueType type, const void* data, int length, bool copy);
    // Reads a value text of the file format; decodes in place in `text`, which
    // must outlive the entry. `length` is the text's length (a zero byte
    // follows). Without `mayHoldReferences` the caller knows that the text
    // holds no "&", and it is not looked for again.
    void parseValue(char* text, int length, bool mayHoldReferences = true);

private:
    friend class tIniKey;
    friend class tIniTree;
    friend class tIniNameIndex;

    explicit tIniEntry(tIniKey* owner);
    ~tIniEntry();
    tIniEntry(const tIniEntry&) = delete;
    tIniEntry& operator=(const tIniEntry&) = delete;

    void _freeData();
    // True when the entry holds this value already, of this type.
    bool _holds(tValueType type, const void* data, int length) const;
    // Appends the entry's line to `out`, CR LF first. False for an entry whose
    // type was never set (an assertion; nothing is written).
    bool write(tIniOutput& out) const;
    void _writeValue(tIniOutput& out) const;

    // Laid out so that a large snapshot touches little memory: the length
    // fills the padding after the name fields.
    int m_length; // of the text or byte array
    union Value {
        char* data; // text or byte array (a zero byte follows it)
        int i;
        long long i64;
        double real;
    } m_value;
    tIniKey* m_owner;
    // Named entry: its place in the key's slots. Kept line: its position, the
    // number of slots that stood before it (it is written before that slot).
    int m_slot;
    unsigned char m_flags;
    unsigned char m_type;
};

// One section level: named entries and kept lines merged by position, and
// child keys, each list in insertion order.
class tIniKey : private tIniNamed {
public:
    // Null for the root key of a tree.
    const char* name() const { return m_name; }
    tIniKey* parent() const { return m_parent; }
    tIniTree* tree() const { return m_tree; }

    int subkeyCount() const { return (int)m_subkeys.size(); }
    // The child at `index` in list order, or null.
    tIniKey* subkey(int index) const;
    int entryCount() const { return m_entryCount; }
    // The named entry at `index` in list order, or null. Walking the entries
    // in order (also while deleting the one just read) costs no search.
    tIniEntry* entry(int index);
    int lineCount() const { return (int)m_lines.size(); }
    // The kept line at `index` in file order, or null.
    const tIniEntry* line(int index) const;

    // The key at a backslash-separated path below this one (this key for a
    // null or empty path); with `create`, missing keys are added. Null when
    // a key is missing and `create` is false.
    tIniKey* findPath(const char* path, bool create);
    // The first direct child of that name, or null.
    tIniKey* findSubkey(const char* name);
    // Appends a new child (the name is copied), even when one of that name exists.
    tIniKey* addSubkey(const char* name);
    // Destroys a direct child with its whole subtree. False when `key` is not a child.
    bool deleteSubkey(tIniKey* key);

    // The first named entry of that name, or null.
    tIniEntry* findEntry(const char* name);
    // The first entry of that name; with `create` a missing one is appended
    // (type unset), and the tree is marked changed since the caller is about
    // to change the entry. Null when missing and `create` is false.
    tIniEntry* getEntry(const char* name, bool create);
    // Removes the first entry of that name; kept lines stay where they were
    // relative to their neighbours. False when there is none.
    bool deleteEntry(const char* name);
    // Appends a kept line (copied) after everything the key holds.
    void addLine(const char* text);
    // Destroys every entry, kept line and child key.
    void clear();

    // Typed reads: true only when the entry exists and has exactly that type;
    // otherwise *out = the default and false.
    bool getInt(const char* name, int* out, int defaultValue);
    bool getInt64(const char* name, long long* out, long long defaultValue);
    bool getReal(const char* name, double* out, double defaultValue);
    // Copies the text with its terminator when it fits in `size`; otherwise
    // (or when missing) copies `defaultText` (null: empty), which must be
    // shorter than `size`, and returns false. Never a truncated text.
    bool getString(const char* name, char* buffer, int size, const char* defaultText);
    // The text into `out`, each TAB replaced by `separator` unless that is a
    // TAB itself. Failure: out = defaultText (empty for null), false.
    bool getString(const char* name, tstr& out, const char* defaultText, char separator = '\t');
    // With `lengthOut`: *lengthOut = the array's length and min(size, length)
    // bytes are copied. Without: true only when the length is exactly `size`.
    // Failure: *lengthOut = 0, buffer untouched.
    bool getBinary(const char* name, void* buffer, int size, int* lengthOut);
    // A new copy of the array, counted as "BYTE_array": the caller frees it
    // with delete[] VORN_UNCOUNT(TC_BYTE_ARRAY, array). Failure: *array =
    // null, *lengthOut = 0.
    bool getBinary(const char* name, unsigned char** array, int* lengthOut);

    // Typed writes; texts and bytes are copied. False, entry unchanged, when
    // the entry already holds another type.
    bool setString(const char* name, const char* text);
    bool setString(const char* name, const char* text, int length);
    bool setInt(const char* name, int value);
    bool setInt64(const char* name, long long value);
    bool setReal(const char* name, double value);
    bool setBinary(const char* name, const void* bytes, int length);

    // True when both entries are missing, or have the same type and equal
    // values. Null keys: true only when both are null. nameB null: nameA.
    static bool compareEntry(tIniKey* a, tIniKey* b, const char* nameA, const char* nameB = nullptr);
    // Copies the value of source's entry into destination's (created when
    // missing; destinationName null: name). False when a key or the source
    // entry is missing, or the destination entry holds another type.
    static bool copyEntry(tIniKey* destination, tIniKey* source, const char* name,
                          const char* destinationName = nullptr);

private:
    friend class tIniTree;
    friend class tIniEntry;

    tIniKey(tIniTree* tree, tIniKey* parent, const char* name, int length);
    ~tIniKey();
    tIniKey(const tIniKey&) = delete;
    tIniKey& operator=(const tIniKey&) = delete;

    void _setDirty();
    tIniKey* _findSubkey(const char* name, int length);
    tIniKey* _addSubkey(const char* name, int length);
    tIniEntry* _findEntry(const char* name, int length);
    tIniEntry* _newEntry(char* name, bool ownName);
    bool _store(const char* name, tValueType type, const void* data, int length);
    void _appendEntry(tIniEntry* entry);
    void _appendLine(tIniEntry* line);
    void _compact();
    tIniEntry* _newLine(char* text, int length, bool ownText);
    void _destroyEntry(tIniEntry* entry);
    void _write(tIniOutput& out, tIniOutput& header) const;

    tIniKey* m_parent;
    tIniTree* m_tree;
    std::vector<tIniKey*> m_subkeys;
    // Named entries in list order; a deleted entry leaves a null slot until
    // the slots are compacted, so that deleting costs no move.
    std::vector<tIniEntry*> m_slots;
    int m_entryCount;
    int m_holes;
    // Where entry() last was: entry m_cursorIndex is at m_cursorSlot or at
    // the first live slot after it.
    int m_cursorIndex;
    int m_cursorSlot;
    // Kept lines in file order, by position.
    std::vector<tIniEntry*> m_lines;
    // Built on the first search, kept up to date after that.
    tIniNameIndex m_entryIndex;
    tIniNameIndex m_subkeyIndex;
    bool m_entriesIndexed;
    bool m_subkeysIndexed;
};

// One ini file in memory.
class tIniTree {
public:
    // Copies the path and loads the file. Never fails: a file that exists but
    // cannot be read gives an empty tree that is not valid.
    explicit tIniTree(const char* path);
    // Writes the tree back when it is valid and changed (flush), then frees it.
    ~tIniTree();

    // Empties the tree and reads the file (`path`, or the tree's own path
    // for null; a given path becomes the tree's own). A missing file is an
    // empty valid tree; a file that exists but cannot be read whole (no
    // access, a read error, text after a zero byte, a big-endian UTF-16
    // file, sections nested too deep) is an empty or partial tree that is
    // not valid, so that it is never overwritten. Clears the changed flag.
    void load(const char* path = nullptr);
    // Parses `text` (`length` bytes followed by a zero byte; a zero byte
    // among them ends it there) in place into the tree, after what the tree
    // holds. The text stays the caller's and must outlive the tree; load()
    // parses the file text this way. False when the text holds sections
    // nested deeper than a tree keeps.
    bool parse(char* text, int length);
    // Writes the tree to `path` (null: its own path). The new content goes to
    // a file beside the target first and replaces it only once complete and
    // flushed, so a failure leaves the old file intact. False when there is
    // no path, when the own file of a tree that is not valid would be
    // overwritten, or when any step fails.
    bool save(const char* path = nullptr);
    // Saves a valid, changed tree to its own path and clears the changed flag
    // on success. False when that save failed (the tree stays changed); true
    // when it succeeded or there was nothing to write.
    bool flush();
    // Forgets that the tree was changed, so that it is not written back:
    // for a holder that gives up its changes after a failed flush.
    void discardChanges() { m_dirty = false; }
    // root()->findPath(section, create), then getEntry(name, create) on it.
    tIniEntry* getEntry(const char* section, const char* name, bool create);
    // The whole file as the writer makes it.
    void format(std::string& out) const;

    tIniKey* root() const { return m_root; }
    // The tree's own path (owned by the tree).
    const char* path() const { return m_path; }
    bool isValid() const { return m_valid; }
    bool isDirty() const { return m_dirty; }
    bool isUnicode() const { return m_unicode; }
    void setDirty() { m_dirty = true; }

private:
    friend class tIniKey;
    tIniTree(const tIniTree&) = delete;
    tIniTree& operator=(const tIniTree&) = delete;

    void _empty();
    bool _readFile(const char* path);
    bool _parse(char* text, int length, bool* zeroByte);
    void* _allocEntry();
    void _freeEntry(void* entry);
    tIniKey* _selectSection(char* path, int length);
    bool _writeFile(const char* path) const;

    bool m_valid;
    bool m_dirty;
    bool m_unicode;
    tIniKey* m_root;
    char* m_text; // the file text, owned; entries read from it point into it
    char* m_path;
    // Entries come from blocks of the tree: a large file costs one
    // allocation per few hundred entries rather than one per line.
    std::vector<char*> m_blocks;
    char* m_blockNext;
    char* m_blockEnd;
    void* m_freeEntries;
};

// One ini file of another program (win.ini, system.ini) changed one entry
// line at a time. The edited line changes and every other byte of the file
// stays as it was, encoding and line ends included; the tree's writer would
// rewrite the whole file in this library's own form instead.
//
// Lines, sections and entries are found by the tree's rules (see tIniTree):
// an entry is the first one of its name in the section's lines, in file
// order, also across repeated headers. A value is seen as it stands in the
// line: the text after "=" without the blanks around it, quotes and
// character references included; its body is that text without the double
// quotes around it, when it has them.
class tIniLineFile {
public:
    tIniLineFile();
    ~tIniLineFile();

    // Reads the file. False when it cannot be opened or read whole, is too
    // large (tfileWholeSize, t_file.h) or is big-endian UTF-16.
    bool load(const char* path);
    // The value of entry `name` of `section` (a section path; null or "" for
    // the entries before the first header) as it stands in the line. False
    // when there is none.
    bool getRaw(const char* section, const char* name, tstr& raw) const;
    // Puts `text` in front of the body of that entry's value.
    bool insertBeforeValue(const char* section, const char* name, const char* text);
    // Takes `text` away from the front of the body of that entry's value;
    // false when the body does not begin with it.
    bool removeFromValue(const char* section, const char* name, const char* text);
    // Removes the entry's line with its line end. False when there is none.
    bool deleteEntry(const char* section, const char* name);
    // Writes the bytes back over the file they were read from (treplaceFile,
    // t_file.h); false when that fails or nothing was loaded.
    bool save();

    // The file's bytes as they are now, byte-order mark included.
    const std::string& bytes() const { return m_bytes; }

private:
    tIniLineFile(const tIniLineFile&) = delete;
    tIniLineFile& operator=(const tIniLineFile&) = delete;

    // An entry's line and the body of its value, in units (bytes, or UTF-16
    // units) from the start of the text.
    struct Place {
        size_t lineStart; // the line's first unit
        size_t next;      // the first unit of the following line
        size_t valueStart, valueEnd;
        size_t bodyStart, bodyEnd;
    };
    bool _find(const char* section, const char* name, Place* place) const;
    size_t _units() const;
    unsigned _unit(size_t index) const;
    size_t _offset(size_t unit) const;
    bool _encode(const char* text, std::string& out) const;

    char* m_path;
    std::string m_bytes;
    bool m_unicode;
    size_t m_header; // bytes of the byte-order mark
};
