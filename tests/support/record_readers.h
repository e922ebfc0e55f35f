// Test support: readers of CSV and JSON written here, apart from the
// program's writers, to read back what the program exported as any other
// program would: CSV as RFC 4180 has it (quoted fields with doubled quotes,
// line breaks inside quotes, records ended by CR LF), JSON as RFC 8259 has it
// (\u escapes with surrogate pairs decoded to UTF-8). Both refuse what the
// standard refuses, with a reason.
#pragma once

#include <map>
#include <string>
#include <vector>

// Reads CSV text (after a UTF-8 byte-order mark, which it skips) into
// records of fields. False, with `error`, on a malformed text.
bool readCsv(const std::string& text, std::vector<std::vector<std::string>>& records, std::string& error);

// A JSON value.
struct JsonValue {
    enum Type { NUL, BOOLEAN, NUMBER, STRING, ARRAY, OBJECT } type = NUL;
    bool boolean = false;
    double number = 0;
    std::string string; // UTF-8
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members; // in the order written

    // The member named `key`; a null value when there is none.
    const JsonValue& operator[](const std::string& key) const;
    bool has(const std::string& key) const;
    // The names of the members, in order.
    std::vector<std::string> keys() const;
};

// Reads one JSON value that is the whole text (blanks around it allowed).
// False, with `error`, on a malformed text.
bool readJson(const std::string& text, JsonValue& value, std::string& error);
