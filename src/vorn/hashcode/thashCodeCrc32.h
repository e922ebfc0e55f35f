// CRC-32 of the VORN library: the checksum of zlib and IEEE 802.3
// (reflected, polynomial 0xEDB88320, value inverted before and after).
#pragma once

// Adds `length` bytes at `buffer` to the CRC in `*value`. With `start` the
// CRC starts from scratch and the incoming `*value` is ignored; without it
// `*value` must be a finished CRC, which is continued, so that the CRC of A
// followed by B equals continuing the CRC of A with B. The CRC of no bytes
// is 0.
void tHashCodeCrc32(const void* buffer, int length, unsigned* value, bool start);
