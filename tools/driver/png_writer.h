// A small PNG writer: 8-bit RGB pictures, stored without compression (zlib
// "stored" blocks), enough for screenshots a person looks at.
#pragma once

#include <string>
#include <vector>

// Writes `rgb` (height rows of width pixels, 3 bytes each, top row first) to
// `path`. False when the file cannot be written.
bool PNG_write(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb);
