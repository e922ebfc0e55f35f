// SHA-1 (FIPS 180-1) as a tHashCode: the digest of file contents.
//
// Deep scans hash every byte of the watched folders, so the block function
// is the program's hottest loop. Four versions exist: portable C++, and on
// x86 processors one with the message schedule in SSSE3 registers, one with
// it in AVX2 registers and one on the SHA extensions; the fastest one that
// both the processor and the system support is chosen at run time.
#pragma once

#include "hashcode/thashCode.h"

#include <stddef.h>
#include <stdint.h>

// For code that must also build against versions with two engines only.
#define TSHA1_ENGINE_NAMES 1

class tHashCodeSha1 : public tHashCode {
public:
    enum Engine {
        ENGINE_BEST,     // the fastest one usable here
        ENGINE_PORTABLE, // the portable code, usable everywhere
        ENGINE_SSSE3,    // the others where isAvailable says so
        ENGINE_AVX2,
        ENGINE_SHA_EXTENSIONS
    };

    // An engine that is not available here falls back to the portable code.
    explicit tHashCodeSha1(Engine engine = ENGINE_BEST);

    // After getHexDigest or getDigest, the next update starts a new digest.
    void update(const void* buffer, int length) override;
    // Finalizes once and writes 40 lower-case hex digits; a second call
    // without update in between writes the same digest again.
    void getHexDigest(char* out, int size) override;
    using tHashCode::getHexDigest;

    // Finalizes like getHexDigest and copies the 20 bytes of the digest.
    void getDigest(unsigned char digest[20]);

    // Forgets everything added so far.
    void reset();

    // True when this object uses another block function than the portable one.
    bool isAccelerated() const;
    // The name of the block function this object uses ("portable", "SSSE3",
    // "AVX2", "SHA extensions").
    const char* engineName() const;
    // True when this build may use the engine here: see canUse.
    static bool isAvailable(Engine engine);
    // The same for ENGINE_SHA_EXTENSIONS.
    static bool hasShaExtensions();

    // What the choice of the block function rests on.
    struct Support {
        bool processor; // the SHA extensions, SSSE3 and SSE4.1 (CPUID)
        bool system;    // the system saves the XMM registers of a thread on a
                        // task switch (not Windows 95, nor NT 4.0)
        bool ssse3;     // SSSE3 (CPUID)
        bool avx2;      // AVX and AVX2 (CPUID)
        bool osxsave;   // the system has enabled XGETBV (CPUID)
        bool systemYmm; // the system saves the YMM registers too (XGETBV)
    };
    // This machine's support, or none in a build for another processor.
    static Support detectSupport();
    // An instruction set works only where both the processor has it and the
    // system keeps its registers: otherwise another thread, or the system
    // itself, changes them in the middle of a block.
    static bool canUse(Engine engine, const Support& support);
    static bool canUseShaExtensions(const Support& support);

    // Compresses `count` 64-byte blocks into the five state words.
    typedef void (*BlockFunction)(uint32_t state[5], const unsigned char* blocks, size_t count);

private:
    void finalize();

    uint32_t m_state[5];
    uint64_t m_length;         // bytes added since the start of the digest
    unsigned char m_block[64]; // the bytes of an incomplete block
    bool m_finalized;
    BlockFunction m_compress;
};
