// Tests of the hash codes: SHA-1 (both block functions), CRC-32 and hashFile.
#include "hashcode/sha1.h"
#include "hashcode/thashCode.h"
#include "hashcode/thashCodeCrc32.h"

#include "assert_capture.h"
#include "t_string.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>
#include <windows.h>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes bytesOf(const char* text)
{
    // Takes the characters without the terminator, so bytesOf("") is empty.
    return Bytes(text, text + strlen(text));
}

// Reproducible bytes that are not all alike.
Bytes randomBytes(size_t length, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(length);
    // Each byte is the low eight bits of a 32-bit output, so the same seed gives the same bytes on
    // every run.
    for (unsigned char& b : bytes)
        b = (unsigned char)generator();
    return bytes;
}

// The bytes (31 i + 7) mod 256: a pattern whose digests were computed elsewhere.
Bytes patternBytes(size_t length)
{
    Bytes bytes(length);
    // For example, the first three bytes are 7, 38 and 69, and index 9 gives 286 mod 256 = 30.
    for (size_t i = 0; i < length; ++i)
        bytes[i] = (unsigned char)(i * 31 + 7);
    return bytes;
}

std::string hexDigest(tHashCode& hash)
{
    char out[tHashCode::HEX_DIGEST_SIZE];
    // The buffer is as large as the class declares a hex digest to need.
    hash.getHexDigest(out, (int)sizeof out);
    return out;
}

// The digest of `bytes` given to update in pieces of the sizes in `pieces`,
// taken in turn (a 0 is an empty update).
std::string sha1InPieces(tHashCodeSha1::Engine engine, const Bytes& bytes, const std::vector<int>& pieces)
{
    tHashCodeSha1 hash(engine);
    size_t offset = 0;
    // Cycles through the sizes and cuts the last piece to what is left; for example, 10 bytes with
    // {3, 5, 7} go as 3, 5 and 2. Empty bytes get no update and the empty message's digest. The
    // sizes must not all be 0, or the offset never moves.
    for (size_t i = 0; offset < bytes.size(); ++i) {
        size_t piece = (size_t)pieces[i % pieces.size()];
        if (piece > bytes.size() - offset)
            piece = bytes.size() - offset;
        hash.update(bytes.data() + offset, (int)piece);
        offset += piece;
    }
    return hexDigest(hash);
}

std::string sha1(tHashCodeSha1::Engine engine, const Bytes& bytes)
{
    tHashCodeSha1 hash(engine);
    hash.update(bytes.data(), (int)bytes.size());
    return hexDigest(hash);
}

unsigned crc32(const Bytes& bytes)
{
    unsigned value = 0;
    // true starts a new CRC, whatever the value held before.
    tHashCodeCrc32(bytes.data(), (int)bytes.size(), &value, true);
    return value;
}

// CRC-32 bit by bit, straight from the definition, to check the tables.
unsigned crc32Bitwise(const Bytes& bytes)
{
    // Uses the reflected polynomial 0xEDB88320, with the value inverted at start and end, as
    // CRC-32 is defined.
    unsigned crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// A file in the temporary folder, deleted with the object.
class TempFile {
public:
    TempFile()
    {
        char folder[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        // A unique number of 0 makes the system create the file, so the name stays taken until the
        // destructor deletes it.
        GetTempFileNameA(folder, "thc", 0, m_path);
    }
    ~TempFile() { DeleteFileA(m_path); }
    const char* path() const { return m_path; }

    bool write(const Bytes& bytes)
    {
        HANDLE file =
            CreateFileA(m_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        // An empty content writes nothing; written stays 0, which equals the size.
        BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
        CloseHandle(file);
        return ok && written == bytes.size();
    }

private:
    char m_path[MAX_PATH];
};

// ---- SHA-1, run for each block function.

class Sha1Engine : public ::testing::TestWithParam<tHashCodeSha1::Engine> {
protected:
    void SetUp() override
    {
        // Skipping keeps a machine without an instruction set from failing tests it cannot run.
        if (!tHashCodeSha1::isAvailable(GetParam()))
            GTEST_SKIP() << "this machine cannot run this block function";
    }
};

// Every engine but the portable one and ENGINE_BEST.
const tHashCodeSha1::Engine ACCELERATED_ENGINES[] = {tHashCodeSha1::ENGINE_SSSE3, tHashCodeSha1::ENGINE_AVX2,
                                                     tHashCodeSha1::ENGINE_SHA_EXTENSIONS};

// Gives the parameter's part of each test name, as in Engines/Sha1Engine.PublishedVectors/Avx2,
// and labels failure messages.
std::string engineLabel(tHashCodeSha1::Engine engine)
{
    switch (engine) {
    case tHashCodeSha1::ENGINE_PORTABLE:
        return "Portable";
    case tHashCodeSha1::ENGINE_SSSE3:
        return "Ssse3";
    case tHashCodeSha1::ENGINE_AVX2:
        return "Avx2";
    case tHashCodeSha1::ENGINE_SHA_EXTENSIONS:
        return "ShaExtensions";
    default:
        return "Best";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, Sha1Engine,
                         ::testing::Values(tHashCodeSha1::ENGINE_PORTABLE, tHashCodeSha1::ENGINE_SSSE3,
                                           tHashCodeSha1::ENGINE_AVX2, tHashCodeSha1::ENGINE_SHA_EXTENSIONS,
                                           tHashCodeSha1::ENGINE_BEST),
                         [](const ::testing::TestParamInfo<tHashCodeSha1::Engine>& info) {
                             return engineLabel(info.param);
                         });

TEST_P(Sha1Engine, UsesTheChosenBlockFunction)
{
    tHashCodeSha1 hash(GetParam());
    if (GetParam() == tHashCodeSha1::ENGINE_BEST) {
        // The fastest one there is: anything but the portable code where
        // some other block function can run.
        bool other = false;
        // ENGINE_BEST should leave the portable code only when some accelerated engine can run
        // here.
        for (tHashCodeSha1::Engine engine : ACCELERATED_ENGINES)
            other = other || tHashCodeSha1::isAvailable(engine);
        EXPECT_EQ(other, hash.isAccelerated());
        // Best picks SHA extensions exactly when the machine has them.
        EXPECT_EQ(tHashCodeSha1::hasShaExtensions(), std::string(hash.engineName()) == "SHA extensions");
    } else {
        // Every engine chosen by name except the portable one counts as accelerated.
        EXPECT_EQ(GetParam() != tHashCodeSha1::ENGINE_PORTABLE, hash.isAccelerated());
        const char* names[] = {"", "portable", "SSSE3", "AVX2", "SHA extensions"};
        // Indexes the names by the engine's value, which takes ENGINE_PORTABLE as 1 up to
        // ENGINE_SHA_EXTENSIONS as 4.
        EXPECT_STREQ(names[GetParam()], hash.engineName());
    }
}

TEST_P(Sha1Engine, PublishedVectors)
{
    struct Case {
        Bytes input;
        const char* digest;
    };
    const Case cases[] = {
        {bytesOf("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {bytesOf(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {Bytes(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    // The last input is a million a characters, enough to run through many blocks.
    for (const Case& c : cases)
        EXPECT_EQ(c.digest, sha1(GetParam(), c.input)) << c.input.size() << " bytes";
}

TEST_P(Sha1Engine, MillionAsInUnevenPieces)
{
    // The sizes cross the 64-byte blocks at odd places and include an empty update.
    EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f",
              sha1InPieces(GetParam(), Bytes(1000000, 'a'), {4096, 1, 63, 65, 1000, 0, 7}));
}

// Lengths around the padding limit (55 bytes leave room for the length, 56
// do not) and the block size, whole and in uneven pieces.
TEST_P(Sha1Engine, BlockBoundaries)
{
    struct Case {
        size_t length;
        const char* digest;
    };
    const Case cases[] = {
        {55, "749bbefb28edc4638b28b2b9a9e03ab9a4032b90"},  {56, "a5b6e9c29d201c774753ff8e7fb64931656f5e63"},
        {63, "d1a454409359fc372b4d22b3cea6488d6ba1be00"},  {64, "39a0d8b645ad85f1f976731ed112ac9455e28b78"},
        {65, "d0c96e18890114a14716e9686528d2e3fdba8d9e"},  {119, "562ecf8a430f8e1056e3619bae33628e9a1d0a4e"},
        {120, "353f6d2bf0e91aa91b74a2e0b3f297510f7d825f"}, {127, "bebc42d2d3d1e5fb8ad8895c2dcef2d68a6c279a"},
        {128, "0060f2a7e34b6e4d459f560197ef93243732a400"},
    };
    // Each split is cycled over the input: {54, 2} cuts 55 bytes as 54 and 1, and {63, 1} puts a
    // cut one byte before each block ends.
    const std::vector<std::vector<int>> splits = {{1}, {3, 5, 7}, {20, 0, 31}, {54, 2}, {63, 1}, {64}, {65}};
    for (const Case& c : cases) {
        Bytes input = patternBytes(c.length);
        EXPECT_EQ(c.digest, sha1(GetParam(), input)) << c.length << " bytes";
        for (const std::vector<int>& pieces : splits)
            EXPECT_EQ(c.digest, sha1InPieces(GetParam(), input, pieces))
                << c.length << " bytes in pieces from " << pieces[0];
    }
}

TEST_P(Sha1Engine, NextUpdateAfterTheDigestStartsAgain)
{
    tHashCodeSha1 hash(GetParam());
    hash.update("abc", 3);
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", hexDigest(hash));
    // Finalized once: asking again gives the same digest.
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", hexDigest(hash));
    // After a digest, update starts a new message, so this is the digest of abc, not of abcabc.
    hash.update("abc", 3);
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", hexDigest(hash));
    // Even an empty update starts a new (empty) message.
    hash.update("", 0);
    EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", hexDigest(hash));
}

TEST_P(Sha1Engine, ResetForgetsTheBytes)
{
    tHashCodeSha1 hash(GetParam());
    hash.update("xyz", 3);
    // Without the reset, the digest would be that of xyzabc.
    hash.reset();
    hash.update("abc", 3);
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", hexDigest(hash));
}

// Every block function this machine can run against the portable one, on
// random bytes of lengths around the block size and of many blocks (odd and
// even counts: the AVX2 one takes blocks in pairs), fed in uneven pieces.
TEST_P(Sha1Engine, AgreesWithThePortableCodeOnRandomData)
{
    if (GetParam() == tHashCodeSha1::ENGINE_PORTABLE)
        GTEST_SKIP() << "the reference itself";
    std::mt19937 generator(1234);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (size_t n : {511, 512, 513, 575, 576, 577, 4095, 4096, 4097, 65536 + 13, 1000003})
        lengths.push_back(n);
    for (size_t length : lengths) {
        // Seeding with the length makes each input reproducible.
        Bytes input = randomBytes(length, (unsigned)length);
        // The first size may be 0, an empty update; the second is at least 1, so sha1InPieces
        // always moves on.
        std::vector<int> pieces = {(int)(generator() % 200), (int)(generator() % 5000) + 1};
        std::string portable = sha1(tHashCodeSha1::ENGINE_PORTABLE, input);
        // ASSERT stops at the first length that differs instead of reporting hundreds.
        ASSERT_EQ(portable, sha1(GetParam(), input)) << length << " bytes";
        ASSERT_EQ(portable, sha1InPieces(GetParam(), input, pieces)) << length << " bytes in pieces";
    }
}

// Vector registers keep their values only where the system saves them when
// it switches threads: a processor that has an instruction set is not
// enough (Windows 95 and NT 4.0 save no XMM register, systems before
// Windows 7 SP1 no YMM register).
TEST(Sha1, BlockFunctionsNeedTheSystemToSaveTheirRegisters)
{
    typedef tHashCodeSha1 H;
    struct Case {
        H::Engine engine;
        H::Support support; // processor, system, ssse3, avx2, osxsave, systemYmm
        bool usable;
    };
    // For example, AVX2 with every flag but systemYmm is not usable, and SSSE3 with system and
    // ssse3 set is usable whatever the first flag says.
    const Case cases[] = {
        {H::ENGINE_SHA_EXTENSIONS, {true, true, true, true, true, true}, true},
        {H::ENGINE_SHA_EXTENSIONS, {true, false, true, false, false, false}, false},
        {H::ENGINE_SHA_EXTENSIONS, {false, true, true, true, true, true}, false},
        {H::ENGINE_SSSE3, {false, true, true, false, false, false}, true},
        {H::ENGINE_SSSE3, {false, false, true, false, false, false}, false},
        {H::ENGINE_SSSE3, {false, true, false, false, false, false}, false},
        {H::ENGINE_AVX2, {false, true, true, true, true, true}, true},
        {H::ENGINE_AVX2, {false, true, true, true, true, false}, false},
        {H::ENGINE_AVX2, {false, false, true, true, true, true}, false},
        {H::ENGINE_AVX2, {false, true, true, false, true, true}, false},
        {H::ENGINE_PORTABLE, {false, false, false, false, false, false}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.usable, H::canUse(c.engine, c.support))
            << engineLabel(c.engine) << " case " << (&c - cases);
    EXPECT_TRUE(H::canUseShaExtensions(cases[0].support));
    EXPECT_FALSE(H::canUseShaExtensions(cases[1].support));
    // This system saves the XMM registers (every Windows of these days
    // does), and the choices made here follow the rules.
    H::Support here = H::detectSupport();
    EXPECT_TRUE(here.system);
    // The detected support must lead to the same choices as the class makes itself.
    EXPECT_EQ(H::canUseShaExtensions(here), H::hasShaExtensions());
    // For each accelerated engine, isAvailable must agree with canUse on the detected support.
    for (H::Engine engine : ACCELERATED_ENGINES)
        EXPECT_EQ(H::canUse(engine, here), H::isAvailable(engine)) << engineLabel(engine);
}

TEST(Sha1, HexDigestNeedsRoomForFortyDigits)
{
    tHashCodeSha1 hash;
    hash.update("abc", 3);
    // 40 bytes hold the 40 digits but no terminator.
    char small[40] = "unchanged";
    {
        // While the capture lives, it counts the assertion; without it, the assertion would fail
        // the test through the hook that main installs.
        AssertCapture capture;
        hash.getHexDigest(small, (int)sizeof small);
        EXPECT_EQ(1, capture.count());
    }
    // The failed call leaves an empty string, not the old text or part of the digest.
    EXPECT_STREQ("", small);
    // The digest is still there for a proper buffer.
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", hexDigest(hash));
}

TEST(Sha1, HexDigestIntoAString)
{
    tHashCodeSha1 hash;
    hash.update("abc", 3);
    tstr text;
    hash.getHexDigest(text);
    EXPECT_STREQ("a9993e364706816aba3e25717850c26c9cd0d89d", text.c_str());
}

TEST(Sha1, NegativeLengthIsAnAssertionAndAddsNothing)
{
    tHashCodeSha1 hash;
    {
        AssertCapture capture;
        hash.update("abc", -1);
        EXPECT_EQ(1, capture.count());
    }
    // The empty message's digest shows that no byte of abc was taken.
    EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", hexDigest(hash));
}

// ---- CRC-32

TEST(Crc32, KnownValues)
{
    struct Case {
        const char* input;
        unsigned crc;
    };
    // 123456789 gives the usual check value 0xCBF43926, and an empty input gives 0.
    const Case cases[] = {
        {"123456789", 0xCBF43926u},
        {"", 0},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.crc, crc32(bytesOf(c.input))) << '"' << c.input << '"';
}

TEST(Crc32, StartIgnoresTheIncomingValue)
{
    unsigned value = 0x12345678;
    // With true, the 0x12345678 held before plays no part in the result.
    tHashCodeCrc32("123456789", 9, &value, true);
    EXPECT_EQ(0xCBF43926u, value);
}

// Lengths on both sides of the 16-byte slices, at every alignment.
TEST(Crc32, MatchesTheBitwiseDefinition)
{
    Bytes data = randomBytes(1200, 7);
    // Offsets 0 to 15 start the piece at each place within a 16-byte slice; the largest, 15 +
    // 1000, stays within the 1200 bytes.
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t length : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 100, 1000}) {
            // Copies length bytes from offset, so length 0 gives an empty piece whose CRC is 0.
            Bytes piece(data.begin() + offset, data.begin() + offset + length);
            ASSERT_EQ(crc32Bitwise(piece), crc32(piece)) << length << " bytes at offset " << offset;
        }
}

TEST(Crc32, ContinuesAFinishedValue)
{
    Bytes data = randomBytes(1000, 99);
    const unsigned whole = crc32(data);
    // Splits at 0 and 1000 leave one half empty; 15, 16 and 17 fall around a 16-byte slice.
    for (size_t split : {0, 1, 15, 16, 17, 500, 999, 1000}) {
        unsigned value = 0;
        tHashCodeCrc32(data.data(), (int)split, &value, true);
        // false continues from the finished value the first call left, which gives the CRC of the
        // whole.
        tHashCodeCrc32(data.data() + split, (int)(data.size() - split), &value, false);
        EXPECT_EQ(whole, value) << "split at " << split;
    }
}

TEST(Crc32, BadBufferIsAnAssertionAndLeavesTheValue)
{
    unsigned value = 0xABCDEF01;
    AssertCapture capture;
    tHashCodeCrc32(nullptr, 4, &value, true);
    EXPECT_EQ(1, capture.count());
    EXPECT_EQ(0xABCDEF01u, value);
}

// ---- hashFile

TEST(HashFile, GivesTheDigestOfTheContent)
{
    struct Case {
        const char* what;
        size_t length;
    };
    const Case cases[] = {
        {"empty", 0},
        {"short", 100},
        {"one block", 4096},
        {"blocks and a tail", 3 * 4096 + 1234},
    };
    for (const Case& c : cases) {
        // Seeded by the length plus one, so each case has its own reproducible content.
        Bytes content = randomBytes(c.length, (unsigned)c.length + 1);
        TempFile file;
        ASSERT_TRUE(file.write(content)) << file.path();
        tHashCodeSha1 fromFile;
        EXPECT_TRUE(fromFile.hashFile(file.path())) << c.what;
        // The file's digest must equal the one the best engine computes in memory.
        EXPECT_EQ(sha1(tHashCodeSha1::ENGINE_BEST, content), hexDigest(fromFile)) << c.what;
    }
}

TEST(HashFile, MissingFileGivesFalse)
{
    TempFile file;
    // A name next to the file just created, which nothing has made.
    std::string path = std::string(file.path()) + ".missing";
    tHashCodeSha1 hash;
    EXPECT_FALSE(hash.hashFile(path.c_str()));
}

TEST(HashFile, NullPathIsAnAssertion)
{
    AssertCapture capture;
    tHashCodeSha1 hash;
    EXPECT_FALSE(hash.hashFile(nullptr));
    EXPECT_EQ(1, capture.count());
}

} // namespace
