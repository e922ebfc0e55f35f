/*
 * readCsv walks the text once: it builds each field in a buffer, moves the field into the record
 * at a comma, and moves the record into the list at CR LF. readJson hands the text to a
 * recursive-descent JsonReader. The reader keeps one offset and the first error it meets. _value
 * looks at one character to pick a reader, and objects and arrays call _value again one level
 * deeper. JsonValue's lookups search its members in order.
 */
#include "record_readers.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

bool readCsv(const std::string& text, std::vector<std::vector<std::string>>& records, std::string& error)
{
    records.clear();
    // Skips a UTF-8 byte-order mark. A text shorter than three bytes simply compares unequal, so a
    // short or empty text starts at 0.
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::vector<std::string> record;
    std::string field;
    while (i < text.size()) {
        // A quote opens a quoted field only at the start of a field; a quote after other
        // characters falls to the bare-quote error below. For example, a,"b""c" then CR LF reads
        // as one record of a and b"c.
        if (text[i] == '"' && field.empty()) {
            // A quoted field: up to the quote not doubled.
            for (++i;; ++i) {
                if (i >= text.size()) {
                    error = "a quoted field is not closed";
                    return false;
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
            // Only a comma, a CR or the end of the text may follow the closing quote, and the main
            // loop then handles that comma or CR. A line break inside the quotes stays in the
            // field.
            if (i < text.size() && text[i] != ',' && text[i] != '\r') {
                error = "text after a closing quote at offset " + std::to_string(i);
                return false;
            }
            continue;
        }
        char c = text[i];
        if (c == ',') {
            record.push_back(field);
            field.clear();
            ++i;
        } else if (c == '\r') {
            // A record ends only at CR LF, so a lone CR or LF outside quotes is refused; i then
            // skips both bytes.
            if (i + 1 >= text.size() || text[i + 1] != '\n') {
                error = "a CR without LF at offset " + std::to_string(i);
                return false;
            }
            record.push_back(field);
            field.clear();
            records.push_back(record);
            record.clear();
            i += 2;
        } else if (c == '"' || c == '\n') {
            error = std::string("a bare ") + (c == '"' ? "quote" : "LF") + " at offset " + std::to_string(i);
            return false;
        } else {
            field += c;
            ++i;
        }
    }
    // An empty text gives no records and true. A field or record still open at the end means the
    // last line lacked CR LF.
    if (!field.empty() || !record.empty()) {
        error = "the last record is not ended by CR LF";
        return false;
    }
    return true;
}

namespace {

// operator[] returns this for a missing key. Its own lookups return it again, so lookups can be
// chained without a check.
const JsonValue NULL_VALUE;

class JsonReader {
public:
    JsonReader(const std::string& text) : m_text(text) {}

    bool read(JsonValue& value, std::string& error)
    {
        // Reads one value, then the blanks after it, and requires the offset to be at the end; the
        // comma operator runs _blanks before that test. error gets the first failure recorded, or
        // stays empty.
        bool ok = _value(value, 0) && (_blanks(), m_at == m_text.size() || _fail("text after the value"));
        error = m_error;
        return ok;
    }

private:
    bool _fail(const std::string& why)
    {
        // Keeps only the first reason: when _hex4 fails inside a surrogate pair, its reason stays
        // instead of the later "a bad low surrogate". Returning false lets a failure be returned
        // in one expression.
        if (m_error.empty())
            m_error = why + " at offset " + std::to_string(m_at);
        return false;
    }
    void _blanks()
    {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r'))
            ++m_at;
    }
    bool _literal(const char* word)
    {
        std::string w(word);
        // _value has checked that the offset is inside the text, so compare is valid; a shorter
        // remainder simply differs, so tru at the end fails.
        if (m_text.compare(m_at, w.size(), w) != 0)
            return _fail("an unknown word");
        m_at += w.size();
        return true;
    }
    bool _value(JsonValue& value, int depth)
    {
        // Depth counts the enclosing arrays and objects, with the top value at 0, so a value
        // inside 101 of them fails.
        if (depth > 100)
            return _fail("too deep");
        _blanks();
        if (m_at >= m_text.size())
            return _fail("a value is missing");
        char c = m_text[m_at];
        if (c == '{')
            return _object(value, depth);
        if (c == '[')
            return _array(value, depth);
        if (c == '"') {
            value.type = JsonValue::STRING;
            return _string(value.string);
        }
        if (c == 't' || c == 'f') {
            value.type = JsonValue::BOOLEAN;
            value.boolean = c == 't';
            return _literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            value.type = JsonValue::NUL;
            return _literal("null");
        }
        return _number(value);
    }
    bool _number(JsonValue& value)
    {
        size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-')
            ++m_at;
        if (m_at >= m_text.size() || !isdigit((unsigned char)m_text[m_at]))
            return _fail("not a value");
        // A 0 followed by a digit is refused, as in 012; 0.5 and -0 pass.
        if (m_text[m_at] == '0' && m_at + 1 < m_text.size() && isdigit((unsigned char)m_text[m_at + 1]))
            return _fail("a number with a leading zero");
        // Takes the run of number characters and lets strtod convert it; for example, -1.5e3 gives
        // -1500.
        while (m_at < m_text.size() && strchr("0123456789.eE+-", m_text[m_at]) != nullptr)
            ++m_at;
        value.type = JsonValue::NUMBER;
        value.number = strtod(m_text.substr(start, m_at - start).c_str(), nullptr);
        return true;
    }
    bool _hex4(unsigned& code)
    {
        // Needs four characters left. The loop moves the offset past them four bits per digit, so
        // 00e9 gives 0xE9.
        if (m_at + 4 > m_text.size())
            return _fail("a short \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = m_text[m_at++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= (unsigned)(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= (unsigned)(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= (unsigned)(c - 'A' + 10);
            else
                return _fail("a bad \\u escape");
        }
        return true;
    }
    static void _utf8(unsigned code, std::string& out)
    {
        // Writes the code point in one to four UTF-8 bytes; for example, 0xE9 gives C3 A9 and
        // 0x1F600 gives F0 9F 98 80.
        if (code < 0x80) {
            out += (char)code;
        } else if (code < 0x800) {
            out += (char)(0xC0 | (code >> 6));
            out += (char)(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += (char)(0xE0 | (code >> 12));
            out += (char)(0x80 | ((code >> 6) & 0x3F));
            out += (char)(0x80 | (code & 0x3F));
        } else {
            out += (char)(0xF0 | (code >> 18));
            out += (char)(0x80 | ((code >> 12) & 0x3F));
            out += (char)(0x80 | ((code >> 6) & 0x3F));
            out += (char)(0x80 | (code & 0x3F));
        }
    }
    bool _string(std::string& out)
    {
        ++m_at; // the quote
        out.clear();
        for (;;) {
            if (m_at >= m_text.size())
                return _fail("a string is not closed");
            // Bytes from 0x20 up, other than the quote and backslash, are copied unchanged,
            // including the bytes of multi-byte UTF-8.
            unsigned char c = (unsigned char)m_text[m_at++];
            if (c == '"')
                return true;
            if (c < 0x20)
                return _fail("a control character in a string");
            if (c != '\\') {
                out += (char)c;
                continue;
            }
            if (m_at >= m_text.size())
                return _fail("an escape at the end");
            char e = m_text[m_at++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = 0;
                if (!_hex4(code))
                    return false;
                if (code >= 0xD800 && code < 0xDC00) {
                    unsigned low = 0;
                    if (m_text.compare(m_at, 2, "\\u") != 0)
                        return _fail("a lone high surrogate");
                    m_at += 2;
                    if (!_hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return _fail("a bad low surrogate");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                _utf8(code, out);
                break;
            }
            default:
                return _fail("an unknown escape");
            }
        }
    }
    bool _array(JsonValue& value, int depth)
    {
        value.type = JsonValue::ARRAY;
        ++m_at;
        _blanks();
        // An empty array is only [ ] with blanks inside. A comma right before ] fails in _value as
        // not a value.
        if (m_at < m_text.size() && m_text[m_at] == ']') {
            ++m_at;
            return true;
        }
        for (;;) {
            JsonValue item;
            if (!_value(item, depth + 1))
                return false;
            value.items.push_back(item);
            _blanks();
            if (m_at >= m_text.size())
                return _fail("an array is not closed");
            char c = m_text[m_at++];
            if (c == ']')
                return true;
            if (c != ',')
                return _fail("a comma or ] expected");
        }
    }
    bool _object(JsonValue& value, int depth)
    {
        value.type = JsonValue::OBJECT;
        ++m_at;
        _blanks();
        if (m_at < m_text.size() && m_text[m_at] == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            _blanks();
            // Each member starts with a string key, so a comma right before } fails here as a key
            // expected.
            if (m_at >= m_text.size() || m_text[m_at] != '"')
                return _fail("a key expected");
            std::string key;
            if (!_string(key))
                return false;
            // A key given twice is refused, so operator[] and has always see one member per key.
            if (value.has(key))
                return _fail("the key \"" + key + "\" twice");
            _blanks();
            if (m_at >= m_text.size() || m_text[m_at++] != ':')
                return _fail("a colon expected");
            JsonValue member;
            if (!_value(member, depth + 1))
                return false;
            value.members.push_back(std::make_pair(key, member));
            _blanks();
            if (m_at >= m_text.size())
                return _fail("an object is not closed");
            char c = m_text[m_at++];
            if (c == '}')
                return true;
            if (c != ',')
                return _fail("a comma or } expected");
        }
    }

    const std::string& m_text;
    size_t m_at = 0;
    std::string m_error;
};

} // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const
{
    // A linear search in written order; for example, looking up b in {"a":1} gives the shared null
    // value.
    for (const auto& member : members)
        if (member.first == key)
            return member.second;
    return NULL_VALUE;
}

bool JsonValue::has(const std::string& key) const
{
    for (const auto& member : members)
        if (member.first == key)
            return true;
    return false;
}

std::vector<std::string> JsonValue::keys() const
{
    std::vector<std::string> names;
    for (const auto& member : members)
        names.push_back(member.first);
    return names;
}

bool readJson(const std::string& text, JsonValue& value, std::string& error)
{
    value = JsonValue();
    error.clear();
    return JsonReader(text).read(value, error);
}
