// Benchmark of the hash codes: how fast a deep scan can read and hash files.
//
//   bench_hash [file | --memory]
//
// Without a file it writes 256 MB of pseudo-random bytes to the temporary
// folder and deletes them at the end. Each measurement reads the file in
// 4096-byte blocks through tHashCode::hashFile, the way the file scanner does;
// reading without hashing gives the floor. The same work on a buffer in memory
// shows the speed of the block functions alone. Each figure is the best of a
// few runs, so that a busy moment of the machine does not count.
#include "hashcode/sha1.h"
#include "hashcode/thashCode.h"
#include "hashcode/thashCodeCrc32.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

namespace {

const int FILE_MEGABYTES = 256;
const int FILE_RUNS = 3;
// Short runs, many of them: on a shared machine the best one is the one that
// had the processor to itself.
const int MEMORY_MEGABYTES = 16;
const int MEMORY_RUNS = 10;

// ---- The three kinds of work, all behind tHashCode so that hashFile drives them.

// Takes the bytes and does nothing: the cost of reading alone.
class NullHash : public tHashCode {
public:
    void update(const void*, int) override {}
    void getHexDigest(char* out, int size) override
    {
        if (size > 0)
            out[0] = 0;
    }
};

class Crc32Hash : public tHashCode {
public:
    Crc32Hash() : m_value(0), m_started(false) {}
    void update(const void* buffer, int length) override
    {
        tHashCodeCrc32(buffer, length, &m_value, !m_started);
        m_started = true;
    }
    void getHexDigest(char* out, int size) override { snprintf(out, (size_t)size, "%08x", m_value); }

private:
    unsigned m_value;
    bool m_started;
};

struct Candidate {
    const char* name;
    tHashCode* (*make)();
    bool (*available)();
    bool readsOnly;
};

bool always()
{
    return true;
}

bool shaExtensions()
{
    return tHashCodeSha1::hasShaExtensions();
}

const Candidate CANDIDATES[] = {
    {"read only", []() -> tHashCode* { return new NullHash; }, always, true},
    {"sha1 portable", []() -> tHashCode* { return new tHashCodeSha1(tHashCodeSha1::ENGINE_PORTABLE); },
     always, false},
#ifdef TSHA1_ENGINE_NAMES
    {"sha1 ssse3", []() -> tHashCode* { return new tHashCodeSha1(tHashCodeSha1::ENGINE_SSSE3); },
     [] { return tHashCodeSha1::isAvailable(tHashCodeSha1::ENGINE_SSSE3); }, false},
    {"sha1 avx2", []() -> tHashCode* { return new tHashCodeSha1(tHashCodeSha1::ENGINE_AVX2); },
     [] { return tHashCodeSha1::isAvailable(tHashCodeSha1::ENGINE_AVX2); }, false},
    {"sha1 sha-ni", []() -> tHashCode* { return new tHashCodeSha1(tHashCodeSha1::ENGINE_SHA_EXTENSIONS); },
     shaExtensions, false},
#else
    {"sha1 sha-ni", []() -> tHashCode* { return new tHashCodeSha1(tHashCodeSha1::ENGINE_BEST); },
     shaExtensions, false},
#endif
    {"crc32", []() -> tHashCode* { return new Crc32Hash; }, always, false},
};

// The block function a deep scan uses here. Builds whose tHashCodeSha1
// names its engines say which; older ones have two.
const char* sha1EngineName()
{
#ifdef TSHA1_ENGINE_NAMES
    return tHashCodeSha1().engineName();
#else
    return tHashCodeSha1::hasShaExtensions() ? "SHA extensions" : "portable";
#endif
}

// ---- Timing.

double now()
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

// Fills with xorshift bytes: incompressible, and never the same block twice.
void fillRandom(unsigned char* buffer, size_t size, uint32_t& seed)
{
    for (size_t i = 0; i < size; i += 4) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        memcpy(buffer + i, &seed, size - i < 4 ? size - i : 4);
    }
}

bool writeTestFile(const char* path, int megabytes)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const DWORD chunk = 1 << 20;
    unsigned char* buffer = (unsigned char*)malloc(chunk);
    uint32_t seed = 0x2545F491;
    bool ok = buffer != nullptr;
    for (int i = 0; ok && i < megabytes; ++i) {
        fillRandom(buffer, chunk, seed);
        DWORD written = 0;
        ok = WriteFile(file, buffer, chunk, &written, nullptr) && written == chunk;
    }
    free(buffer);
    CloseHandle(file);
    return ok;
}

double fileMegabytes(const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return 0;
    return ((double)data.nFileSizeHigh * 4294967296.0 + data.nFileSizeLow) / (1024.0 * 1024.0);
}

void printFigure(const char* what, const char* name, double megabytes, double seconds, const char* digest)
{
    printf("%-6s  %-18s %8.0f MB/s  %7.3f s  %s\n", what, name, megabytes / seconds, seconds, digest);
}

// The best time of FILE_RUNS hashFile passes over the file.
void measureFile(const Candidate& candidate, const char* path, double megabytes)
{
    double best = 0;
    char digest[tHashCode::HEX_DIGEST_SIZE] = "";
    for (int run = 0; run < FILE_RUNS; ++run) {
        tHashCode* hash = candidate.make();
        double start = now();
        bool ok = hash->hashFile(path);
        double seconds = now() - start;
        hash->getHexDigest(digest, (int)sizeof digest);
        delete hash;
        if (!ok) {
            printf("file    %-18s cannot read %s\n", candidate.name, path);
            return;
        }
        if (run == 0 || seconds < best)
            best = seconds;
    }
    printFigure("file", candidate.name, megabytes, best, digest);
}

// The best time of MEMORY_RUNS passes over a buffer in memory, in 4096-byte updates.
double measureMemory(const Candidate& candidate, const unsigned char* buffer, size_t size)
{
    double best = 0;
    char digest[tHashCode::HEX_DIGEST_SIZE] = "";
    for (int run = 0; run < MEMORY_RUNS; ++run) {
        tHashCode* hash = candidate.make();
        double start = now();
        for (size_t offset = 0; offset < size; offset += 4096)
            hash->update(buffer + offset, (int)(size - offset < 4096 ? size - offset : 4096));
        double seconds = now() - start;
        hash->getHexDigest(digest, (int)sizeof digest);
        delete hash;
        if (run == 0 || seconds < best)
            best = seconds;
    }
    printFigure("memory", candidate.name, (double)size / (1024.0 * 1024.0), best, digest);
    return (double)size / (1024.0 * 1024.0) / best;
}

} // namespace

int main(int argc, char** argv)
{
    char path[MAX_PATH] = "";
    bool madeFile = false;
    // --memory: the block functions alone, without the file.
    const bool memoryOnly = argc > 1 && strcmp(argv[1], "--memory") == 0;
    if (memoryOnly) {
    } else if (argc > 1) {
        snprintf(path, sizeof path, "%s", argv[1]);
    } else {
        char folder[MAX_PATH];
        if (!GetTempPathA(sizeof folder, folder) || !GetTempFileNameA(folder, "hsh", 0, path)) {
            fprintf(stderr, "bench_hash: no temporary file\n");
            return 1;
        }
        printf("writing %d MB to %s\n", FILE_MEGABYTES, path);
        if (!writeTestFile(path, FILE_MEGABYTES)) {
            fprintf(stderr, "bench_hash: cannot write %s\n", path);
            DeleteFileA(path);
            return 1;
        }
        madeFile = true;
    }

    const bool shaNi = tHashCodeSha1::hasShaExtensions();
    printf("SHA extensions: %s\n", shaNi ? "yes" : "no");

    if (!memoryOnly) {
        const double megabytes = fileMegabytes(path);
        // A first read brings the file into the system's cache, so that every
        // measurement sees the same cached file.
        NullHash warm;
        warm.hashFile(path);
        for (const Candidate& c : CANDIDATES)
            if (c.available())
                measureFile(c, path, megabytes);
    }

    const size_t size = (size_t)MEMORY_MEGABYTES << 20;
    unsigned char* buffer = (unsigned char*)malloc(size);
    if (buffer) {
        uint32_t seed = 0x9E3779B9;
        fillRandom(buffer, size, seed);
        for (const Candidate& c : CANDIDATES)
            if (!c.readsOnly && c.available())
                measureMemory(c, buffer, size);
        // For scripts/bench.sh: what a deep scan gets, the block function
        // the program chooses on this machine.
        Candidate best = {"sha1 best", []() -> tHashCode* { return new tHashCodeSha1(); }, always, false};
        printf("@sha1|%s|%.1f\n", sha1EngineName(), measureMemory(best, buffer, size));
        free(buffer);
    }

    if (madeFile)
        DeleteFileA(path);
    return 0;
}
