// The identifiers of the Task Scheduler 2.0 that the task scanner uses,
// written here so that no import library is needed for them, and the COM
// handler action, which not every SDK's taskschd.h declares.
#pragma once

#include <windows.h>

#include <taskschd.h>

extern const CLSID CLSID_TaskService;      // {0F87369F-A4E5-4CFC-BD3E-73E6154572DD}
extern const IID IID_TaskService;          // ITaskService
extern const IID IID_TaskExecAction;       // IExecAction
extern const IID IID_TaskComHandlerAction; // IComHandlerAction

// IComHandlerAction: an action that starts the COM class ClassId in the
// scheduler's task host and hands it Data.
struct TaskComHandlerAction : public IAction {
    virtual HRESULT STDMETHODCALLTYPE get_ClassId(BSTR* classId) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ClassId(BSTR classId) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Data(BSTR* data) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Data(BSTR data) = 0;
};
