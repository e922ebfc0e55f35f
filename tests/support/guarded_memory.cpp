/*
 * Commits whole pages of room plus one page made inaccessible, and place copies bytes so that they
 * end right where that page begins.
 */
#include "guarded_memory.h"

#include <windows.h>

#include <string.h>

GuardedMemory::GuardedMemory(size_t capacity)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    size_t page = info.dwPageSize;
    // For example, with 4096-byte pages a capacity of 5000 gives 8192 bytes of room, and 0 gives
    // 4096.
    m_room = capacity == 0 ? page : (capacity + page - 1) / page * page;
    m_base = (char*)VirtualAlloc(nullptr, m_room + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old;
    VirtualProtect(m_base + m_room, page, PAGE_NOACCESS, &old);
}

GuardedMemory::~GuardedMemory()
{
    VirtualFree(m_base, 0, MEM_RELEASE);
}

char* GuardedMemory::place(const void* bytes, size_t size)
{
    if (size > m_room)
        size = m_room;
    char* start = m_base + m_room - size;
    memcpy(start, bytes, size);
    return start;
}

char* GuardedMemory::placeText(const char* text)
{
    return place(text, strlen(text) + 1);
}
