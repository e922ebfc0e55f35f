// CSV text as RFC 4180 has it: fields separated by commas, records ended by
// CR LF, a field quoted when it holds a comma, a quote, a CR or a LF (a quote
// inside doubled). The texts go through as bytes: the caller chooses their
// encoding, and writes a byte-order mark before the first record if it wants
// one.
//
//     std::string out;
//     tcsvAppendRecord(out, {"item", "description"});
#pragma once

#include <string>
#include <vector>

// Appends `text` to `out` as one field, quoted when it must be.
void tcsvAppendField(std::string& out, const std::string& text);
// Appends the fields as one record, ended by CR LF.
void tcsvAppendRecord(std::string& out, const std::vector<std::string>& fields);
