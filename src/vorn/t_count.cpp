// Resource counters: one signed count per type, and at level 2 one record per
// counted pointer with the source position of its creation, found through a
// hash table of the type so that a count or a release takes the same time
// however many pointers are alive (a snapshot makes hundreds of thousands).
#include "t_count.h"

#include "t_assert.h"
#include "t_central.h"
#include "t_inicache.h"
#include "t_string.h"
#include "t_util.h"

#include <windows.h>

#include <malloc.h>
#include <stdint.h>
#include <string.h>

const char TC_XCHAR_ARRAY[] = "xchar_array";
const char TC_XSTR_ARRAY[] = "xstr_array";
const char TC_BYTE_ARRAY[] = "BYTE_array";
const char TC_GDIOBJECT[] = "GdiObject";
const char TC_OLDGDIOBJECT[] = "OldGdiObject";
const char TC_GETDC[] = "GetDC";
const char TC_BEGINPAINT[] = "BeginPaint";
const char TC_TINITREE[] = "tIniTree";
const char TC_TINIKEY[] = "tIniKey";
const char TC_TINIENTRY[] = "tIniEntry";
const char TC_TTABLE[] = "tTable";
const char TC_TTHREAD[] = "tThread";
const char TC_TGAUGE[] = "tGauge";
const char TC_TBRUSH[] = "tBrush";
const char TC_TTOOLTIP[] = "tTooltip";
const char TC_TSYSTRAYICON[] = "tSysTrayIcon";
const char TC_ZONE[] = "Zone";

namespace {

struct PointerRecord {
    const void* pointer;
    const char* sourceFile;
    unsigned short line;
    unsigned short count;
    PointerRecord* next;
};

struct TypeRecord {
    const char* typeName;
    int count;
    // Level 2: the pointer records, chained in buckets by hash; the number
    // of buckets is a power of two (0 before the first record).
    PointerRecord** buckets;
    unsigned bucketCount;
    unsigned records;
    TypeRecord* next;
};

// The counter's state. The records are allocated with the system heap, not
// with new, so that counting never counts or disturbs itself.
struct Counter {
    tModuleIdentity identity;
    bool initialised;
    int activeLevel;
    TypeRecord* types;
    int configuredLevel;
};

Counter g_counter = {{"?", "?", "?", "?"}, false, 0, nullptr, 1};

template <class T>
T* newRecord()
{
    return (T*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(T));
}

void freeRecord(void* record)
{
    HeapFree(GetProcessHeap(), 0, record);
}

// The threads of the window toolkit (the progress gauge, the timed about box)
// count and release too, while the main thread does: every access to the
// records goes through this lock, or concurrent counts would be lost and
// the leak report would name resources that were freed. It is recursive,
// because a failed assertion inside may show a box that counts its texts.
volatile LONG g_lockOwner = 0; // thread id of the holder, 0 when free
LONG g_lockDepth = 0;

class CounterLock {
public:
    CounterLock()
    {
        LONG me = (LONG)GetCurrentThreadId();
        if (InterlockedCompareExchange(&g_lockOwner, me, me) == me) {
            ++g_lockDepth;
            return;
        }
        while (InterlockedCompareExchange(&g_lockOwner, me, 0) != 0)
            Sleep(0);
        g_lockDepth = 1;
    }
    ~CounterLock()
    {
        if (--g_lockDepth == 0)
            InterlockedExchange(&g_lockOwner, 0);
    }

private:
    CounterLock(const CounterLock&);
    CounterLock& operator=(const CounterLock&);
};

TypeRecord* findType(const char* typeName)
{
    for (TypeRecord* type = g_counter.types; type; type = type->next) {
        if (type->typeName == typeName)
            return type;
    }
    return nullptr;
}

unsigned bucketOf(const void* pointer, unsigned bucketCount)
{
    // Allocations are aligned: the low bits carry nothing; the multiplication
    // spreads the rest over the bucket index.
    uintptr_t bits = (uintptr_t)pointer >> 3;
    return (unsigned)((bits ^ (bits >> 16)) * 2654435761u) & (bucketCount - 1);
}

PointerRecord** findPointer(TypeRecord* type, const void* pointer)
{
    if (type->bucketCount == 0)
        return nullptr;
    for (PointerRecord** link = &type->buckets[bucketOf(pointer, type->bucketCount)]; *link;
         link = &(*link)->next) {
        if ((*link)->pointer == pointer)
            return link;
    }
    return nullptr;
}

// Doubles the buckets of a type once it holds as many records as buckets, so
// that chains stay short. False when no memory is left for them (the
// records stay where they are, and lookups still find them).
bool growBuckets(TypeRecord* type)
{
    unsigned count = type->bucketCount == 0 ? 64 : type->bucketCount * 2;
    PointerRecord** buckets =
        (PointerRecord**)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof(PointerRecord*));
    if (buckets == nullptr)
        return false;
    for (unsigned i = 0; i < type->bucketCount; ++i) {
        while (PointerRecord* record = type->buckets[i]) {
            type->buckets[i] = record->next;
            PointerRecord** head = &buckets[bucketOf(record->pointer, count)];
            record->next = *head;
            *head = record;
        }
    }
    if (type->buckets != nullptr)
        HeapFree(GetProcessHeap(), 0, type->buckets);
    type->buckets = buckets;
    type->bucketCount = count;
    return true;
}

// Records a new pointer of a type; false when memory ran out.
PointerRecord* addPointer(TypeRecord* type, const void* pointer, const char* sourceFile, unsigned line)
{
    if (type->records >= type->bucketCount && !growBuckets(type) && type->bucketCount == 0)
        return nullptr;
    PointerRecord* record = newRecord<PointerRecord>();
    if (record == nullptr)
        return nullptr;
    record->pointer = pointer;
    record->sourceFile = sourceFile;
    record->line = (unsigned short)line;
    PointerRecord** head = &type->buckets[bucketOf(pointer, type->bucketCount)];
    record->next = *head;
    *head = record;
    ++type->records;
    return record;
}

void checkHeap()
{
    VORN_ASSERT_MSG(_heapchk() == _HEAPOK, "TCOUNT: the heap is damaged");
}

void freeAll()
{
    while (TypeRecord* type = g_counter.types) {
        for (unsigned i = 0; i < type->bucketCount; ++i) {
            while (PointerRecord* record = type->buckets[i]) {
                type->buckets[i] = record->next;
                freeRecord(record);
            }
        }
        if (type->buckets != nullptr)
            freeRecord(type->buckets);
        g_counter.types = type->next;
        freeRecord(type);
    }
}

const char* plural(int count)
{
    return count == 1 ? "" : "s";
}

// Shows (or, unattended, logs) the report of one type whose count is not 0.
void reportType(const TypeRecord& type)
{
    const int size = 2000;
    char* text = (char*)HeapAlloc(GetProcessHeap(), 0, size);
    if (text == nullptr)
        return;
    char exePath[MAX_PATH + 1];
    char application[MAX_PATH + 20] = "";
    if (GetModuleFileNameA(nullptr, exePath, sizeof exePath) > 0)
        tsprintfQuiet(application, sizeof application, "Application %s\n", exePath);

    const tModuleIdentity& id = g_counter.identity;
    int count = type.count < 0 ? -type.count : type.count;
    const char* kind = type.count > 0 ? "non freed" : "excessive free on";
    int length = tsprintfQuiet(text, size, "Module %s, %s %s (%s)\n%s%d %s resource%s %s\n", id.appName,
                               id.exeName, id.version, id.maintainer, application, count, kind, plural(count),
                               type.typeName);
    bool full = false;
    for (unsigned i = 0; i < type.bucketCount && !full; ++i) {
        for (const PointerRecord* record = type.buckets[i]; record; record = record->next) {
            if (record->count == 0)
                continue;
            if (length > 1800) {
                length += tsprintfQuiet(text + length, size - length, "...\n");
                full = true;
                break;
            }
            length += tsprintfQuiet(text + length, size - length, "- %u resource%s in %s, line %u\n",
                                    (unsigned)record->count, plural(record->count), record->sourceFile,
                                    (unsigned)record->line);
        }
    }

    if (!tAssert::_unattended(text)) {
        char caption[81];
        tsprintfQuiet(caption, sizeof caption, "TCOUNT - %s resources", kind);
        tsetClipboardText(text);
        tmessageBox(text, caption, MB_OK);
    }
    HeapFree(GetProcessHeap(), 0, text);
}

}  // namespace

const void* TCOUNT::count(const char* typeName, const void* pointer, const char* sourceFile, unsigned line)
{
    if (g_counter.activeLevel == 0)
        return pointer;
    if (!g_counter.initialised) {
        VORN_ASSERT_MSG(false, "TCOUNT not initialized");
        return pointer;
    }
    if (pointer == nullptr)
        return pointer;
    CounterLock lock;
    TypeRecord* type = findType(typeName);
    if (type == nullptr) {
        type = newRecord<TypeRecord>();
        if (type == nullptr)
            return pointer;
        type->typeName = typeName;
        type->next = g_counter.types;
        g_counter.types = type;
    }
    if (g_counter.activeLevel == 2) {
        PointerRecord** link = findPointer(type, pointer);
        PointerRecord* record = link ? *link : addPointer(type, pointer, sourceFile, line);
        if (record == nullptr)
            return pointer;
        ++record->count;
    }
    ++type->count;
    return pointer;
}

const void* TCOUNT::uncount(const char* typeName, const void* pointer, bool mustBeLast)
{
    if (g_counter.activeLevel == 0)
        return pointer;
    if (!g_counter.initialised) {
        VORN_ASSERT_MSG(false, "TCOUNT not initialized");
        return pointer;
    }
    if (pointer == nullptr)
        return pointer;
    CounterLock lock;
    TypeRecord* type = findType(typeName);
    if (type == nullptr) {
        VORN_ASSERT_MSG(false, "Excessive free");
        return pointer;
    }
    if (g_counter.activeLevel == 2) {
        PointerRecord** link = findPointer(type, pointer);
        if (link == nullptr) {
            VORN_ASSERT_MSG(false, "Excessive free");
            return pointer;
        }
        --type->count;
        PointerRecord* record = *link;
        if (--record->count == 0) {
            *link = record->next;
            freeRecord(record);
            --type->records;
        } else if (mustBeLast) {
            VORN_ASSERT_MSG(false, "The counter of the resource should be 0");
        }
        return pointer;
    }
    --type->count;
    return pointer;
}

void TCOUNT::start(int stage, const tModuleIdentity& identity)
{
    if (stage == 1) {
        VORN_ASSERT(identity.version != nullptr);
        g_counter.identity = identity;
        checkHeap();
        freeAll();
        VORN_ASSERT_MSG(g_counter.activeLevel == 0, "TCOUNT: counting before stage 2");
        int level = 1;
        tIniCache::getInt(nullptr, identity.appName, "TCountLevel", &level, 1);
        g_counter.configuredLevel = level;
        g_counter.initialised = true;
    } else if (stage == 2) {
        g_counter.activeLevel = g_counter.configuredLevel;
    } else {
        VORN_ASSERT_MSG(false, "TCOUNT::start: invalid stage");
    }
}

void TCOUNT::end()
{
    if (!g_counter.initialised) {
        VORN_ASSERT_MSG(false, "TCOUNT not initialized");
        return;
    }
    CounterLock lock;
    if (g_counter.activeLevel != 0) {
        for (const TypeRecord* type = g_counter.types; type; type = type->next) {
            if (type->count != 0)
                reportType(*type);
        }
    }
    checkHeap();
    freeAll();
    g_counter.initialised = false;
    g_counter.activeLevel = 0;
}

int TCOUNT::activeLevel()
{
    return g_counter.activeLevel;
}

bool TCOUNT::isStarted()
{
    return g_counter.initialised;
}

int TCOUNT::typeCount(const char* typeName)
{
    CounterLock lock;
    const TypeRecord* type = findType(typeName);
    return type ? type->count : 0;
}

void TCOUNT::_exitCheck()
{
    VORN_ASSERT_MSG(!g_counter.initialised, "TCOUNT not terminated");
}
