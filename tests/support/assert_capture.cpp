/*
 * Live captures nest as a stack linked through m_previous, with g_current on top. Only the
 * outermost one installs onFail and onTrace as the tAssert hooks, and only its end restores the
 * earlier hooks. Both hooks record into the innermost live capture.
 */
#include "assert_capture.h"

#include "t_assert.h"

namespace {
AssertCapture* g_current = nullptr;
tAssertHook g_previousHook = nullptr;
tTraceHook g_previousTraceHook = nullptr;
}  // namespace

AssertCapture::AssertCapture() : m_previous(g_current)
{
    if (g_current == nullptr) {
        g_previousHook = tAssert::setHook(&AssertCapture::onFail);
        g_previousTraceHook = tAssert::setTraceHook(&AssertCapture::onTrace);
    }
    g_current = this;
}

AssertCapture::~AssertCapture()
{
    // This holds only while captures end in the reverse order of their creation.
    g_current = m_previous;
    if (g_current == nullptr) {
        tAssert::setHook(g_previousHook);
        tAssert::setTraceHook(g_previousTraceHook);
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
