/*
 * Recognises the provider records of the Winsock protocol catalog by their key path and value
 * name, and reads the DLL path at the head of such a record.
 */
#include "scan/winsockCatalog.h"

#include <windows.h>

#include <string.h>

namespace {

const char CATALOG[] = "System\\CurrentControlSet\\Services\\WinSock2\\Parameters\\Protocol_Catalog9\\";
const char* const ENTRIES[] = {"Catalog_Entries\\", "Catalog_Entries64\\"};

} // namespace

bool isWinsockProviderRecord(const char* keyPath, const char* name)
{
    if (keyPath == nullptr || name == nullptr || _stricmp(name, "PackedCatalogItem") != 0 ||
        _strnicmp(keyPath, CATALOG, sizeof CATALOG - 1) != 0)
        return false;
    // sizeof CATALOG - 1 leaves out the terminating zero, so rest starts right after the prefix's
    // trailing backslash.
    const char* rest = keyPath + sizeof CATALOG - 1;
    for (const char* entries : ENTRIES) {
        size_t length = strlen(entries);
        // One level below the list: the entry's own key.
        if (_strnicmp(rest, entries, length) == 0 && rest[length] != 0 &&
            strchr(rest + length, '\\') == nullptr)
            return true;
    }
    return false;
}

bool winsockProviderPath(const unsigned char* record, size_t size, std::string& path)
{
    path.clear();
    if (record == nullptr)
        return false;
    // Only the first MAX_PATH bytes, or fewer when the record is shorter, are searched for the
    // terminating zero; a zero at offset 0 is an empty path and fails.
    size_t limit = size < MAX_PATH ? size : MAX_PATH;
    const void* end = memchr(record, 0, limit);
    if (end == nullptr || end == record)
        return false;
    path.assign((const char*)record, (const unsigned char*)end - record);
    return true;
}
