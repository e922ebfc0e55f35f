// Test support: records the assertions that fail while an object lives.
#pragma once

#include <string>
#include <vector>

class AssertCapture {
public:
    AssertCapture();
    ~AssertCapture();

    int count() const { return (int)m_texts.size(); }
    // The text of the last failure ("" for an assertion without text).
    std::string last() const { return m_texts.empty() ? std::string() : m_texts.back(); }
    const std::vector<std::string>& texts() const { return m_texts; }
    // Trace lines written meanwhile, with their flags.
    const std::vector<std::pair<unsigned, std::string>>& traces() const { return m_traces; }
    void reset() { m_texts.clear(); m_traces.clear(); }

private:
    AssertCapture(const AssertCapture&);
    static bool onFail(const char* file, unsigned line, const char* text);
    static void onTrace(unsigned flags, const char* message);

    std::vector<std::string> m_texts;
    std::vector<std::pair<unsigned, std::string>> m_traces;
    AssertCapture* m_previous;
};
