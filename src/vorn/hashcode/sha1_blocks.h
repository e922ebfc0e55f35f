// The block functions of tHashCodeSha1 that need more than the basic x86
// instructions. Each lives in a file of its own, compiled for its
// instruction set, and is called only where the processor and the system
// support it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define SHA1_HAVE_X86_BLOCKS 1

// The message schedule four words at a time in XMM registers (SSSE3).
void sha1CompressSsse3(uint32_t state[5], const unsigned char* blocks, size_t count);
// The schedule of two blocks at a time in YMM registers (AVX2).
void sha1CompressAvx2(uint32_t state[5], const unsigned char* blocks, size_t count);
// The SHA extensions (SHA, SSE4.1 and SSSE3).
void sha1CompressShaExtensions(uint32_t state[5], const unsigned char* blocks, size_t count);

#else
#define SHA1_HAVE_X86_BLOCKS 0
#endif
