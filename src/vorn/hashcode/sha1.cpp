// SHA-1: the buffering and padding of the message, the portable block
// function and the choice among the block functions of sha1_blocks.h.
#include "hashcode/sha1.h"

#include "hashcode/sha1_blocks.h"

#include "t_assert.h"
#include "t_string.h"

#include <string.h>
#include <windows.h>

#if SHA1_HAVE_X86_BLOCKS
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

// The 80 rounds must become straight-line code with the five working words in
// registers; a compiler that keeps the helpers out of line loses half the speed.
#if defined(_MSC_VER)
#define SHA1_INLINE __forceinline
#elif defined(__GNUC__) || defined(__clang__)
#define SHA1_INLINE inline __attribute__((always_inline))
#else
#define SHA1_INLINE inline
#endif

namespace {

const uint32_t INITIAL_STATE[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};

// ---- Portable block function.

SHA1_INLINE uint32_t rol(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

SHA1_INLINE uint32_t loadBigEndian(const unsigned char* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

// Message word t of the block: words 0-15 are read from the block, later ones
// expanded from a ring of the last 16.
SHA1_INLINE uint32_t word(uint32_t* w, const unsigned char* block, int t)
{
    uint32_t& slot = w[t & 15];
    if (t < 16)
        slot = loadBigEndian(block + 4 * t);
    else
        slot = rol(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ slot, 1);
    return slot;
}

// One round of stage 0-3 (rounds 0-19, 20-39, 40-59, 60-79). Instead of
// shifting the five words along after each round, the caller passes them in
// rotated roles: only e and b change.
template <int Stage>
SHA1_INLINE void sha1Round(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t w)
{
    uint32_t f, k;
    if (Stage == 0) {
        f = d ^ (b & (c ^ d));
        k = 0x5A827999;
    } else if (Stage == 1) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
    } else if (Stage == 2) {
        f = (b & c) | (d & (b | c));
        k = 0x8F1BBCDC;
    } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
    }
    e += rol(a, 5) + f + k + w;
    b = rol(b, 30);
}

// Rounds t to t + 4; after five rounds the roles are back where they started.
template <int Stage>
SHA1_INLINE void fiveRounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t* w,
                            const unsigned char* block, int t)
{
    sha1Round<Stage>(a, b, c, d, e, word(w, block, t));
    sha1Round<Stage>(e, a, b, c, d, word(w, block, t + 1));
    sha1Round<Stage>(d, e, a, b, c, word(w, block, t + 2));
    sha1Round<Stage>(c, d, e, a, b, word(w, block, t + 3));
    sha1Round<Stage>(b, c, d, e, a, word(w, block, t + 4));
}

void compressPortable(uint32_t state[5], const unsigned char* blocks, size_t count)
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d, e0 = e;
        fiveRounds<0>(a, b, c, d, e, w, blocks, 0);
        fiveRounds<0>(a, b, c, d, e, w, blocks, 5);
        fiveRounds<0>(a, b, c, d, e, w, blocks, 10);
        fiveRounds<0>(a, b, c, d, e, w, blocks, 15);
        fiveRounds<1>(a, b, c, d, e, w, blocks, 20);
        fiveRounds<1>(a, b, c, d, e, w, blocks, 25);
        fiveRounds<1>(a, b, c, d, e, w, blocks, 30);
        fiveRounds<1>(a, b, c, d, e, w, blocks, 35);
        fiveRounds<2>(a, b, c, d, e, w, blocks, 40);
        fiveRounds<2>(a, b, c, d, e, w, blocks, 45);
        fiveRounds<2>(a, b, c, d, e, w, blocks, 50);
        fiveRounds<2>(a, b, c, d, e, w, blocks, 55);
        fiveRounds<3>(a, b, c, d, e, w, blocks, 60);
        fiveRounds<3>(a, b, c, d, e, w, blocks, 65);
        fiveRounds<3>(a, b, c, d, e, w, blocks, 70);
        fiveRounds<3>(a, b, c, d, e, w, blocks, 75);
        a += a0;
        b += b0;
        c += c0;
        d += d0;
        e += e0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
    state[4] = e;
}

// ---- What this machine supports.

#if SHA1_HAVE_X86_BLOCKS

// The processor's part, from CPUID: leaf 1 ECX has SSSE3 (bit 9), SSE4.1
// (bit 19), OSXSAVE (bit 27: the system has enabled XGETBV) and AVX (bit 28);
// leaf 7 EBX has AVX2 (bit 5) and the SHA extensions (bit 29).
void detectProcessor(tHashCodeSha1::Support& support)
{
    const unsigned SSSE3 = 1u << 9, SSE41 = 1u << 19, OSXSAVE = 1u << 27, AVX = 1u << 28;
    const unsigned AVX2 = 1u << 5, SHA = 1u << 29;
    unsigned ecx1 = 0, ebx7 = 0;
#if defined(_MSC_VER)
    int info[4];
    __cpuid(info, 0);
    const int highest = info[0];
    if (highest < 1)
        return;
    __cpuid(info, 1);
    ecx1 = (unsigned)info[2];
    if (highest >= 7) {
        __cpuidex(info, 7, 0);
        ebx7 = (unsigned)info[1];
    }
#else
    // __get_cpuid also copes with the old 32-bit processors that lack CPUID,
    // and __get_cpuid_count with those whose CPUID stops before leaf 7.
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return;
    ecx1 = ecx;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        ebx7 = ebx;
#endif
    support.ssse3 = (ecx1 & SSSE3) != 0;
    support.avx2 = (ecx1 & AVX) && (ebx7 & AVX2);
    support.processor = (ecx1 & SSSE3) && (ecx1 & SSE41) && (ebx7 & SHA);
    support.osxsave = (ecx1 & OSXSAVE) != 0;
}

// Every 64-bit Windows saves the XMM registers. A 32-bit one says so through
// the SSE feature, which Windows reports only when it saves them (Windows 98,
// 2000 and later); Windows 95, which lacks IsProcessorFeaturePresent, and
// NT 4.0 do not save them.
bool systemSavesXmm()
{
#if defined(__x86_64__) || defined(_M_X64)
    return true;
#else
    typedef BOOL(WINAPI * FeatureQuery)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FeatureQuery query = kernel != nullptr
                             ? (FeatureQuery)(void*)GetProcAddress(kernel, "IsProcessorFeaturePresent")
                             : nullptr;
    return query != nullptr && query(PF_XMMI_INSTRUCTIONS_AVAILABLE) != 0;
#endif
}

// The YMM registers are saved only where the system says so in XCR0 (bits 1
// and 2: the XMM and the upper YMM state), which XGETBV reads; the
// instruction exists only where OSXSAVE is set. Windows 7 SP1 and later.
bool systemSavesYmm(bool osxsave)
{
    if (!osxsave)
        return false;
#if defined(_MSC_VER)
    const unsigned long long xcr0 = _xgetbv(0);
#else
    // The instruction by its bytes: the compiler's _xgetbv wants the whole
    // file compiled for XSAVE.
    unsigned eax, edx;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
    const unsigned long long xcr0 = ((unsigned long long)edx << 32) | eax;
#endif
    return (xcr0 & 6) == 6;
}

#endif // SHA1_HAVE_X86_BLOCKS

struct EngineInfo {
    tHashCodeSha1::Engine engine;
    tHashCodeSha1::BlockFunction compress;
    const char* name;
};

// From the fastest to the slowest: ENGINE_BEST takes the first usable one.
const EngineInfo ENGINES[] = {
#if SHA1_HAVE_X86_BLOCKS
    {tHashCodeSha1::ENGINE_SHA_EXTENSIONS, sha1CompressShaExtensions, "SHA extensions"},
    {tHashCodeSha1::ENGINE_AVX2, sha1CompressAvx2, "AVX2"},
    {tHashCodeSha1::ENGINE_SSSE3, sha1CompressSsse3, "SSSE3"},
#endif
    {tHashCodeSha1::ENGINE_PORTABLE, compressPortable, "portable"},
};

} // namespace

// ---- tHashCodeSha1

tHashCodeSha1::Support tHashCodeSha1::detectSupport()
{
    Support support = {false, false, false, false, false, false};
#if SHA1_HAVE_X86_BLOCKS
    detectProcessor(support);
    support.system = systemSavesXmm();
    support.systemYmm = support.system && systemSavesYmm(support.osxsave);
#endif
    return support;
}

bool tHashCodeSha1::canUse(Engine engine, const Support& support)
{
    switch (engine) {
    case ENGINE_PORTABLE:
        return true;
    case ENGINE_SSSE3:
        return SHA1_HAVE_X86_BLOCKS && support.ssse3 && support.system;
    case ENGINE_AVX2:
        return SHA1_HAVE_X86_BLOCKS && support.avx2 && support.system && support.systemYmm;
    case ENGINE_SHA_EXTENSIONS:
        return SHA1_HAVE_X86_BLOCKS && support.processor && support.system;
    default:
        return false;
    }
}

bool tHashCodeSha1::canUseShaExtensions(const Support& support)
{
    return canUse(ENGINE_SHA_EXTENSIONS, support);
}

bool tHashCodeSha1::isAvailable(Engine engine)
{
    // CPUID is slow under a hypervisor; ask once.
    static const Support here = detectSupport();
    return engine == ENGINE_BEST || canUse(engine, here);
}

bool tHashCodeSha1::hasShaExtensions()
{
    return isAvailable(ENGINE_SHA_EXTENSIONS);
}

tHashCodeSha1::tHashCodeSha1(Engine engine) : m_compress(compressPortable)
{
    for (const EngineInfo& info : ENGINES) {
        if ((engine == ENGINE_BEST || engine == info.engine) && isAvailable(info.engine)) {
            m_compress = info.compress;
            break;
        }
    }
    reset();
}

const char* tHashCodeSha1::engineName() const
{
    for (const EngineInfo& info : ENGINES)
        if (info.compress == m_compress)
            return info.name;
    return "";
}

bool tHashCodeSha1::isAccelerated() const
{
    return m_compress != compressPortable;
}

void tHashCodeSha1::reset()
{
    memcpy(m_state, INITIAL_STATE, sizeof m_state);
    m_length = 0;
    m_finalized = false;
}

void tHashCodeSha1::update(const void* buffer, int length)
{
    // The pointer test probes one byte per page: a few nanoseconds against
    // microseconds of hashing for a 4096-byte block.
    VORN_ASSERT(length >= 0 && tisReadable(buffer, (size_t)length));
    if (m_finalized)
        reset();
    if (length <= 0 || !buffer)
        return;

    const unsigned char* bytes = (const unsigned char*)buffer;
    size_t left = (size_t)length;
    size_t pending = (size_t)(m_length & 63);
    m_length += left;

    // Complete the block that earlier calls began.
    if (pending > 0) {
        size_t take = 64 - pending < left ? 64 - pending : left;
        memcpy(m_block + pending, bytes, take);
        bytes += take;
        left -= take;
        if (pending + take < 64)
            return;
        m_compress(m_state, m_block, 1);
    }

    // Whole blocks straight from the caller's buffer.
    size_t blocks = left / 64;
    if (blocks > 0) {
        m_compress(m_state, bytes, blocks);
        bytes += blocks * 64;
        left -= blocks * 64;
    }

    if (left > 0)
        memcpy(m_block, bytes, left);
}

// Pads the message: a 1 bit, zeros up to 56 bytes into a block, then the
// message length in bits as a 64-bit big-endian number.
void tHashCodeSha1::finalize()
{
    if (m_finalized)
        return;
    const uint64_t bits = m_length * 8;
    size_t pending = (size_t)(m_length & 63);
    m_block[pending++] = 0x80;
    if (pending > 56) {
        memset(m_block + pending, 0, 64 - pending);
        m_compress(m_state, m_block, 1);
        pending = 0;
    }
    memset(m_block + pending, 0, 56 - pending);
    for (int i = 0; i < 8; ++i)
        m_block[56 + i] = (unsigned char)(bits >> (56 - 8 * i));
    m_compress(m_state, m_block, 1);
    m_finalized = true;
}

void tHashCodeSha1::getDigest(unsigned char digest[20])
{
    finalize();
    for (int i = 0; i < 20; ++i)
        digest[i] = (unsigned char)(m_state[i / 4] >> (24 - 8 * (i % 4)));
}

void tHashCodeSha1::getHexDigest(char* out, int size)
{
    VORN_ASSERT(size >= HEX_DIGEST_SIZE && tisWritable(out, (size_t)size));
    if (!out || size <= 0)
        return;
    if (size < HEX_DIGEST_SIZE) {
        out[0] = 0;
        return;
    }
    static const char HEX[] = "0123456789abcdef";
    unsigned char digest[20];
    getDigest(digest);
    for (int i = 0; i < 20; ++i) {
        out[2 * i] = HEX[digest[i] >> 4];
        out[2 * i + 1] = HEX[digest[i] & 15];
    }
    out[40] = 0;
}
