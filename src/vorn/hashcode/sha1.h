// SHA-1 (FIPS 180-1) as a tHashCode: the digest of file contents.
//
// Deep scans hash every byte of the watched folders, so the block function
// is the program's hottest loop. Two versions exist: portable C++, and one
// built on the SHA extensions of x86 processors, chosen at run time when the
// processor has them.
#pragma once

#include "hashcode/thashCode.h"

#include <stddef.h>
#include <stdint.h>

class tHashCodeSha1 : public tHashCode {
public:
    enum Engine {
        ENGINE_BEST,    // the SHA extensions when the processor has them
        ENGINE_PORTABLE // always the portable code (tests and benchmarks)
    };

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

    // True when this object uses the SHA extensions.
    bool isAccelerated() const;
    // True when this build may use the SHA extensions here: see canUseShaExtensions.
    static bool hasShaExtensions();

    // What the choice of the block function rests on.
    struct Support {
        bool processor; // the SHA extensions, SSSE3 and SSE4.1 (CPUID)
        bool system;    // the system saves the XMM registers of a thread on a
                        // task switch (not Windows 95, nor NT 4.0)
    };
    // This machine's support, or none in a build without the extensions.
    static Support detectSupport();
    // The extensions work only where both the processor has them and the
    // system keeps their registers: otherwise another thread, or the system
    // itself, changes them in the middle of a block.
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
