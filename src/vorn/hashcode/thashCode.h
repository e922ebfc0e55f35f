// Hash codes of the VORN library: the common interface of the digests.
//
// A tHashCode takes bytes through `update` and gives its digest as lower-case
// hexadecimal text through `getHexDigest`. tHashCodeSha1 (sha1.h) is the one
// used for file contents; the CRC-32 of thashCodeCrc32.h is a plain function.
#pragma once

class tstr;

class tHashCode {
public:
    // Room that getHexDigest needs for any digest of the library: 40 hex
    // digits of a SHA-1 and the terminator.
    enum { HEX_DIGEST_SIZE = 41 };

    virtual ~tHashCode() {}

    // Adds `length` bytes at `buffer` to the digest. A null buffer is allowed
    // with length 0 only.
    virtual void update(const void* buffer, int length) = 0;

    // Writes the digest as terminated lower-case hexadecimal text into `out`
    // of `size` bytes (at least HEX_DIGEST_SIZE); "" when the size is too small.
    virtual void getHexDigest(char* out, int size) = 0;

    // The same into a string of the library.
    void getHexDigest(tstr& out);

    // Feeds the whole file at `path` to `update`, in 4096-byte blocks; the
    // bytes continue the current digest. Returns false when the file cannot be
    // opened or read; the digest then holds whatever was read before.
    bool hashFile(const char* path);
};
