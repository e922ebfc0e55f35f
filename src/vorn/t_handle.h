// Owners of system handles: each releases its handle in one place, when it is
// destroyed, reset or closed, so that no function pairs an open with a close
// by hand. They move and never copy.
//
//     tFileHandle file(CreateFileA(...));
//     if (!file)
//         return false;
//     ok = write(file.get()) && ok;
//     ok = file.close() && ok; // a failed close may be a failed write
//
// A call that gives its handle through an out-parameter writes into put():
//
//     tRegKey key;
//     if (RegOpenKeyExA(root, path, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
//         return false;
#pragma once

#include <windows.h>

// What each kind of handle calls empty and how it is released. close()
// returns true when the system released the handle.
struct tKernelTraits { // processes, threads, tokens, mutexes, events: empty is null
    typedef HANDLE type;
    static HANDLE empty() { return nullptr; }
    static bool close(HANDLE handle) { return CloseHandle(handle) != 0; }
};
struct tFileTraits { // CreateFile, CreateToolhelp32Snapshot: empty is INVALID_HANDLE_VALUE
    typedef HANDLE type;
    static HANDLE empty() { return INVALID_HANDLE_VALUE; }
    static bool close(HANDLE handle) { return CloseHandle(handle) != 0; }
};
struct tFindTraits { // FindFirstFile
    typedef HANDLE type;
    static HANDLE empty() { return INVALID_HANDLE_VALUE; }
    static bool close(HANDLE handle) { return FindClose(handle) != 0; }
};
struct tRegKeyTraits { // RegOpenKeyEx, RegCreateKeyEx; never a predefined root such as HKEY_CURRENT_USER
    typedef HKEY type;
    static HKEY empty() { return nullptr; }
    static bool close(HKEY key) { return RegCloseKey(key) == ERROR_SUCCESS; }
};

struct tServiceTraits { // OpenSCManager, OpenService
    typedef SC_HANDLE type;
    static SC_HANDLE empty() { return nullptr; }
    static bool close(SC_HANDLE handle) { return CloseServiceHandle(handle) != 0; }
};

template <class Traits> class tOwnedHandle {
public:
    typedef typename Traits::type handle_type;

    // Empty.
    tOwnedHandle() : m_handle(Traits::empty()) {}
    // Takes ownership of `handle` (which may be empty).
    explicit tOwnedHandle(handle_type handle) : m_handle(handle) {}
    // Releases the handle held, if any.
    ~tOwnedHandle() { close(); }

    // Takes the other's handle; the other is left empty.
    tOwnedHandle(tOwnedHandle&& other) noexcept : m_handle(other.release()) {}
    // Releases the handle held, then takes the other's; the other is left empty.
    tOwnedHandle& operator=(tOwnedHandle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    tOwnedHandle(const tOwnedHandle&) = delete;
    tOwnedHandle& operator=(const tOwnedHandle&) = delete;

    // The handle, still owned here (empty value when none).
    handle_type get() const { return m_handle; }
    // True when a handle is held.
    bool valid() const { return m_handle != Traits::empty(); }
    explicit operator bool() const { return valid(); }

    // Releases the handle held, if any, and takes `handle` instead.
    void reset(handle_type handle = Traits::empty())
    {
        if (handle == m_handle)
            return; // never closes the handle it is given
        close();
        m_handle = handle;
    }
    // Gives the handle up without releasing it: the caller owns it now; this is left empty.
    handle_type release()
    {
        handle_type handle = m_handle;
        m_handle = Traits::empty();
        return handle;
    }
    // Releases the handle held, if any, and returns where an out-parameter
    // call is to store the new one; it is owned here afterwards.
    handle_type* put()
    {
        reset();
        return &m_handle;
    }
    // Releases the handle now; left empty. The system's answer: false when
    // the release failed, or when there was nothing to release. The one
    // place where the handle is released.
    bool close()
    {
        if (!valid())
            return false;
        return Traits::close(release());
    }

private:
    handle_type m_handle;
};

typedef tOwnedHandle<tKernelTraits> tHandle;   // CloseHandle; empty = null
typedef tOwnedHandle<tFileTraits> tFileHandle; // CloseHandle; empty = INVALID_HANDLE_VALUE
typedef tOwnedHandle<tFindTraits> tFindHandle; // FindClose; empty = INVALID_HANDLE_VALUE
typedef tOwnedHandle<tRegKeyTraits> tRegKey;   // RegCloseKey; empty = null
typedef tOwnedHandle<tServiceTraits> tServiceHandle; // CloseServiceHandle; empty = null
