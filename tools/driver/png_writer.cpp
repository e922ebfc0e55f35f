/*
 * Builds a whole PNG file in memory and writes it in one go. PNG_write lays down the signature,
 * then an IHDR chunk, one IDAT chunk and an empty IEND chunk. chunk frames each one with its
 * length and CRC. zlibStored wraps the filtered rows in an uncompressed zlib stream. The CRC table
 * is filled on the first crc call and reused for every chunk after it.
 */
#include "png_writer.h"

#include <stdio.h>

namespace {

unsigned long crcTable[256];
bool crcReady = false;

// Fills one CRC-32 entry per byte value, as PNG chunks use it, by eight shift-and-xor steps on
// that byte.
void makeCrcTable()
{
    for (unsigned long n = 0; n < 256; ++n) {
        unsigned long c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320UL ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
    crcReady = true;
}

// The register starts at all ones, and chunk inverts the result, which gives the PNG chunk CRC.
unsigned long crc(const unsigned char* bytes, size_t length, unsigned long c = 0xFFFFFFFFUL)
{
    if (!crcReady)
        makeCrcTable();
    for (size_t i = 0; i < length; ++i)
        c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c;
}

void put32(std::vector<unsigned char>& out, unsigned long value)
{
    out.push_back((unsigned char)(value >> 24));
    out.push_back((unsigned char)(value >> 16));
    out.push_back((unsigned char)(value >> 8));
    out.push_back((unsigned char)value);
}

// The CRC covers the four type bytes and the data but not the length, so those two are joined in
// `typed` before it is computed.
void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data)
{
    put32(out, (unsigned long)data.size());
    std::vector<unsigned char> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    put32(out, crc(typed.data(), typed.size()) ^ 0xFFFFFFFFUL);
}

// The zlib stream of `raw` in stored blocks of at most 65535 bytes.
std::vector<unsigned char> zlibStored(const std::vector<unsigned char>& raw)
{
    // The two bytes are the zlib header. The do loop makes an empty `raw` still get one final
    // block of length 0.
    std::vector<unsigned char> out = {0x78, 0x01};
    size_t at = 0;
    do {
        size_t length = raw.size() - at;
        if (length > 65535)
            length = 65535;
        bool last = at + length == raw.size();
        // Each stored block is a final-block flag, then LEN little-endian, then its ones'
        // complement. For example, 70000 bytes give a block of 65535 flagged 0 and a block of 4465
        // flagged 1.
        out.push_back(last ? 1 : 0);
        out.push_back((unsigned char)(length & 0xFF));
        out.push_back((unsigned char)(length >> 8));
        out.push_back((unsigned char)(~length & 0xFF));
        out.push_back((unsigned char)((~length >> 8) & 0xFF));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + length);
        at += length;
    } while (at < raw.size());
    // The Adler-32 of the uncompressed bytes, which zlib puts big-endian after the last block.
    unsigned long a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, (b << 16) | a);
    return out;
}

} // namespace

bool PNG_write(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb)
{
    // A larger `rgb` is accepted; the bytes past height rows are ignored.
    if (width <= 0 || height <= 0 || rgb.size() < (size_t)width * height * 3)
        return false;
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    put32(header, (unsigned long)width);
    put32(header, (unsigned long)height);
    header.push_back(8); // bits per sample
    header.push_back(2); // RGB
    header.push_back(0); // deflate
    header.push_back(0); // adaptive filtering
    header.push_back(0); // no interlace
    chunk(png, "IHDR", header);
    std::vector<unsigned char> raw;
    // Each row gets one filter byte in front, so a row takes width*3+1 bytes.
    raw.reserve((size_t)height * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        const unsigned char* row = rgb.data() + (size_t)y * width * 3;
        raw.insert(raw.end(), row, row + width * 3);
    }
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", std::vector<unsigned char>());
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
    // A failing fclose also counts as failure, since buffered bytes are written only then.
    return fclose(file) == 0 && written;
}
