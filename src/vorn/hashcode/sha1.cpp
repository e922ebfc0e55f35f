// SHA-1: the buffering and padding of the message, and the two block
// functions (portable C++ and the x86 SHA extensions).
#include "hashcode/sha1.h"

#include "t_assert.h"

#include <string.h>
#include <windows.h>

// The SHA extensions exist on x86 processors only; the compiler must accept
// the instructions in one function without enabling them for the whole file
// (which would let it use them elsewhere, on processors that lack them).
#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define SHA1_HAVE_SHANI 1
#include <immintrin.h>
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#if (defined(__GNUC__) || defined(__clang__)) && defined(__i386__)
// 32-bit Windows promises only a 4-byte aligned stack (a window procedure may
// be entered so), while the compiler keeps XMM values there that the SHA
// instructions read with 16-byte alignment: realign on entry.
#define SHA1_TARGET_SHANI __attribute__((target("sha,sse4.1,ssse3"), force_align_arg_pointer))
#elif defined(__GNUC__) || defined(__clang__)
#define SHA1_TARGET_SHANI __attribute__((target("sha,sse4.1,ssse3")))
#else
#define SHA1_TARGET_SHANI
#endif
#else
#define SHA1_HAVE_SHANI 0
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

// ---- Block function on the SHA extensions.

#if SHA1_HAVE_SHANI

// The processor's state register holds A, B, C, D with A in the highest lane;
// E travels in the highest lane of a second register, added to the message
// words of the next four rounds. Message registers hold four words, the first
// in the highest lane, so each 16 bytes are reversed on loading.

// Four rounds with the function of stage F. `e` receives E (from the state
// before the previous four rounds, `previous`) plus the message words.
template <int F>
SHA1_TARGET_SHANI SHA1_INLINE void fourRounds(__m128i& abcd, __m128i& previous, const __m128i& message)
{
    __m128i e = _mm_sha1nexte_epu32(previous, message);
    previous = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, F);
}

// Rounds 16-79: expands the next four message words into m0 from the sixteen
// before, W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]) with m0 holding
// W[t-16..t-13] and m3 W[t-4..t-1], then runs four rounds with them.
template <int F>
SHA1_TARGET_SHANI SHA1_INLINE void nextFourRounds(__m128i& abcd, __m128i& previous, __m128i& m0,
                                                  const __m128i& m1, const __m128i& m2, const __m128i& m3)
{
    m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
    fourRounds<F>(abcd, previous, m0);
}

SHA1_TARGET_SHANI void compressShaNi(uint32_t state[5], const unsigned char* blocks, size_t count)
{
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128((const __m128i*)state), 0x1B);
    __m128i e0 = _mm_set_epi32((int)state[4], 0, 0, 0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        __m128i previous = abcd;

        // Rounds 0-15: the words of the block itself. The very first E has
        // no earlier state to come from, so it is added directly.
        __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)blocks), reverse);
        __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(blocks + 16)), reverse);
        __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(blocks + 32)), reverse);
        __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(blocks + 48)), reverse);
        abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, m0), 0);
        fourRounds<0>(abcd, previous, m1);
        fourRounds<0>(abcd, previous, m2);
        fourRounds<0>(abcd, previous, m3);

        // Rounds 16-79: the four registers take turns as the oldest words.
        nextFourRounds<0>(abcd, previous, m0, m1, m2, m3);
        nextFourRounds<1>(abcd, previous, m1, m2, m3, m0);
        nextFourRounds<1>(abcd, previous, m2, m3, m0, m1);
        nextFourRounds<1>(abcd, previous, m3, m0, m1, m2);
        nextFourRounds<1>(abcd, previous, m0, m1, m2, m3);
        nextFourRounds<1>(abcd, previous, m1, m2, m3, m0);
        nextFourRounds<2>(abcd, previous, m2, m3, m0, m1);
        nextFourRounds<2>(abcd, previous, m3, m0, m1, m2);
        nextFourRounds<2>(abcd, previous, m0, m1, m2, m3);
        nextFourRounds<2>(abcd, previous, m1, m2, m3, m0);
        nextFourRounds<2>(abcd, previous, m2, m3, m0, m1);
        nextFourRounds<3>(abcd, previous, m3, m0, m1, m2);
        nextFourRounds<3>(abcd, previous, m0, m1, m2, m3);
        nextFourRounds<3>(abcd, previous, m1, m2, m3, m0);
        nextFourRounds<3>(abcd, previous, m2, m3, m0, m1);
        nextFourRounds<3>(abcd, previous, m3, m0, m1, m2);

        // E of the last state, then the sums with the block's starting state.
        e0 = _mm_sha1nexte_epu32(previous, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }

    _mm_storeu_si128((__m128i*)state, _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = (uint32_t)_mm_extract_epi32(e0, 3);
}

// SHA extensions (leaf 7, EBX bit 29) and the SSSE3 and SSE4.1 instructions
// that go with them (leaf 1, ECX bits 9 and 19). That the processor has them
// does not say that the system saves their registers: see systemSavesXmm.
bool cpuHasShaExtensions()
{
    const unsigned SSSE3 = 1u << 9, SSE41 = 1u << 19, SHA = 1u << 29;
#if defined(_MSC_VER)
    int info[4];
    __cpuid(info, 0);
    if (info[0] < 7)
        return false;
    __cpuid(info, 1);
    const unsigned ecx1 = (unsigned)info[2];
    __cpuidex(info, 7, 0);
    const unsigned ebx7 = (unsigned)info[1];
#else
    // __get_cpuid also copes with the old 32-bit processors that lack CPUID.
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    const unsigned ecx1 = ecx;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return false;
    const unsigned ebx7 = ebx;
#endif
    return (ecx1 & SSSE3) && (ecx1 & SSE41) && (ebx7 & SHA);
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

#endif // SHA1_HAVE_SHANI

} // namespace

// ---- tHashCodeSha1

tHashCodeSha1::Support tHashCodeSha1::detectSupport()
{
    Support support = {false, false};
#if SHA1_HAVE_SHANI
    support.processor = cpuHasShaExtensions();
    support.system = systemSavesXmm();
#endif
    return support;
}

bool tHashCodeSha1::canUseShaExtensions(const Support& support)
{
    return SHA1_HAVE_SHANI && support.processor && support.system;
}

bool tHashCodeSha1::hasShaExtensions()
{
    // CPUID is slow under a hypervisor; ask once.
    static const bool usable = canUseShaExtensions(detectSupport());
    return usable;
}

tHashCodeSha1::tHashCodeSha1(Engine engine) : m_compress(compressPortable)
{
#if SHA1_HAVE_SHANI
    if (engine == ENGINE_BEST && hasShaExtensions())
        m_compress = compressShaNi;
#endif
    reset();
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
    VORN_ASSERT(length >= 0 && (length == 0 || (buffer && !IsBadReadPtr(buffer, (UINT_PTR)length))));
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
    VORN_ASSERT(out && size >= HEX_DIGEST_SIZE && !IsBadWritePtr(out, (UINT_PTR)size));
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
