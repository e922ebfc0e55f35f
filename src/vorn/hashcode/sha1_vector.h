// SHA-1 with the message schedule in vector registers: the part shared by
// the SSSE3 and the AVX2 block functions (sha1_ssse3.cpp, sha1_avx2.cpp).
//
// Each file that includes this header is compiled for its own instruction
// set, so everything here has internal linkage: a function of one file must
// never stand in for the same function of the other, which the linker could
// do with ordinary inline functions.
//
// The 80 words of the schedule are computed four at a time in a vector
// register and stored with the round constant added; the rounds themselves
// stay in the general registers. The schedule of the next words is issued
// between the rounds that come before their use, so that the processor runs
// both side by side.
#pragma once

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_MSC_VER)
#define SHA1V_INLINE __forceinline
#else
#define SHA1V_INLINE inline __attribute__((always_inline))
#endif

namespace {
namespace sha1v {

const uint32_t K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

SHA1V_INLINE uint32_t rol(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// One round of stage 0-3. The caller passes the five words in rotated roles
// instead of moving them along: only e and b change. `wk` is the message
// word with the round constant already added.
template <int Stage>
SHA1V_INLINE void round(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t wk)
{
    uint32_t f;
    if constexpr (Stage == 0)
        f = d ^ (b & (c ^ d));
    else if constexpr (Stage == 2)
        f = (b & c) + (d & (b ^ c)); // the two terms share no bit
    else
        f = b ^ c ^ d;
    e += rol(a, 5) + f + wk;
    b = rol(b, 30);
}

// The words with the constant added, in groups of four: group j (words 4j to
// 4j + 3) at wk[j * Stride], so that two blocks can share one array.
template <int Stride> SHA1V_INLINE uint32_t wordOf(const uint32_t* wk, int t)
{
    return wk[(t >> 2) * Stride + (t & 3)];
}

// Rounds 5S to 5S + 4 (step S of 16); after five rounds the roles are back
// where they started. Before them, the schedule of the next blocks computes
// its group S + 4 (after loading groups 0-3 at step 0).
template <int S, int Stride, class Schedule>
SHA1V_INLINE void step(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, const uint32_t* wk,
                       Schedule& schedule)
{
    schedule.template group<S + 4>();
    const int stage = S / 4;
    round<stage>(a, b, c, d, e, wordOf<Stride>(wk, 5 * S));
    round<stage>(e, a, b, c, d, wordOf<Stride>(wk, 5 * S + 1));
    round<stage>(d, e, a, b, c, wordOf<Stride>(wk, 5 * S + 2));
    round<stage>(c, d, e, a, b, wordOf<Stride>(wk, 5 * S + 3));
    round<stage>(b, c, d, e, a, wordOf<Stride>(wk, 5 * S + 4));
}

// The 80 rounds of one block on the words in wk, with the groups 4-19 of
// another schedule issued along the way; adds the result to the state.
template <int Stride, class Schedule>
SHA1V_INLINE void rounds(uint32_t state[5], const uint32_t* wk, Schedule& s)
{
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    step<0, Stride>(a, b, c, d, e, wk, s);
    step<1, Stride>(a, b, c, d, e, wk, s);
    step<2, Stride>(a, b, c, d, e, wk, s);
    step<3, Stride>(a, b, c, d, e, wk, s);
    step<4, Stride>(a, b, c, d, e, wk, s);
    step<5, Stride>(a, b, c, d, e, wk, s);
    step<6, Stride>(a, b, c, d, e, wk, s);
    step<7, Stride>(a, b, c, d, e, wk, s);
    step<8, Stride>(a, b, c, d, e, wk, s);
    step<9, Stride>(a, b, c, d, e, wk, s);
    step<10, Stride>(a, b, c, d, e, wk, s);
    step<11, Stride>(a, b, c, d, e, wk, s);
    step<12, Stride>(a, b, c, d, e, wk, s);
    step<13, Stride>(a, b, c, d, e, wk, s);
    step<14, Stride>(a, b, c, d, e, wk, s);
    step<15, Stride>(a, b, c, d, e, wk, s);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

// No schedule to compute.
struct Done {
    template <int J> SHA1V_INLINE void group() {}
};

// The schedule of the next blocks as the rounds of one block issue it: the
// bytes loaded at step 0 (group 4 is the first computed), into the array
// `Target` of the schedule's two.
template <class Schedule, int Target> struct Into {
    Schedule& s;
    template <int J> SHA1V_INLINE void group()
    {
        if constexpr (J == 4)
            s.template load<Target>();
        s.template group<J, Target>();
    }
};

// Computes the whole schedule of the first blocks into the array 0.
template <class Schedule> SHA1V_INLINE void scheduleAll(Schedule& s)
{
    Into<Schedule, 0> into{s};
    into.template group<4>();
    into.template group<5>();
    into.template group<6>();
    into.template group<7>();
    into.template group<8>();
    into.template group<9>();
    into.template group<10>();
    into.template group<11>();
    into.template group<12>();
    into.template group<13>();
    into.template group<14>();
    into.template group<15>();
    into.template group<16>();
    into.template group<17>();
    into.template group<18>();
    into.template group<19>();
}

// The rounds of the unit whose words are in the array Current; while there
// is a next unit, they carry its schedule into the other array. True after
// the last unit.
template <class Schedule, int Stride, int Current>
SHA1V_INLINE bool unit(uint32_t state[5], Schedule& s, size_t& left)
{
    Done done;
    if (--left == 0) {
        rounds<Stride>(state, s.wk[Current], done);
    } else {
        s.next += 64 * Schedule::BLOCKS;
        Into<Schedule, 1 - Current> into{s};
        rounds<Stride>(state, s.wk[Current], into);
    }
    if constexpr (Schedule::BLOCKS == 2)
        rounds<Stride>(state, s.wk[Current] + 4, done);
    return left == 0;
}

// Compresses `units` units of Schedule::BLOCKS blocks. The rounds of one
// unit carry the schedule of the next one, into the other of two arrays: the
// vector unit works ahead while the general registers do the rounds. The
// loop takes two units at a time so that every array has a fixed place in
// the frame: the 32-bit build has no register to spare for its address.
template <class Schedule, int Stride>
SHA1V_INLINE void compressPipelined(uint32_t state[5], const unsigned char* blocks, size_t units)
{
    if (units == 0)
        return;
    Schedule s;
    s.next = blocks;
    scheduleAll(s);
    while (!unit<Schedule, Stride, 0>(state, s, units) && !unit<Schedule, Stride, 1>(state, s, units)) {
    }
}

// ---- The schedule of one block in 128-bit registers.

SHA1V_INLINE __m128i rolVector(__m128i x, int n)
{
    return _mm_or_si128(_mm_slli_epi32(x, n), _mm_srli_epi32(x, 32 - n));
}

// The arrays have no alignment beyond their words': a vector kept on the
// stack would make the compiler realign the frame, which takes a register
// from the rounds in the 32-bit build.
struct Schedule128 {
    static const int BLOCKS = 1;
    uint32_t w[80];            // the words without the constant
    uint32_t wk[2][80];        // with the constant, for the rounds
    const unsigned char* next; // the block to load

    SHA1V_INLINE __m128i words(int j) const { return _mm_loadu_si128((const __m128i*)(w + 4 * j)); }

    SHA1V_INLINE void store(int j, __m128i x, uint32_t* target, uint32_t k)
    {
        _mm_storeu_si128((__m128i*)(w + 4 * j), x);
        _mm_storeu_si128((__m128i*)(target + 4 * j), _mm_add_epi32(x, _mm_set1_epi32((int)k)));
    }

    // Words 0-15: the block's bytes, big-endian.
    template <int Target> SHA1V_INLINE void load()
    {
        const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
        for (int j = 0; j < 4; ++j)
            store(j, _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(next + 16 * j)), swap), wk[Target],
                  K[0]);
    }

    // Words 4J to 4J + 3. Up to word 31, W[t] = rol1(W[t-3] ^ W[t-8] ^
    // W[t-14] ^ W[t-16]), whose last lane needs the first lane's new word:
    // it is computed with zero in its place and mended after. From word 32
    // on the same recurrence unrolled, W[t] = rol2(W[t-6] ^ W[t-16] ^
    // W[t-28] ^ W[t-32]), has no word of its own group in it.
    template <int J, int Target> SHA1V_INLINE void group()
    {
        __m128i x;
        if constexpr (J < 8) {
            __m128i t =
                _mm_xor_si128(_mm_xor_si128(_mm_srli_si128(words(J - 1), 4), words(J - 2)),
                              _mm_xor_si128(_mm_alignr_epi8(words(J - 3), words(J - 4), 8), words(J - 4)));
            __m128i first = _mm_slli_si128(t, 12);
            x = _mm_xor_si128(rolVector(t, 1), rolVector(first, 2));
        } else {
            __m128i t =
                _mm_xor_si128(_mm_xor_si128(_mm_alignr_epi8(words(J - 1), words(J - 2), 8), words(J - 4)),
                              _mm_xor_si128(words(J - 7), words(J - 8)));
            x = rolVector(t, 2);
        }
        store(J, x, wk[Target], K[J / 5]);
    }
};

// Compresses blocks one at a time with the 128-bit schedule.
SHA1V_INLINE void compress128(uint32_t state[5], const unsigned char* blocks, size_t count)
{
    compressPipelined<Schedule128, 4>(state, blocks, count);
}

} // namespace sha1v
} // namespace
