// CRC-32 by slicing: sixteen independent table lookups consume sixteen bytes
// at once, where the classic byte-wise loop needs sixteen dependent ones. The
// loop is bound by the latency from one CRC value to the next, so the wider
// the slice, the faster (16 KB of tables still sit in the first-level cache).
#include "hashcode/thashCodeCrc32.h"

#include "t_assert.h"
#include "t_string.h"

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

namespace {

const int SLICE = 16;

// table[0] is the classic byte table of the reflected polynomial; table[k][n]
// is the CRC of byte n followed by k zero bytes, so that a byte k places
// before the end of a slice is looked up in table[k].
struct CrcTables {
    uint32_t table[SLICE][256];
};

constexpr CrcTables makeTables()
{
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.table[0][n] = c;
    }
    for (int k = 1; k < SLICE; ++k)
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t previous = t.table[k - 1][n];
            t.table[k][n] = t.table[0][previous & 0xFF] ^ (previous >> 8);
        }
    return t;
}

// Built on first use. makeTables can run at compile time, and GCC and Clang
// do so; a compiler whose evaluation limit is lower builds them at run time.
const CrcTables& tables()
{
    static const CrcTables built = makeTables();
    return built;
}

inline uint32_t loadLittleEndian(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The CRC register (not inverted) after `length` more bytes.
uint32_t crcUpdate(uint32_t crc, const unsigned char* p, size_t length)
{
    const uint32_t(*t)[256] = tables().table;
    for (; length >= SLICE; length -= SLICE, p += SLICE) {
        uint32_t w0 = loadLittleEndian(p) ^ crc;
        uint32_t w1 = loadLittleEndian(p + 4);
        uint32_t w2 = loadLittleEndian(p + 8);
        uint32_t w3 = loadLittleEndian(p + 12);
        crc = t[15][w0 & 0xFF] ^ t[14][(w0 >> 8) & 0xFF] ^ t[13][(w0 >> 16) & 0xFF] ^ t[12][w0 >> 24] ^
              t[11][w1 & 0xFF] ^ t[10][(w1 >> 8) & 0xFF] ^ t[9][(w1 >> 16) & 0xFF] ^ t[8][w1 >> 24] ^
              t[7][w2 & 0xFF] ^ t[6][(w2 >> 8) & 0xFF] ^ t[5][(w2 >> 16) & 0xFF] ^ t[4][w2 >> 24] ^
              t[3][w3 & 0xFF] ^ t[2][(w3 >> 8) & 0xFF] ^ t[1][(w3 >> 16) & 0xFF] ^ t[0][w3 >> 24];
    }
    for (; length > 0; --length, ++p)
        crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

} // namespace

void tHashCodeCrc32(const void* buffer, int length, unsigned* value, bool start)
{
    VORN_ASSERT(tisWritable(value, sizeof *value));
    VORN_ASSERT(length >= 0 && tisReadable(buffer, (size_t)length));
    if (!value || length < 0 || (length > 0 && !buffer))
        return;
    uint32_t crc = start ? 0xFFFFFFFFu : ~(uint32_t)*value;
    crc = crcUpdate(crc, (const unsigned char*)buffer, (size_t)length);
    *value = ~crc;
}
