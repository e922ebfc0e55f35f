// The identifiers of the Task Scheduler 2.0 that the task scanner uses,
// written here so that no import library is needed for them, and the COM
// handler action and the triggers that not every SDK's taskschd.h declares.
#pragma once

#include <windows.h>

#include <taskschd.h>

extern const CLSID CLSID_TaskService;      // {0F87369F-A4E5-4CFC-BD3E-73E6154572DD}
extern const IID IID_TaskService;          // ITaskService
extern const IID IID_TaskExecAction;       // IExecAction
extern const IID IID_TaskComHandlerAction; // IComHandlerAction
extern const IID IID_TaskLogonTrigger;     // ILogonTrigger
extern const IID IID_TaskBootTrigger;      // IBootTrigger
extern const IID IID_TaskEventTrigger;     // IEventTrigger
extern const IID IID_TaskDailyTrigger;     // IDailyTrigger

// IComHandlerAction: an action that starts the COM class ClassId in the
// scheduler's task host and hands it Data.
struct TaskComHandlerAction : public IAction {
    virtual HRESULT STDMETHODCALLTYPE get_ClassId(BSTR* classId) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ClassId(BSTR classId) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Data(BSTR* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Data(BSTR data) = 0;
};

// ILogonTrigger: fires at the logon of UserId (any user when empty), Delay
// after it.
struct TaskLogonTrigger : public ITrigger {
    virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR* user) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};

// IBootTrigger: fires when the system starts, Delay after it.
struct TaskBootTrigger : public ITrigger {
    virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
};

// IEventTrigger: fires on an event of the Event Log that Subscription (an
// XPath query) selects, Delay after it.
struct TaskEventTrigger : public ITrigger {
    virtual HRESULT STDMETHODCALLTYPE get_Subscription(BSTR* query) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Subscription(BSTR query) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ValueQueries(IUnknown** values) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ValueQueries(IUnknown* values) = 0;
};
