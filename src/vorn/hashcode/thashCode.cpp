// The parts of tHashCode that every digest shares: the file reader and the
// string form of the hex digest.
#include "hashcode/thashCode.h"

#include "t_assert.h"
#include "t_handle.h"
#include "t_string.h"

#include <windows.h>

namespace {

// Files are read in blocks of this size.
const DWORD FILE_BLOCK = 4096;

} // namespace

void tHashCode::getHexDigest(tstr& out)
{
    char digest[HEX_DIGEST_SIZE];
    getHexDigest(digest, (int)sizeof digest);
    out.assign(digest);
}

bool tHashCode::hashFile(const char* path)
{
    VORN_ASSERT(tisText(path));
    if (!path)
        return false;

    tFileHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return false;

    // Whole blocks at a time, so that the digest can work straight from
    // this buffer without gathering bytes into its own.
    unsigned char block[FILE_BLOCK];
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), block, FILE_BLOCK, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        update(block, (int)got);
    }
    return ok;
}
