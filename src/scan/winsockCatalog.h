// The Winsock catalogs: every network program loads the DLLs they name. A
// provider of the protocol catalog (Protocol_Catalog9\Catalog_Entries, and
// Catalog_Entries64 for 64-bit programs) is a binary record,
// PackedCatalogItem, that begins with the provider DLL's path in the ANSI
// code page, zero-terminated within MAX_PATH bytes, followed by the
// provider's WSAPROTOCOL_INFOW. The name-space catalog names its DLLs in a
// plain string (NameSpace_Catalog5\Catalog_Entries(64)\*\LibraryPath).
#pragma once

#include <string>

// True when `keyPath` (below HKEY_LOCAL_MACHINE) is an entry of a protocol
// catalog and `name` its record: the value PackedCatalogItem of
// ...\WinSock2\Parameters\Protocol_Catalog9\Catalog_Entries(64)\<entry>.
bool isWinsockProviderRecord(const char* keyPath, const char* name);

// The DLL path at the head of a PackedCatalogItem record of `size` bytes.
// False (and `path` empty) when the record holds no zero-terminated path
// within its first MAX_PATH bytes, or the path is empty.
bool winsockProviderPath(const unsigned char* record, size_t size, std::string& path);
