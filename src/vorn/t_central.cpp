// The library's central state: the product's names, the module identity and
// the initialised flag, and VORN_Init / VORN_Term, which bring the library's
// parts up and down in their fixed order.
#include "t_central.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_inicache.h"
#include "tmsg.h"

namespace {

class tCentral {
public:
    // Constant-initialized, so that assertions in other static constructors
    // already see the identity "?".
    constexpr tCentral() : m_identity{"?", "?", "?", "?"}, m_names{"?", "?", "?"}, m_initialized(false) {}

    // At process exit: the library must have been taken down, and so must
    // the counters (which make their own check).
    ~tCentral()
    {
        VORN_ASSERT_MSG(!m_initialized, "VORN not correctly terminated!\nCall VORN_Term()");
        TCOUNT::_exitCheck();
    }

    tModuleIdentity m_identity;
    tProductNames m_names;
    bool m_initialized;
};

tCentral g_central;

}  // namespace

const tModuleIdentity& VORN_identity()
{
    return g_central.m_identity;
}

void VORN_setProductNames(const char* maker, const char* product, const char* caption)
{
    VORN_ASSERT(maker != nullptr && product != nullptr);
    tProductNames& names = g_central.m_names;
    names.maker = maker ? maker : "?";
    names.product = product ? product : "?";
    names.caption = caption ? caption : names.product;
}

const tProductNames& VORN_productNames()
{
    return g_central.m_names;
}

bool VORN_isInitialized()
{
    return g_central.m_initialized;
}

void VORN_Init(const char* maintainer, const char* appName, const char* exeName, const char* version)
{
    if (g_central.m_initialized) {
        VORN_ASSERT_MSG(false, "VORN already initialized!");
        return;
    }
    VORN_ASSERT(version != nullptr);
    tModuleIdentity& id = g_central.m_identity;
    id.maintainer = maintainer ? maintainer : "?";
    id.appName = appName ? appName : "?";
    id.exeName = exeName ? exeName : "?";
    id.version = version ? version : "?";

    tAssert::_start(1, id);
    tIniCache::start(1);
    TCOUNT::start(1, id);
    tAssert::_start(2, id);
    tAssert::trace(TL_CALLS, "+VORN_Init(%s,%s,%s,%s)", id.maintainer, id.appName, id.exeName, id.version);
    tIniCache::start(2);
    TCOUNT::start(2, id);
    tAssert::trace(TL_CALLS, " VORN_Init: counting at level %d", TCOUNT::activeLevel());
    tIniCache::start(3);

    char locale[101];
    TMSG_getMbcsLocale(locale, sizeof locale);
    if (!TMSG_setMbcsLocale(locale))
        tAssert::trace(TL_ERR, " VORN_Init: unknown character-type locale \"%s\"", locale);
    tAssert::trace(TL_CALLS, " VORN_Init: character-type locale %s", locale);
    TMSG_init();
    g_central.m_initialized = true;
    tAssert::trace(TL_CALLS, "-VORN_Init");
}

void VORN_Term()
{
    if (!g_central.m_initialized)
        return;
    tAssert::trace(TL_CALLS, "+VORN_Term()");
    TMSG_term();
    tIniCache::end();
    TCOUNT::end();
    g_central.m_initialized = false;
    tAssert::trace(TL_CALLS, "-VORN_Term");
}
