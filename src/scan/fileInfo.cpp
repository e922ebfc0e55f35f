// FileInfo: live and snapshot records of files, their hash codes and their
// entries in the snapshot.
#include "scan/fileInfo.h"

#include "model/messages.h"
#include "model/util.h"

#include "hashcode/sha1.h"
#include "hashcode/thashCodeCrc32.h"
#include "t_assert.h"
#include "t_file.h"
#include "tprofile.h"
#include "win32/wutil.h"
#include "win32/wwow64.h"

#include <string.h>

namespace {

// What a snapshot entry may hold for a deep hash: anything longer is damage.
const int MAX_DEEP_HASH_TEXT = 1024;

// ".lnk" in any case. Asked of every file: the letters are compared in
// ASCII, the only bytes that fold to them.
bool endsWithShortcutExtension(const char* text, size_t length)
{
    if (length < 4)
        return false;
    const char* end = text + length - 4;
    return end[0] == '.' && (end[1] | 0x20) == 'l' && (end[2] | 0x20) == 'n' && (end[3] | 0x20) == 'k';
}

// A shortcut by its name: "x.lnk", or a disabled one, "x.lnk.orvane_disabled".
bool isShortcutPath(const char* path)
{
    if (endsWithShortcutExtension(path, strlen(path)))
        return true;
    // Only the file's own name can say so (a folder may carry the marker).
    const char* name = tsplitPath(path);
    int position = 0;
    if (findDisabledMarker(name, &position) == 0 || position < 5)
        return false;
    // The marker follows ".lnk" and the dot that joins them.
    return endsWithShortcutExtension(name, (size_t)position - 1);
}

// `length` bytes of `text` with character references decoded.
void assignDecoded(tstr& out, const char* text, int length)
{
    out.assign(text, length);
    if (memchr(out.c_str(), '&', (size_t)length) == nullptr)
        return;
    // Decoding never lengthens the text, so it can be done in place.
    tstrHtmlDecode(out.buffer(), out.length() + 1, out.c_str(), out.length());
}

// One shortcut text of an entry: "&" and "," as character references.
void appendEncoded(tstr& out, const char* text)
{
    tstr encoded;
    tstrHtmlEncode(encoded, text, ",");
    out.append(encoded);
}

}  // namespace

// ---- Construction

FileInfo::FileInfo(const char* path, bool quick, const WIN32_FIND_DATAA* findData)
    : m_missing(false), m_profile(nullptr), m_flags(0), m_find(findData), m_attributes(INVALID_FILE_ATTRIBUTES),
      m_quick(quick)
{
    bool valid = tisText(path);
    VORN_ASSERT(valid);
    m_name.assign(valid ? path : "");
    WU_nativePath(m_name, m_nativePath);
    m_attributes = findData != nullptr ? findData->dwFileAttributes : GetFileAttributesA(m_nativePath);
    // What cannot tell its attributes is taken for a file.
    if (m_attributes == INVALID_FILE_ATTRIBUTES || !(m_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        m_flags = FI_FILE;
        if (isShortcutPath(m_name))
            m_flags |= FI_SHORTCUT;
    }
    // The access test for reading: the system checks nothing but that the
    // attributes can be read, and an entry of a listing has them already, so
    // a quick scan opens nothing here.
    if (m_attributes == INVALID_FILE_ATTRIBUTES)
        m_flags |= FI_UNREADABLE;
}

FileInfo::FileInfo(tProfile& profile, const char* name)
    : m_missing(false), m_profile(&profile), m_flags(0), m_find(nullptr), m_attributes(INVALID_FILE_ATTRIBUTES),
      m_quick(false)
{
    bool valid = tisText(name);
    VORN_ASSERT(valid);
    m_name.assign(valid ? name : "");
    _load();
}

void FileInfo::_load()
{
    m_flags = 0;
    // Room for a path and a file's record without a call to the heap.
    tstrBuf<MAX_PATH> name;
    tstrBuf<80> text;
    entryName(m_name, name);
    m_missing = !m_profile->getString(name, text, "") || !_parse(text);
    if (m_missing)
        m_flags = 0;
}

// Reads an entry text (see the header). False when it does not parse; the
// fields read so far stay.
bool FileInfo::_parse(const char* text)
{
    int flags = 0, end = 0;
    if (text[0] < '0' || text[0] > '9' || !tstrToInt(text, &flags, &end, 0, 10, true))
        return false;
    m_flags = (unsigned)flags;
    const char* rest = text + end;
    if (*rest == 0) {
        // Flags alone: a directory, or a file recorded without hashes.
        if (m_flags == 0 || m_flags == FI_VOLATILE_USER)
            return true;
        m_flags |= FI_FILE;
        return (m_flags & (FI_UNREADABLE | FI_VOLATILE_PATTERN)) != 0;
    }
    if (*rest != ',')
        return false;
    // Hashes follow: a file, whatever its flags say, so that the record is
    // written again with its hashes.
    m_flags |= FI_FILE;
    ++rest;
    const char* comma = strchr(rest, ',');
    if (comma == nullptr)
        return false;
    m_quickHash.assign(rest, (int)(comma - rest));
    rest = comma + 1;
    if (!isShortcut()) {
        if (strlen(rest) > (size_t)MAX_DEEP_HASH_TEXT)
            return false;
        m_deepHash.assign(rest);
        return true;
    }
    // Target, arguments, working directory; a missing comma ends the record.
    tstr* fields[3] = {&m_target, &m_arguments, &m_workingDirectory};
    for (int i = 0; i < 3; ++i) {
        comma = i < 2 ? strchr(rest, ',') : nullptr;
        int length = comma != nullptr ? (int)(comma - rest) : (int)strlen(rest);
        assignDecoded(*fields[i], rest, length);
        if (comma == nullptr)
            break;
        rest = comma + 1;
    }
    return true;
}

// ---- Hash codes

void FileInfo::computeHash(int kind)
{
    VORN_ASSERT_MSG(isLive(), "FileInfo::computeHash: not a live record");
    if (!isLive() || !isFile())
        return;
    if (kind == HASH_OWN)
        kind = m_quick ? HASH_QUICK : HASH_DEEP;
    if (isShortcut())
        _readShortcut();
    else if (kind == HASH_DEEP)
        _hashContent();
    else
        _hashTimes();
}

void FileInfo::_readShortcut()
{
    tShellLink link;
    if (!link.load(m_nativePath)) {
        m_flags |= FI_UNREADABLE;
        return;
    }
    link.getPath(m_target);
    link.getArguments(m_arguments);
    link.getWorkingDirectory(m_workingDirectory);
}

void FileInfo::_hashContent()
{
    m_deepHash = "";
    tHashCodeSha1 hash;
    if (!hash.hashFile(m_nativePath)) {
        m_flags |= FI_UNREADABLE;
        return;
    }
    char digest[tHashCode::HEX_DIGEST_SIZE];
    hash.getHexDigest(digest, sizeof digest);
    m_deepHash = digest;
}

// The CRC-32 of the creation and last-write times, laid out as the system
// keeps them (two little-endian 64-bit counts, creation first).
void FileInfo::_hashTimes()
{
    FILETIME times[2];
    bool known;
    if (m_find != nullptr) {
        times[0] = m_find->ftCreationTime;
        times[1] = m_find->ftLastWriteTime;
        known = true;
    } else {
        known = GetFileAttributesA(m_nativePath) != INVALID_FILE_ATTRIBUTES &&
                WU_getFileTimes(m_nativePath, &times[0], nullptr, &times[1]);
    }
    if (!known) {
        m_quickHash = "";
        m_flags |= FI_UNREADABLE;
        return;
    }
    unsigned char bytes[16];
    memcpy(bytes, &times[0], 8);
    memcpy(bytes + 8, &times[1], 8);
    unsigned crc = 0;
    tHashCodeCrc32(bytes, sizeof bytes, &crc, true);
    // In hexadecimal as "%x" writes it, without a format run per file.
    char text[8];
    char* end = text + sizeof text;
    char* digits = end;
    do {
        *--digits = "0123456789abcdef"[crc & 15];
        crc >>= 4;
    } while (crc != 0);
    m_quickHash.assign(digits, (int)(end - digits));
}

void FileInfo::setHashes(const char* quickHash, const char* deepHash)
{
    VORN_ASSERT(isLive());
    m_quickHash = quickHash ? quickHash : "";
    m_deepHash = deepHash ? deepHash : "";
}

// ---- Comparison

bool FileInfo::differsFrom(const FileInfo& snapshot, int kind) const
{
    // A shortcut is what it runs; its file times and bytes say nothing more.
    if (isShortcut())
        return strcmp(m_target, snapshot.m_target) != 0 || strcmp(m_arguments, snapshot.m_arguments) != 0 ||
               strcmp(m_workingDirectory, snapshot.m_workingDirectory) != 0;
    if (kind == HASH_OWN)
        kind = m_quick ? HASH_QUICK : HASH_DEEP;
    if (kind == HASH_DEEP)
        return strcmp(m_deepHash, snapshot.m_deepHash) != 0;
    // Times alone cannot vouch for a record that never had its content hashed.
    if (snapshot.m_deepHash.isEmpty())
        return true;
    return strcmp(m_quickHash, snapshot.m_quickHash) != 0;
}

bool FileInfo::compareWith(FileInfo& snapshot)
{
    VORN_ASSERT_MSG(isLive() && !snapshot.isLive(), "FileInfo::compareWith: a live record against a snapshot");
    if (!isLive() || snapshot.isLive())
        return false;
    bool differs = differsFrom(snapshot, HASH_OWN);
    if (differs || snapshot.m_missing) {
        // A new file gets both hashes; a changed one is checked by content.
        computeHash(m_quick ? HASH_DEEP : HASH_QUICK);
        if (!snapshot.m_missing && !differsFrom(snapshot, HASH_DEEP)) {
            // Same content, other times: the record follows silently.
            snapshot.copyFrom(*this);
            snapshot.save();
            return true;
        }
    }
    return !differs;
}

void FileInfo::copyFrom(const FileInfo& live)
{
    VORN_ASSERT_MSG(live.isLive(), "FileInfo::copyFrom: not a live record");
    if (live.isShortcut()) {
        m_flags |= FI_FILE | FI_SHORTCUT;
        m_target = live.m_target;
        m_arguments = live.m_arguments;
        m_workingDirectory = live.m_workingDirectory;
    } else {
        m_quickHash.assign(live.m_quickHash.c_str());
        m_deepHash.assign(live.m_deepHash.c_str());
        if (m_missing || ((m_flags ^ live.m_flags) & FI_FILE))
            m_flags = live.m_flags;
        else
            m_flags |= live.m_flags;
    }
    // Whether the file can be read is the live file's state, not a history:
    // a kept "unreadable" would hide the hashes just taken and report the
    // file again at every run.
    m_flags = (m_flags & ~(unsigned)FI_UNREADABLE) | (live.m_flags & FI_UNREADABLE);
}

// ---- The snapshot entry

void FileInfo::entryName(const char* name, tstr& out)
{
    tstrHtmlEncode(out, name, "=");
}

void FileInfo::entryText(tstr& out) const
{
    if ((m_flags & (FI_UNREADABLE | FI_VOLATILE_PATTERN)) || !(m_flags & FI_FILE)) {
        out.format("%u", m_flags);
    } else if (m_flags & FI_SHORTCUT) {
        out.format("%u,0,", m_flags);
        appendEncoded(out, m_target);
        out.append(",");
        appendEncoded(out, m_arguments);
        out.append(",");
        appendEncoded(out, m_workingDirectory);
    } else {
        out.format("%u,%s,%s", m_flags, m_quickHash.c_str(), m_deepHash.c_str());
    }
}

bool FileInfo::save()
{
    VORN_ASSERT_MSG(!isLive(), "FileInfo::save: not a snapshot record");
    if (isLive())
        return false;
    tstr name, text;
    entryName(m_name, name);
    entryText(text);
    // An entry of another type (a damaged snapshot) would refuse the text.
    bool saved = m_profile->setString(name, text) || (m_profile->deleteValue(name) && m_profile->setString(name, text));
    if (saved)
        m_missing = false;
    return saved;
}

bool FileInfo::rename(const char* newName)
{
    bool valid = tisText(newName);
    VORN_ASSERT(valid);
    if (isLive() || !valid)
        return false;
    remove();
    m_name.assign(newName);
    return save();
}

bool FileInfo::remove()
{
    VORN_ASSERT_MSG(!isLive(), "FileInfo::remove: not a snapshot record");
    if (isLive())
        return false;
    tstr name;
    entryName(m_name, name);
    return m_profile->deleteValue(name);
}

void FileInfo::describeShortcut(tstr& out) const
{
    VORN_ASSERT_MSG(isShortcut(), "FileInfo::describeShortcut: not a shortcut");
    out.format("%s%s%s", m_target.c_str(), m_arguments.isEmpty() ? "" : " ", m_arguments.c_str());
    if (!m_workingDirectory.isEmpty())
        out.appendFormat(msg(MSG_WORKING_DIR), m_workingDirectory.c_str());
}
