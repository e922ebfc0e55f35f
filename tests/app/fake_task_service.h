// A Task Scheduler 2.0 of the tests' own: ITaskService and the interfaces
// that the task scanner reads, over task definitions kept in memory. Tasks
// are registered from XML definitions (RegisterTask), of which it reads the
// settings Hidden and Enabled and the Exec and ComHandler actions; folders
// are made and deleted, tasks listed (hidden ones only with
// TASK_ENUM_HIDDEN), enabled, disabled and deleted. Wine's own scheduler
// lists no task and keeps no action, so the tests use this one there.
#pragma once

#include "scan/taskService.h"

#include <windows.h>

#include <oleauto.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// What the test's scheduler keeps of a task: its definition and what it
// says.
struct FakeAction {
    bool exec;           // an executable; otherwise a COM handler
    std::wstring first;  // the command (or the class identifier)
    std::wstring second; // the arguments (or the data)
};

struct FakeTask {
    bool enabled = true;
    bool hidden = false;
    bool unreadable = false; // its definition cannot be read
    std::vector<FakeAction> actions;
};

struct FakeStore {
    std::map<std::wstring, FakeTask> tasks; // by path, "\\folder\\name"
    std::set<std::wstring> folders{L"\\"};
    std::set<std::wstring> unreadable; // folders whose tasks cannot be listed
};

inline std::wstring childPath(const std::wstring& folder, const std::wstring& name)
{
    if (!name.empty() && name[0] == L'\\')
        return name;
    return folder == L"\\" ? L"\\" + name : folder + L"\\" + name;
}

inline std::wstring parentPath(const std::wstring& path)
{
    size_t slash = path.rfind(L'\\');
    return slash == 0 || slash == std::wstring::npos ? std::wstring(L"\\") : path.substr(0, slash);
}

inline std::wstring lastName(const std::wstring& path)
{
    return path.substr(path.rfind(L'\\') + 1);
}

inline HRESULT giveText(const std::wstring& text, BSTR* out)
{
    *out = SysAllocString(text.c_str());
    return S_OK;
}

// The text of the first element `tag` in `xml` from `from` on; `end`
// receives the position after it (npos when there is none).
inline std::wstring elementText(const std::wstring& xml, const std::wstring& tag, size_t from,
                                size_t* end = nullptr)
{
    std::wstring open = L"<" + tag + L">", close = L"</" + tag + L">";
    size_t start = xml.find(open, from);
    size_t stop = start == std::wstring::npos ? start : xml.find(close, start);
    if (end != nullptr)
        *end = stop == std::wstring::npos ? stop : stop + close.size();
    if (stop == std::wstring::npos)
        return L"";
    return xml.substr(start + open.size(), stop - start - open.size());
}

// The task of an XML definition, as the scheduler reads it.
inline bool parseTask(const std::wstring& xml, FakeTask& task)
{
    if (xml.find(L"<Task") == std::wstring::npos || xml.find(L"<Actions") == std::wstring::npos)
        return false;
    task = FakeTask();
    task.hidden = elementText(xml, L"Hidden", 0) == L"true";
    task.enabled = elementText(xml, L"Enabled", 0) != L"false";
    size_t position = xml.find(L"<Actions");
    for (;;) {
        size_t exec = xml.find(L"<Exec>", position), handler = xml.find(L"<ComHandler>", position);
        if (exec == std::wstring::npos && handler == std::wstring::npos)
            break;
        size_t end = 0;
        if (exec < handler) {
            std::wstring block = elementText(xml, L"Exec", exec, &end);
            task.actions.push_back(
                {true, elementText(block, L"Command", 0), elementText(block, L"Arguments", 0)});
        } else {
            std::wstring block = elementText(xml, L"ComHandler", handler, &end);
            task.actions.push_back(
                {false, elementText(block, L"ClassId", 0), elementText(block, L"Data", 0)});
        }
        position = end;
    }
    return true;
}

// IUnknown and IDispatch of the test's objects (no automation).
template <class Interface> class FakeObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || _implements(iid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        return E_NOTIMPL;
    }

protected:
    virtual ~FakeObject() {}
    virtual bool _implements(REFIID) const { return false; }

private:
    ULONG m_references = 1;
};

#define NOT_USED(signature)                                                                                  \
    HRESULT STDMETHODCALLTYPE signature override                                                             \
    {                                                                                                        \
        return E_NOTIMPL;                                                                                    \
    }

class FakeExecAction final : public FakeObject<IExecAction> {
public:
    explicit FakeExecAction(const FakeAction& action) : m_action(action) {}
    HRESULT STDMETHODCALLTYPE get_Type(TASK_ACTION_TYPE* type) override
    {
        *type = TASK_ACTION_EXEC;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Path(BSTR* path) override { return giveText(m_action.first, path); }
    HRESULT STDMETHODCALLTYPE get_Arguments(BSTR* arguments) override
    {
        return giveText(m_action.second, arguments);
    }
    NOT_USED(get_Id(BSTR*))
    NOT_USED(put_Id(BSTR))
    NOT_USED(put_Path(BSTR))
    NOT_USED(put_Arguments(BSTR))
    NOT_USED(get_WorkingDirectory(BSTR*))
    NOT_USED(put_WorkingDirectory(BSTR))

private:
    bool _implements(REFIID iid) const override { return IsEqualIID(iid, IID_TaskExecAction); }
    FakeAction m_action;
};

class FakeComHandlerAction final : public FakeObject<TaskComHandlerAction> {
public:
    explicit FakeComHandlerAction(const FakeAction& action) : m_action(action) {}
    HRESULT STDMETHODCALLTYPE get_Type(TASK_ACTION_TYPE* type) override
    {
        *type = TASK_ACTION_COM_HANDLER;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ClassId(BSTR* classId) override
    {
        return giveText(m_action.first, classId);
    }
    HRESULT STDMETHODCALLTYPE get_Data(BSTR* data) override { return giveText(m_action.second, data); }
    NOT_USED(get_Id(BSTR*))
    NOT_USED(put_Id(BSTR))
    NOT_USED(put_ClassId(BSTR))
    NOT_USED(put_Data(BSTR))

private:
    bool _implements(REFIID iid) const override { return IsEqualIID(iid, IID_TaskComHandlerAction); }
    FakeAction m_action;
};

class FakeActions final : public FakeObject<IActionCollection> {
public:
    explicit FakeActions(const std::vector<FakeAction>& actions) : m_actions(actions) {}
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override
    {
        *count = (LONG)m_actions.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Item(LONG index, IAction** action) override
    {
        *action = nullptr;
        if (index < 1 || index > (LONG)m_actions.size())
            return E_INVALIDARG;
        const FakeAction& wanted = m_actions[index - 1];
        if (wanted.exec)
            *action = new FakeExecAction(wanted);
        else
            *action = new FakeComHandlerAction(wanted);
        return S_OK;
    }
    NOT_USED(get__NewEnum(IUnknown**))
    NOT_USED(get_XmlText(BSTR*))
    NOT_USED(put_XmlText(BSTR))
    NOT_USED(Create(TASK_ACTION_TYPE, IAction**))
    NOT_USED(Remove(VARIANT))
    NOT_USED(Clear())
    NOT_USED(get_Context(BSTR*))
    NOT_USED(put_Context(BSTR))

private:
    std::vector<FakeAction> m_actions;
};

class FakeDefinition final : public FakeObject<ITaskDefinition> {
public:
    explicit FakeDefinition(const FakeTask& task) : m_task(task) {}
    HRESULT STDMETHODCALLTYPE get_Actions(IActionCollection** actions) override
    {
        *actions = new FakeActions(m_task.actions);
        return S_OK;
    }
    NOT_USED(get_RegistrationInfo(IRegistrationInfo**))
    NOT_USED(put_RegistrationInfo(IRegistrationInfo*))
    NOT_USED(get_Triggers(ITriggerCollection**))
    NOT_USED(put_Triggers(ITriggerCollection*))
    NOT_USED(get_Settings(ITaskSettings**))
    NOT_USED(put_Settings(ITaskSettings*))
    NOT_USED(get_Data(BSTR*))
    NOT_USED(put_Data(BSTR))
    NOT_USED(get_Principal(IPrincipal**))
    NOT_USED(put_Principal(IPrincipal*))
    NOT_USED(put_Actions(IActionCollection*))
    NOT_USED(get_XmlText(BSTR*))
    NOT_USED(put_XmlText(BSTR))

private:
    FakeTask m_task;
};

class FakeRegisteredTask final : public FakeObject<IRegisteredTask> {
public:
    FakeRegisteredTask(std::shared_ptr<FakeStore> store, const std::wstring& path)
        : m_store(store), m_path(path)
    {
    }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return giveText(lastName(m_path), name); }
    HRESULT STDMETHODCALLTYPE get_Path(BSTR* path) override { return giveText(m_path, path); }
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override
    {
        FakeTask* task = _task();
        if (task == nullptr)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *enabled = task->enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override
    {
        FakeTask* task = _task();
        if (task == nullptr)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        task->enabled = enabled != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Definition(ITaskDefinition** definition) override
    {
        FakeTask* task = _task();
        *definition = nullptr;
        if (task == nullptr)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        if (task->unreadable)
            return E_ACCESSDENIED;
        *definition = new FakeDefinition(*task);
        return S_OK;
    }
    NOT_USED(get_State(TASK_STATE*))
    NOT_USED(Run(VARIANT, IRunningTask**))
    NOT_USED(RunEx(VARIANT, LONG, LONG, BSTR, IRunningTask**))
    NOT_USED(GetInstances(LONG, IRunningTaskCollection**))
    NOT_USED(get_LastRunTime(DATE*))
    NOT_USED(get_LastTaskResult(LONG*))
    NOT_USED(get_NumberOfMissedRuns(LONG*))
    NOT_USED(get_NextRunTime(DATE*))
    NOT_USED(get_Xml(BSTR*))
    NOT_USED(GetSecurityDescriptor(LONG, BSTR*))
    NOT_USED(SetSecurityDescriptor(BSTR, LONG))
    NOT_USED(Stop(LONG))
    NOT_USED(GetRunTimes(const LPSYSTEMTIME, const LPSYSTEMTIME, DWORD*, LPSYSTEMTIME*))

private:
    FakeTask* _task()
    {
        auto found = m_store->tasks.find(m_path);
        return found == m_store->tasks.end() ? nullptr : &found->second;
    }
    std::shared_ptr<FakeStore> m_store;
    std::wstring m_path;
};

// A collection of tasks or folders, made on demand from their paths.
template <class Collection, class Item, class Made>
class FakeCollection final : public FakeObject<Collection> {
public:
    FakeCollection(std::shared_ptr<FakeStore> store, const std::vector<std::wstring>& paths)
        : m_store(store), m_paths(paths)
    {
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override
    {
        *count = (LONG)m_paths.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, Item** item) override
    {
        *item = nullptr;
        if (index.vt != VT_I4 || index.lVal < 1 || index.lVal > (LONG)m_paths.size())
            return E_INVALIDARG;
        *item = new Made(m_store, m_paths[index.lVal - 1]);
        return S_OK;
    }
    NOT_USED(get__NewEnum(IUnknown**))

private:
    std::shared_ptr<FakeStore> m_store;
    std::vector<std::wstring> m_paths;
};

class FakeFolder final : public FakeObject<ITaskFolder> {
public:
    FakeFolder(std::shared_ptr<FakeStore> store, const std::wstring& path) : m_store(store), m_path(path) {}
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override
    {
        return giveText(m_path == L"\\" ? m_path : lastName(m_path), name);
    }
    HRESULT STDMETHODCALLTYPE get_Path(BSTR* path) override { return giveText(m_path, path); }
    HRESULT STDMETHODCALLTYPE GetFolder(BSTR path, ITaskFolder** folder) override
    {
        std::wstring wanted = childPath(m_path, path);
        *folder = nullptr;
        if (m_store->folders.count(wanted) == 0)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *folder = new FakeFolder(m_store, wanted);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFolders(LONG, ITaskFolderCollection** folders) override
    {
        std::vector<std::wstring> paths;
        for (const std::wstring& folder : m_store->folders)
            if (folder != L"\\" && parentPath(folder) == m_path)
                paths.push_back(folder);
        *folders = new FakeCollection<ITaskFolderCollection, ITaskFolder, FakeFolder>(m_store, paths);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateFolder(BSTR name, VARIANT, ITaskFolder** folder) override
    {
        std::wstring path = childPath(m_path, name);
        if (!m_store->folders.insert(path).second)
            return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
        if (folder != nullptr)
            *folder = new FakeFolder(m_store, path);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteFolder(BSTR name, LONG) override
    {
        std::wstring path = childPath(m_path, name);
        for (const auto& task : m_store->tasks)
            if (parentPath(task.first) == path)
                return HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY);
        return m_store->folders.erase(path) == 1 ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE GetTask(BSTR name, IRegisteredTask** task) override
    {
        std::wstring path = childPath(m_path, name);
        *task = nullptr;
        if (m_store->tasks.count(path) == 0)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *task = new FakeRegisteredTask(m_store, path);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTasks(LONG flags, IRegisteredTaskCollection** tasks) override
    {
        *tasks = nullptr;
        if (m_store->unreadable.count(m_path) != 0)
            return E_ACCESSDENIED;
        std::vector<std::wstring> paths;
        for (const auto& task : m_store->tasks)
            if (parentPath(task.first) == m_path && (!task.second.hidden || (flags & TASK_ENUM_HIDDEN) != 0))
                paths.push_back(task.first);
        *tasks = new FakeCollection<IRegisteredTaskCollection, IRegisteredTask, FakeRegisteredTask>(m_store,
                                                                                                    paths);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteTask(BSTR name, LONG) override
    {
        return m_store->tasks.erase(childPath(m_path, name)) == 1 ? S_OK
                                                                  : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    HRESULT STDMETHODCALLTYPE RegisterTask(BSTR name, BSTR xml, LONG, VARIANT, VARIANT, TASK_LOGON_TYPE,
                                           VARIANT, IRegisteredTask** registered) override
    {
        FakeTask task;
        if (xml == nullptr || !parseTask(xml, task))
            return E_INVALIDARG; // as a malformed definition
        std::wstring path = childPath(m_path, name);
        m_store->tasks[path] = task;
        if (registered != nullptr)
            *registered = new FakeRegisteredTask(m_store, path);
        return S_OK;
    }
    NOT_USED(RegisterTaskDefinition(BSTR, ITaskDefinition*, LONG, VARIANT, VARIANT, TASK_LOGON_TYPE, VARIANT,
                                    IRegisteredTask**))
    NOT_USED(GetSecurityDescriptor(LONG, BSTR*))
    NOT_USED(SetSecurityDescriptor(BSTR, LONG))

private:
    std::shared_ptr<FakeStore> m_store;
    std::wstring m_path;
};

class FakeTaskService final : public FakeObject<ITaskService> {
public:
    explicit FakeTaskService(std::shared_ptr<FakeStore> store) : m_store(store) {}
    HRESULT STDMETHODCALLTYPE GetFolder(BSTR path, ITaskFolder** folder) override
    {
        *folder = nullptr;
        std::wstring wanted = path != nullptr && path[0] != 0 ? path : L"\\";
        if (m_store->folders.count(wanted) == 0)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *folder = new FakeFolder(m_store, wanted);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Connect(VARIANT, VARIANT, VARIANT, VARIANT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Connected(VARIANT_BOOL* connected) override
    {
        *connected = VARIANT_TRUE;
        return S_OK;
    }
    NOT_USED(GetRunningTasks(LONG, IRunningTaskCollection**))
    NOT_USED(NewTask(DWORD, ITaskDefinition**))
    NOT_USED(get_TargetServer(BSTR*))
    NOT_USED(get_ConnectedUser(BSTR*))
    NOT_USED(get_ConnectedDomain(BSTR*))
    NOT_USED(get_HighestVersion(DWORD*))

private:
    bool _implements(REFIID iid) const override { return IsEqualIID(iid, IID_TaskService); }
    std::shared_ptr<FakeStore> m_store;
};

#undef NOT_USED
