// tThread: runs a member function of an object in a new thread.
//
//     class Box { void run(); tThread m_thread; };
//     m_thread.start(this, &Box::run);    // false when no thread could be made
//
// The thread calls object->function() and ends with 0. The object must stay
// alive until the function has returned; the tThread does not wait for the
// thread on its own (wait() does, for a bounded time). Destroying a tThread
// closes its handle; the thread runs on.
#pragma once

#include "t_handle.h"

#include <windows.h>

class tThread {
public:
    tThread();
    ~tThread(); // closes the thread's handle; the thread runs on

    // Starts `function` on `object` in a new thread. Starting a tThread that
    // has a thread already, or a failure to create one, is an assertion.
    template <class T> bool start(T* object, void (T::*function)())
    {
        return _start(new Start<T>(object, function));
    }
    // Waits up to `timeoutMs` for the thread to end; true when it has ended
    // (also when none was started).
    bool wait(DWORD timeoutMs);
    bool isStarted() const { return m_handle.valid(); }
    DWORD threadId() const { return m_threadId; }

private:
    tThread(const tThread&);
    tThread& operator=(const tThread&);

    // The start record handed to the new thread. It is freed before the
    // function runs: a function that ends the program's last counted work
    // (the about box deletes itself) must leave nothing behind.
    struct StartBase {
        virtual ~StartBase() {}
        virtual void freeAndRun() = 0;
        static void free(StartBase* start);
    };
    template <class T> struct Start : StartBase {
        Start(T* object, void (T::*function)()) : m_object(object), m_function(function) {}
        void freeAndRun() override
        {
            T* object = m_object;
            void (T::*function)() = m_function;
            free(this);
            (object->*function)();
        }
        T* m_object;
        void (T::*m_function)();
    };

    bool _start(StartBase* start);
    static DWORD WINAPI _threadFunc(void* parameter);

    tHandle m_handle;
    DWORD m_threadId;
};
