// SHA-1 block function on the SHA extensions of x86 processors; this file is
// compiled for them (SHA, SSE4.1, SSSE3: see src/vorn/CMakeLists.txt).
#include "hashcode/sha1_blocks.h"

#if SHA1_HAVE_X86_BLOCKS
#include <immintrin.h>

#if defined(_MSC_VER)
#define SHA1_INLINE __forceinline
#else
#define SHA1_INLINE inline __attribute__((always_inline))
#endif

namespace {

// The processor's state register holds A, B, C, D with A in the highest lane;
// E travels in the highest lane of a second register, added to the message
// words of the next four rounds. Message registers hold four words, the first
// in the highest lane, so each 16 bytes are reversed on loading.

// Four rounds with the function of stage F. `e` receives E (from the state
// before the previous four rounds, `previous`) plus the message words.
template <int F> SHA1_INLINE void fourRounds(__m128i& abcd, __m128i& previous, const __m128i& message)
{
    __m128i e = _mm_sha1nexte_epu32(previous, message);
    previous = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, F);
}

// Rounds 16-79: expands the next four message words into m0 from the sixteen
// before, W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]) with m0 holding
// W[t-16..t-13] and m3 W[t-4..t-1], then runs four rounds with them.
template <int F>
SHA1_INLINE void nextFourRounds(__m128i& abcd, __m128i& previous, __m128i& m0, const __m128i& m1,
                                const __m128i& m2, const __m128i& m3)
{
    m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
    fourRounds<F>(abcd, previous, m0);
}

} // namespace

void sha1CompressShaExtensions(uint32_t state[5], const unsigned char* blocks, size_t count)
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
#endif
