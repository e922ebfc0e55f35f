// SHA-1 block function with the message schedule of two blocks at a time in
// YMM registers; this file is compiled for AVX2 (see src/vorn/CMakeLists.txt).
#include "hashcode/sha1_blocks.h"

#if SHA1_HAVE_X86_BLOCKS
#include "hashcode/sha1_vector.h"

namespace {

using namespace sha1v;

// The schedules of two blocks side by side: the first block in the low half
// of each register, the second in the high half. The AVX2 byte shifts and
// alignments work within each half, so the recurrence is that of Schedule128.
struct Schedule256 {
    static const int BLOCKS = 2;
    uint32_t w[160];           // group j at 8j: four words of each block
    uint32_t wk[2][160];       // with the constant, for the rounds
    const unsigned char* next; // the first of the two blocks to load

    SHA1V_INLINE __m256i words(int j) const { return _mm256_loadu_si256((const __m256i*)(w + 8 * j)); }

    SHA1V_INLINE void store(int j, __m256i x, uint32_t* target, uint32_t k)
    {
        _mm256_storeu_si256((__m256i*)(w + 8 * j), x);
        _mm256_storeu_si256((__m256i*)(target + 8 * j), _mm256_add_epi32(x, _mm256_set1_epi32((int)k)));
    }

    static SHA1V_INLINE __m256i rolVector(__m256i x, int n)
    {
        return _mm256_or_si256(_mm256_slli_epi32(x, n), _mm256_srli_epi32(x, 32 - n));
    }

    template <int Target> SHA1V_INLINE void load()
    {
        const __m256i swap = _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14,
                                             15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
        for (int j = 0; j < 4; ++j) {
            __m256i both = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)(next + 16 * j))),
                _mm_loadu_si128((const __m128i*)(next + 64 + 16 * j)), 1);
            store(j, _mm256_shuffle_epi8(both, swap), wk[Target], K[0]);
        }
    }

    template <int J, int Target> SHA1V_INLINE void group()
    {
        __m256i x;
        if constexpr (J < 8) {
            __m256i t = _mm256_xor_si256(
                _mm256_xor_si256(_mm256_srli_si256(words(J - 1), 4), words(J - 2)),
                _mm256_xor_si256(_mm256_alignr_epi8(words(J - 3), words(J - 4), 8), words(J - 4)));
            __m256i first = _mm256_slli_si256(t, 12);
            x = _mm256_xor_si256(rolVector(t, 1), rolVector(first, 2));
        } else {
            __m256i t = _mm256_xor_si256(
                _mm256_xor_si256(_mm256_alignr_epi8(words(J - 1), words(J - 2), 8), words(J - 4)),
                _mm256_xor_si256(words(J - 7), words(J - 8)));
            x = rolVector(t, 2);
        }
        store(J, x, wk[Target], K[J / 5]);
    }
};

} // namespace

void sha1CompressAvx2(uint32_t state[5], const unsigned char* blocks, size_t count)
{
    compressPipelined<Schedule256, 8>(state, blocks, count / 2);
    if (count % 2 != 0)
        compress128(state, blocks + (count - 1) * 64, 1);
    // Leaves the upper halves clean: SSE code after this (the system's own
    // too) would otherwise pay for mixing the two encodings.
    _mm256_zeroupper();
}
#endif
