// JSON text, written in one pass: objects, arrays, strings, numbers and
// booleans, two spaces of indentation per level. Strings are taken as UTF-8
// and written as they are but for what JSON must escape (the quote, the
// backslash and the control characters); the writer checks neither the
// encoding nor that keys stand only in objects.
//
//     tJsonWriter json;
//     json.beginObject();
//     json.key("version");  json.number(1);
//     json.key("items");    json.beginArray(); json.string("a"); json.endArray();
//     json.endObject();
//     const std::string& text = json.text();
#pragma once

#include <string>
#include <vector>

// Appends `text` as a JSON string, quotes included.
void tjsonAppendString(std::string& out, const std::string& text);

class tJsonWriter {
public:
    void beginObject() { _open('{'); }
    void endObject() { _close('}'); }
    void beginArray() { _open('['); }
    void endArray() { _close(']'); }
    // The name of the next value of an object.
    void key(const std::string& name);
    void string(const std::string& text);
    void number(long long value);
    void boolean(bool value);

    // The text so far; ends with a line feed once the outermost value is closed.
    const std::string& text() const { return m_text; }

private:
    void _beforeValue();
    void _open(char bracket);
    void _close(char bracket);
    void _newLine();

    std::string m_text;
    std::vector<int> m_counts; // values written in each open object or array
    bool m_afterKey = false;
};
