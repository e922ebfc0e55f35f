#include "assert_capture.h"

#include "t_assert.h"

namespace {
AssertCapture* g_current = nullptr;
}

AssertCapture::AssertCapture() : m_previous(g_current)
{
    g_current = this;
    tAssert::setHook(&AssertCapture::onFail);
    tAssert::setTraceHook(&AssertCapture::onTrace);
}

AssertCapture::~AssertCapture()
{
    g_current = m_previous;
    if (!g_current) {
        tAssert::setHook(nullptr);
        tAssert::setTraceHook(nullptr);
    }
}

bool AssertCapture::onFail(const char*, unsigned, const char* text)
{
    if (g_current)
        g_current->m_texts.push_back(text ? text : "");
    return true;
}

void AssertCapture::onTrace(unsigned flags, const char* message)
{
    if (g_current)
        g_current->m_traces.push_back(std::make_pair(flags, std::string(message)));
}
