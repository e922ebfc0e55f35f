// The COM owners of wcom.h: an interface pointer's references balance, a
// BSTR is freed once, and COM is initialised for the life of a tComInit.
#include "win32/wcom.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shlobj.h>

#include <functional>

namespace {

// An object that counts the references taken and given back; it is never
// freed by its last Release, so that the test can read its counts afterwards.
class CountedUnknown : public IUnknown {
public:
    ULONG references = 1; // the creator's
    int addRefs = 0;
    int releases = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown))
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        ++addRefs;
        return ++references;
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ++releases;
        return --references;
    }
};

struct ComPtrCase {
    const char* name;
    std::function<void(CountedUnknown& a, CountedUnknown& b)> run; // the owners end within it
    int releasesA, releasesB;                                      // Release calls each object got
};

TEST(tComPtr, BalancesTheReferencesItIsGiven)
{
    const ComPtrCase cases[] = {
        {"an empty pointer releases nothing", [](CountedUnknown&, CountedUnknown&) { tComPtr<IUnknown> p; },
         0, 0},
        {"the destructor releases the one reference",
         [](CountedUnknown& a, CountedUnknown&) { tComPtr<IUnknown> p(&a); }, 1, 0},
        {"reset releases the old reference, the destructor the new",
         [](CountedUnknown& a, CountedUnknown& b) {
             tComPtr<IUnknown> p(&a);
             p.reset(&b);
             EXPECT_EQ(1, a.releases);
         },
         1, 1},
        {"reset with the pointer held keeps its reference",
         [](CountedUnknown& a, CountedUnknown&) {
             tComPtr<IUnknown> p(&a);
             p.reset(&a);
             EXPECT_EQ(0, a.releases);
         },
         1, 0},
        {"release gives the reference up",
         [](CountedUnknown& a, CountedUnknown&) {
             tComPtr<IUnknown> p(&a);
             EXPECT_EQ(&a, p.release());
             EXPECT_FALSE(p.valid());
         },
         0, 0},
        {"a move construction hands the reference over",
         [](CountedUnknown& a, CountedUnknown&) {
             tComPtr<IUnknown> source(&a);
             tComPtr<IUnknown> target(std::move(source));
             EXPECT_FALSE(source.valid());
             EXPECT_EQ(&a, target.get());
         },
         1, 0},
        {"a move assignment releases the target's reference first",
         [](CountedUnknown& a, CountedUnknown& b) {
             tComPtr<IUnknown> source(&a);
             tComPtr<IUnknown> target(&b);
             target = std::move(source);
             EXPECT_EQ(1, b.releases);
             EXPECT_EQ(0, a.releases);
             EXPECT_FALSE(source.valid());
         },
         1, 1},
        {"put releases the old reference and owns what a call stores",
         [](CountedUnknown& a, CountedUnknown& b) {
             tComPtr<IUnknown> p(&a);
             EXPECT_EQ(S_OK, b.QueryInterface(IID_IUnknown, p.putVoid()));
             EXPECT_EQ(1, a.releases);
             EXPECT_EQ(&b, p.get());
         },
         1, 1},
        {"a failed QueryInterface leaves it empty",
         [](CountedUnknown& a, CountedUnknown&) {
             tComPtr<IShellLinkA> p;
             EXPECT_EQ(E_NOINTERFACE, a.QueryInterface(IID_IShellLinkA, p.putVoid()));
             EXPECT_FALSE(p);
         },
         0, 0},
    };
    for (const ComPtrCase& c : cases) {
        SCOPED_TRACE(c.name);
        CountedUnknown a, b;
        c.run(a, b);
        EXPECT_EQ(c.releasesA, a.releases);
        EXPECT_EQ(c.releasesB, b.releases);
        // Every reference taken was given back: only the creator's is left.
        EXPECT_EQ(1u + a.addRefs - c.releasesA, a.references);
        EXPECT_EQ(1u + b.addRefs - c.releasesB, b.references);
    }
}

TEST(tComPtr, CallsThroughToTheInterface)
{
    CountedUnknown a;
    {
        tComPtr<IUnknown> p(&a);
        EXPECT_TRUE(p.valid());
        EXPECT_TRUE(p);
        EXPECT_EQ(2u, p->AddRef());
        EXPECT_EQ(1u, p->Release());
    }
    EXPECT_EQ(0u, a.references);
    EXPECT_EQ(2, a.releases);
}

TEST(tBstr, FreesItsTextOnce)
{
    // A freed BSTR cannot be observed safely; the cases check what the owner
    // holds and gives, and the allocator's own checks run under the tests.
    tBstr empty;
    EXPECT_FALSE(empty.valid());
    EXPECT_EQ(nullptr, empty.get());

    tBstr text(SysAllocString(L"owned"));
    ASSERT_TRUE(text.valid());
    EXPECT_EQ(5u, SysStringLen(text.get()));

    tBstr moved(std::move(text));
    EXPECT_FALSE(text.valid());
    EXPECT_EQ(0, wcscmp(L"owned", moved.get()));

    tBstr assigned(SysAllocString(L"other"));
    assigned = std::move(moved); // frees "other", takes "owned"
    EXPECT_FALSE(moved.valid());
    EXPECT_EQ(0, wcscmp(L"owned", assigned.get()));

    BSTR given = assigned.release(); // given up: freed here by hand
    EXPECT_FALSE(assigned.valid());
    EXPECT_EQ(0, wcscmp(L"owned", given));
    SysFreeString(given);

    tBstr out(SysAllocString(L"old"));
    BSTR* slot = out.put(); // frees "old"
    EXPECT_EQ(nullptr, *slot);
    *slot = SysAllocString(L"new");
    EXPECT_EQ(0, wcscmp(L"new", out.get()));
    out.reset();
    EXPECT_FALSE(out.valid());
}

// The reference count of this thread's COM initialisations: CoInitialize
// answers S_OK for the first and S_FALSE for every later one.
bool comInitializedHere()
{
    HRESULT result = CoInitialize(nullptr);
    if (SUCCEEDED(result))
        CoUninitialize();
    return result == S_FALSE;
}

TEST(tComInit, InitialisesForItsLife)
{
    ASSERT_FALSE(comInitializedHere()) << "the test thread must start without COM";
    {
        tComInit com;
        EXPECT_TRUE(com.ok());
        EXPECT_EQ(S_OK, com.result());
        EXPECT_TRUE(comInitializedHere());
        {
            tComInit nested;
            EXPECT_TRUE(nested.ok());
            EXPECT_EQ(S_FALSE, nested.result());
        }
        EXPECT_TRUE(comInitializedHere()); // the nested one ended only its own count
    }
    EXPECT_FALSE(comInitializedHere());
}

TEST(tComInit, EndsOnceWhenEndedEarly)
{
    {
        tComInit com;
        ASSERT_TRUE(com.ok());
        com.end();
        EXPECT_FALSE(comInitializedHere());
        com.end(); // nothing more
    }              // nor here
    EXPECT_FALSE(comInitializedHere());
    // One balanced pair is left to make: a count gone below zero would make this S_FALSE.
    HRESULT result = CoInitialize(nullptr);
    EXPECT_EQ(S_OK, result);
    if (SUCCEEDED(result))
        CoUninitialize();
}

TEST(tComInit, ACreatedObjectIsReleasedBeforeCOMEnds)
{
    tComInit com;
    ASSERT_TRUE(com.ok());
    tComPtr<IShellLinkA> link;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                     link.putVoid()));
    EXPECT_TRUE(link.valid());
    EXPECT_EQ(S_OK, link->SetPath("C:\\windows\\notepad.exe"));
}

} // namespace
