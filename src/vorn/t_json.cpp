/*
 * Builds indented JSON text in one string. Every value call first runs _beforeValue, which adds
 * the comma and line break that an array element or object key needs, except for a value right
 * after its key. m_counts holds one counter per open bracket: its size sets the indentation and
 * its last entry decides the comma.
 */
#include "t_json.h"

#include <stdio.h>

void tjsonAppendString(std::string& out, const std::string& text)
{
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if ((unsigned char)c < 0x20) {
                char escape[8];
                snprintf(escape, sizeof escape, "\\u%04x", (unsigned)(unsigned char)c);
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void tJsonWriter::_newLine()
{
    m_text += '\n';
    m_text.append(2 * m_counts.size(), ' ');
}

// A value in an array or the next key of an object starts its own line.
void tJsonWriter::_beforeValue()
{
    // A value that follows its key stays on the key's line and is not counted again.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_counts.empty())
        return;
    // The post-increment means the first value of a level sees 0, so only the second and later
    // values get a comma.
    if (m_counts.back()++ > 0)
        m_text += ',';
    _newLine();
}

void tJsonWriter::key(const std::string& name)
{
    _beforeValue();
    tjsonAppendString(m_text, name);
    m_text += ": ";
    m_afterKey = true;
}

void tJsonWriter::string(const std::string& text)
{
    _beforeValue();
    tjsonAppendString(m_text, text);
}

void tJsonWriter::number(long long value)
{
    _beforeValue();
    m_text += std::to_string(value);
}

void tJsonWriter::boolean(bool value)
{
    _beforeValue();
    m_text += value ? "true" : "false";
}

void tJsonWriter::_open(char bracket)
{
    _beforeValue();
    m_text += bracket;
    m_counts.push_back(0);
}

// An empty object or array closes on its own line: "{}" and "[]".
void tJsonWriter::_close(char bracket)
{
    bool empty = m_counts.back() == 0;
    m_counts.pop_back();
    if (!empty)
        _newLine();
    m_text += bracket;
    if (m_counts.empty())
        m_text += '\n';
}
