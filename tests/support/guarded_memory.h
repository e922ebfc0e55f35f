// Test support: bytes placed at the very end of a readable page that is
// followed by an inaccessible one, so that any read past them faults.
#pragma once

#include <stddef.h>

class GuardedMemory {
public:
    // Room for `capacity` bytes (0: one page), rounded up to whole pages.
    explicit GuardedMemory(size_t capacity = 0);
    ~GuardedMemory();

    // Copies `size` bytes so that they end exactly at the inaccessible page
    // and returns where they start (at most the capacity).
    char* place(const void* bytes, size_t size);
    // The same for a text with its terminator.
    char* placeText(const char* text);

private:
    GuardedMemory(const GuardedMemory&);
    char* m_base;
    size_t m_room; // whole pages before the inaccessible one
};
