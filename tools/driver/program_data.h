// Where orvane.exe keeps what a test looks at afterwards, and plain readers
// for it: the data folder under a given AppData folder (Orvane.ini, Orvane.log,
// orvane.tmp), the values of its registry key HKCU\software\Pellmark\Orvane,
// and single entries of its settings file.
//
// These read the files the way any other program would, independently of the
// program's own library.
#pragma once

#include <windows.h>

#include <string>

// The program's registry key under HKEY_CURRENT_USER.
extern const char PD_PROGRAM_KEY[]; // "software\\Pellmark\\Orvane"

// <appData>\Pellmark\Orvane, and a file in it.
std::string PD_dataFolder(const std::string& appData);
std::string PD_dataFile(const std::string& appData, const char* name);
// <appData>\Pellmark
std::string PD_makerFolder(const std::string& appData);

// The whole file ("" when it cannot be read; other writers are tolerated).
std::string PD_readFile(const std::string& path);
bool PD_writeFile(const std::string& path, const std::string& content);
bool PD_exists(const std::string& path);
// Creates the folder and the missing ones above it.
bool PD_makeFolders(const std::string& path);

// An entry of an ini file in the program's format: `section` "" for the
// entries before the first section; a value in double quotes loses them.
// False (empty `value`) when absent.
bool PD_iniValue(const std::string& iniText, const std::string& section, const std::string& name,
                 std::string& value);
// The file has a section of that name (compared without regard to case).
bool PD_iniHasSection(const std::string& iniText, const std::string& section);

// Values of the program's registry key, or of its subkey `subkey` (may be
// null). Readers return false (empty or 0) when the value is absent.
bool PD_regString(const char* name, std::string& value, const char* subkey = nullptr);
bool PD_regDword(const char* name, DWORD& value, const char* subkey = nullptr);
bool PD_regHasValue(const char* name, const char* subkey = nullptr);
bool PD_regSetString(const char* name, const std::string& value, const char* subkey = nullptr);
bool PD_regSetDword(const char* name, DWORD value, const char* subkey = nullptr);
// Deletes the value; true when it is gone (also when it was not there).
bool PD_regDeleteValue(const char* name, const char* subkey = nullptr);
// Deletes the subkey with everything under it; true when it is gone.
bool PD_regDeleteTree(const char* subkey);
bool PD_regHasKey(const char* subkey);

// The SHA-1 digest of a file as 40 lower-case hexadecimal digits, computed
// with the system's cryptographic provider; "" when the file cannot be read.
std::string PD_sha1File(const std::string& path);
