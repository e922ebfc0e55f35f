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

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

// An interface pointer holding one reference, released with it. Moves, never copies.
template <class T> class tComPtr {
public:
    // Empty.
    tComPtr() : m_pointer(nullptr) {}
    // Takes over the one reference the caller holds on `pointer` (which may be null); no AddRef.
    explicit tComPtr(T* pointer) : m_pointer(pointer) {}
    // Releases the reference held, if any.
    ~tComPtr() { reset(); }

    // Takes the other's reference; the other is left empty.
    tComPtr(tComPtr&& other) noexcept : m_pointer(other.release()) {}
    // Releases the reference held, then takes the other's; the other is left empty.
    tComPtr& operator=(tComPtr&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    tComPtr(const tComPtr&) = delete;
    tComPtr& operator=(const tComPtr&) = delete;

    // The pointer, still owned here (null when none).
    T* get() const { return m_pointer; }
    T* operator->() const { return m_pointer; }
    // True when a pointer is held.
    bool valid() const { return m_pointer != nullptr; }
    explicit operator bool() const { return valid(); }

    // Releases the reference held, if any, and takes over `pointer`'s (no AddRef).
    // The one place where the reference is released.
    void reset(T* pointer = nullptr)
    {
        if (pointer == m_pointer)
            return; // never releases the reference it is given
        T* old = m_pointer;
        m_pointer = pointer;
        if (old != nullptr)
            old->Release();
    }
    // Gives the reference up without releasing it: the caller owns it now; this is left empty.
    T* release()
    {
        T* pointer = m_pointer;
        m_pointer = nullptr;
        return pointer;
    }
    // Releases the reference held, if any, and returns where a call is to
    // store a new pointer (with its reference, owned here afterwards).
    T** put()
    {
        reset();
        return &m_pointer;
    }
    // put() for the calls that take a void** (CoCreateInstance, QueryInterface).
    void** putVoid() { return (void**)put(); }

private:
    T* m_pointer;
};

// A BSTR, freed with SysFreeString. Moves, never copies.
class tBstr {
public:
    // Empty.
    tBstr() : m_text(nullptr) {}
    // Takes ownership of `text` (null, or from SysAllocString or a COM call).
    explicit tBstr(BSTR text) : m_text(text) {}
    // Frees the text held, if any.
    ~tBstr() { reset(); }

    // Takes the other's text; the other is left empty.
    tBstr(tBstr&& other) noexcept : m_text(other.release()) {}
    // Frees the text held, then takes the other's; the other is left empty.
    tBstr& operator=(tBstr&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    tBstr(const tBstr&) = delete;
    tBstr& operator=(const tBstr&) = delete;

    // The text, still owned here (null when none).
    BSTR get() const { return m_text; }
    // True when a text is held.
    bool valid() const { return m_text != nullptr; }
    explicit operator bool() const { return valid(); }

    // Frees the text held, if any, and takes ownership of `text`. The one
    // place where the text is freed.
    void reset(BSTR text = nullptr)
    {
        if (text == m_text)
            return; // never frees the text it is given
        BSTR old = m_text;
        m_text = text;
        if (old != nullptr)
            SysFreeString(old);
    }
    // Gives the text up without freeing it: the caller owns it now; this is left empty.
    BSTR release()
    {
        BSTR text = m_text;
        m_text = nullptr;
        return text;
    }
    // Frees the text held, if any, and returns where a call is to store a new
    // one (owned here afterwards).
    BSTR* put()
    {
        reset();
        return &m_text;
    }

private:
    BSTR m_text;
};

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
