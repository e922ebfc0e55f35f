// SHA-1 block function with the message schedule in XMM registers; this
// file is compiled for SSSE3 (see src/vorn/CMakeLists.txt).
#include "hashcode/sha1_blocks.h"

#if SHA1_HAVE_X86_BLOCKS
#include "hashcode/sha1_vector.h"

void sha1CompressSsse3(uint32_t state[5], const unsigned char* blocks, size_t count)
{
    sha1v::compress128(state, blocks, count);
}
#endif
