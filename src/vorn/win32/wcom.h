// Owners for COM: an interface pointer (one reference), a BSTR, and the
// initialisation of COM on a thread. Each releases what it holds in one place,
// when it is destroyed or reset, so that no function pairs a call with its
// Release, SysFreeString or CoUninitialize by hand.
//
//     tComInit com;
//     if (!com.ok())
//         return;
//     tComPtr<IShellLinkA> link;
//     if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
//                                    link.putVoid())))
//         use(link.get());
//
// Pointers and strings are released before `com` ends when they are declared
// after it.
#pragma once

#include "t_handle.h"

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

// What an interface pointer and a BSTR call empty and how they are
// released, for the library's one owner of handles (t_handle.h).
template <class T> struct tComTraits {
    typedef T* type;
    static T* empty() { return nullptr; }
    static bool close(T* pointer)
    {
        pointer->Release();
        return true;
    }
};
struct tBstrTraits {
    typedef BSTR type;
    static BSTR empty() { return nullptr; }
    static bool close(BSTR text)
    {
        SysFreeString(text);
        return true;
    }
};

// An interface pointer holding one reference, released with it: a
// constructor or reset() takes over the caller's reference (no AddRef), put()
// receives one from a call. Moves, never copies.
template <class T> class tComPtr : public tOwnedHandle<tComTraits<T>> {
public:
    using tOwnedHandle<tComTraits<T>>::tOwnedHandle;

    T* operator->() const { return this->get(); }
    // put() for the calls that take a void** (CoCreateInstance, QueryInterface).
    void** putVoid() { return (void**)this->put(); }
};

// A BSTR (null, or from SysAllocString or a COM call), freed with
// SysFreeString. Moves, never copies.
typedef tOwnedHandle<tBstrTraits> tBstr;

// COM initialised (single-threaded apartment) on the calling thread for the
// life of this object. It neither copies nor moves: the initialisation
// belongs to the thread that made it, and must end there.
class tComInit {
public:
    // Calls CoInitialize(nullptr).
    tComInit() : m_result(CoInitialize(nullptr)), m_initialized(SUCCEEDED(m_result)) {}
    // Uninitialises COM when the initialisation succeeded and end() was not called.
    ~tComInit() { end(); }
    tComInit(const tComInit&) = delete;
    tComInit& operator=(const tComInit&) = delete;

    // The initialisation succeeded (S_OK, or S_FALSE when the thread had COM already).
    bool ok() const { return SUCCEEDED(m_result); }
    // What CoInitialize answered.
    HRESULT result() const { return m_result; }
    // Uninitialises COM now when the initialisation succeeded; later calls do nothing.
    void end()
    {
        if (m_initialized)
            CoUninitialize();
        m_initialized = false;
    }

private:
    HRESULT m_result;
    bool m_initialized; // CoUninitialize is still owed
};
