/*
 * Writes CSV text into a string: a field is copied as is unless it holds a comma, quote, CR or LF;
 * then it is quoted, with inner quotes doubled.
 */
#include "t_csv.h"

void tcsvAppendField(std::string& out, const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        // Each quote is written twice, so `say "hi"` becomes `"say ""hi"""`.
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void tcsvAppendRecord(std::string& out, const std::vector<std::string>& fields)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        // Commas go only between fields, so an empty list still gives a lone CR LF record.
        if (i > 0)
            out += ',';
        tcsvAppendField(out, fields[i]);
    }
    out += "\r\n";
}
