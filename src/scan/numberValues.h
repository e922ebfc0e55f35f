// The registry values whose number, or binary record, decides what starts:
// an Image File Execution Options GlobalFlag (0x200 makes Windows start the
// program's SilentProcessExit monitor when it ends), LoadAppInit_DLLs (1
// loads the AppInit_DLLs into every program that loads user32), a service's
// Start (its start type), and the records of the Winsock protocol catalogs
// (winsockCatalog.h), which name the DLLs every network program loads.
//
// Everywhere else the registry scanner watches texts alone. Here a number
// is kept in the snapshot with its own type (a REG_DWORD as an integer
// entry of Orvane.ini, a REG_QWORD as a "qword:" entry), so that Restore
// writes back the number and its type; a text that reads wholly as a
// number (GlobalFlag "0x200") compares equal to that number. A Winsock
// record is kept as the DLL path it names, the part that decides what loads.
#pragma once

#include "t_string.h"

#include <windows.h>

class RunContext;
class tProfile;

enum NumberValueKind {
    NUMBER_NONE = 0,        // an ordinary value: its text is compared
    NUMBER_GLOBAL_FLAG,     // ...\Image File Execution Options\<program>\GlobalFlag
    NUMBER_LOAD_APPINIT,    // ...\Windows NT\CurrentVersion\Windows\LoadAppInit_DLLs
    NUMBER_SERVICE_START,   // System\CurrentControlSet\Services\<service>\Start
    NUMBER_WINSOCK_PROVIDER // ...\Protocol_Catalog9\Catalog_Entries(64)\<entry>\PackedCatalogItem
};

// The layout level of the registry snapshot that first kept these values:
// a snapshot of a lower level takes in silently, once, those it lacks.
enum { NUMBER_VALUES_SINCE = 4 };

// The kind of the value `name` of `keyPath` below the predefined `root`.
NumberValueKind numberValueKind(HKEY root, const char* keyPath, const char* name);

// True when the value goes by its number rather than by its text: a Winsock
// record always; the others when the live value is a REG_DWORD or REG_QWORD
// (`liveRegType`) or the snapshot holds a number (`storedType`, a
// tValueType). A text Start or GlobalFlag with a text snapshot stays a text.
bool goesByNumber(NumberValueKind kind, int liveRegType, int storedType);

// A value of such a place, as it is compared.
struct NumberValue {
    bool isNumber = false; // `number` holds it
    unsigned long long number = 0;
    tstr text; // otherwise the text; for a Winsock record its DLL path ("" when it names none)
};

// Reads the live value `name` of the open registry key `key`: a number type,
// a text (which reads as a number when it holds one wholly: "512", "0x200"),
// or a Winsock record. False when the value cannot be read.
bool readLiveNumber(NumberValueKind kind, HKEY key, const char* name, NumberValue& out);

// Reads the snapshot's `name`; false when missing. `volatileMark` tells a
// value the user declared volatile (never compared).
bool readStoredNumber(NumberValueKind kind, tProfile& snapshot, const char* name, NumberValue& out,
                      bool& volatileMark);

// Equal numbers, or texts equal without regard to case.
bool sameNumberValue(const NumberValue& a, const NumberValue& b);

// True when a service's start type went from `former` to `now` towards less
// automatic (to demand or disabled): nothing starts that did not before, so
// the change is taken in silently.
bool isLessAutomatic(const NumberValue& former, const NumberValue& now);

// The value as the review shows it: "0x200 (silent process exit monitoring)",
// "1 (the AppInit_DLLs are loaded)", "automatic", or the DLL path.
void describeNumber(NumberValueKind kind, const NumberValue& value, tstr& out);

// The description of a problem: the value set (`former` null) or changed.
void describeNumberChange(NumberValueKind kind, const char* name, const NumberValue* former,
                          const NumberValue& now, tstr& out);

// True when a new value of this kind is normal as found and taken in without
// a report: a 0 GlobalFlag or LoadAppInit_DLLs (nothing starts), and every
// new Start (its service is reported by its ImagePath).
bool isQuietWhenNew(NumberValueKind kind, const NumberValue& value);

// The problem flags (PROBLEM_CAN_REMOVE, PROBLEM_CAN_RESTORE) of a value of
// this kind: Remove where the value's absence is the normal state
// (GlobalFlag); Restore where the snapshot holds the former value
// (`isNew` false), and for LoadAppInit_DLLs always, to 0 when it was absent.
// Never Disable: a marker cannot go into a number. Without
// PROBLEM_CAN_BE_VOLATILE, which the caller adds.
unsigned numberActionFlags(NumberValueKind kind, bool isNew);

// The type (a tValueType) of the snapshot's entry that holds a live value of
// registry type `liveRegType` as it is: VT_INT32 for a REG_DWORD, VT_INT64
// for a REG_QWORD, VT_STRING for a text and for a Winsock record's path.
int keptNumberType(NumberValueKind kind, int liveRegType);

// Takes the live value `name` (of the live profile's current key) into the
// snapshot as `snapshotName`: a number with its type, a Winsock record as its
// DLL path. An entry of another type is replaced.
bool storeNumber(NumberValueKind kind, tProfile& snapshot, const char* snapshotName, tProfile& live,
                 const char* name);

// Declares the value volatile in the snapshot, whatever it held.
bool storeVolatileNumber(tProfile& snapshot, const char* snapshotName);

// Restore of such a value: the snapshot's former number (or text) is written
// back with its type; LoadAppInit_DLLs without a former value gets 0; a
// service's start type goes through the service control manager when the
// service is known there, so that it applies at once. On failure shows
// message 142 to the user of `run`; false.
bool restoreNumber(RunContext& run, NumberValueKind kind, const char* keyPath, tProfile& live,
                   tProfile& snapshot, const char* name, const char* snapshotName);
