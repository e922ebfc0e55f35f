// Registry keys and files reached by their UTF-16 names, for the names that
// the code page cannot write (see t_wideName.h): listing a key's values and
// subkeys as the system names them, reading and deleting a value, opening a
// subkey and recycling a file by such a name.
#pragma once

#include "t_handle.h"

#include <windows.h>

#include <string>
#include <vector>

// One name of a registry listing: as the system has it, in the code page's
// form ("?" for what it lacks, never a look-alike) and whether that form
// reaches exactly this value or subkey.
struct WU_KeyName {
    std::wstring wide;
    std::string ansi;
    bool exact;
};

// The names of the values (or of the subkeys) of the open key, in the
// registry's order. False when the key cannot be listed so, among others on
// the 9x family (no UTF-16 registry, whose names are the code page's anyway):
// the caller then lists with the code page's functions.
bool WU_listValueNames(HKEY key, std::vector<WU_KeyName>& names);
bool WU_listSubkeyNames(HKEY key, std::vector<WU_KeyName>& names);

// The string value `name` of the open key: its type (REG_SZ, REG_EXPAND_SZ
// or REG_MULTI_SZ) and text, the strings of a multi-string joined by
// `separator`. False (text empty) when it is missing or of another type.
bool WU_readStringW(HKEY key, const wchar_t* name, std::wstring& text, DWORD* type, wchar_t separator);

// Opens the subkey `path` (UTF-16, levels joined by "\") of `parent`.
LONG WU_openKeyW(HKEY parent, const wchar_t* path, REGSAM access, tRegKey& key);

// Sends the file or folder `path` (UTF-16) to the recycle bin without a
// question, except the shell's warning when the bin cannot take it and it
// would be deleted for good. False for a path with "?" or "*" (a pattern to
// the shell), when the user declines, or when it failed.
bool WU_recycleWide(const wchar_t* path);
