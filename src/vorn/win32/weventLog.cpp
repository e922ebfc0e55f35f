/*
 * Converts each UTF-8 text to UTF-16 and hands the wide strings to ReportEventW through the handle
 * that the constructor got from RegisterEventSourceA. The pointer list borrows from the `wide`
 * vector, so that vector must live until the call returns.
 */
#include "win32/weventLog.h"

namespace {

std::wstring utf8ToWide(const std::string& text)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 1)
        return std::wstring();
    std::wstring wide((size_t)size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], size);
    // The size counts the terminator: "ab" gives 3, and the string is cut back to 2.
    wide.resize((size_t)size - 1);
    return wide;
}

} // namespace

tEventSource::tEventSource(const char* name) : m_handle(RegisterEventSourceA(nullptr, name))
{
}

bool tEventSource::report(WORD type, DWORD id, const std::vector<std::string>& utf8Strings)
{
    if (!isOpen())
        return false;
    std::vector<std::wstring> wide;
    for (const std::string& text : utf8Strings)
        wide.push_back(utf8ToWide(text));
    std::vector<LPCWSTR> strings;
    for (const std::wstring& text : wide)
        strings.push_back(text.c_str());
    return ReportEventW(m_handle.get(), type, 0, id, nullptr, (WORD)strings.size(), 0,
                        strings.empty() ? nullptr : &strings[0], nullptr) != 0;
}
