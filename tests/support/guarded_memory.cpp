#include "guarded_memory.h"

#include <windows.h>

#include <string.h>

GuardedMemory::GuardedMemory()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    m_page = info.dwPageSize;
    m_base = (char*)VirtualAlloc(nullptr, 2 * m_page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old;
    VirtualProtect(m_base + m_page, m_page, PAGE_NOACCESS, &old);
}

GuardedMemory::~GuardedMemory()
{
    VirtualFree(m_base, 0, MEM_RELEASE);
}

char* GuardedMemory::place(const void* bytes, size_t size)
{
    if (size > m_page)
        size = m_page;
    char* start = m_base + m_page - size;
    memcpy(start, bytes, size);
    return start;
}

char* GuardedMemory::placeText(const char* text)
{
    return place(text, strlen(text) + 1);
}
