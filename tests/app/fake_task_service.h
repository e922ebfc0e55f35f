// A Task Scheduler 2.0 of the tests' own: ITaskService and the interfaces
// that the task scanner reads, over task definitions kept in memory. Tasks
// are registered from XML definitions (RegisterTask), of which it reads the
// settings Hidden and Enabled, the Exec and ComHandler actions, the
// triggers (logon, boot, time, daily, event and the others by kind, with
// their user, delay, start, subscription, days and repetition), and the
// principal (user, group, logon type, run level); folders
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
    // The value decides which object FakeActions::get_Item builds for this action: true gives
    // FakeExecAction, false gives FakeComHandlerAction. parseTask sets it from whichever of <Exec>
    // or <ComHandler> it found.
    bool exec;           // an executable; otherwise a COM handler
    std::wstring first;  // the command (or the class identifier)
    std::wstring second; // the arguments (or the data)
};

// One trigger as parseTriggers reads it. Each text field holds the raw text of its element, or ""
// when the element is missing. The default type is always replaced, because parseTriggers only
// pushes a trigger after matching one of its known tags. days stays 0 without a DaysInterval
// element. enabled is false only when Enabled reads exactly "false".
struct FakeTrigger {
    TASK_TRIGGER_TYPE2 type = TASK_TRIGGER_TIME;
    std::wstring start, delay, user, subscription, repetition;
    short days = 0;
    bool enabled = true;
};

// The defaults are what a definition yields when it lacks Settings or Principals, because
// parseTask starts from a fresh FakeTask. parseTask never sets unreadable. Only
// FakeRegisteredTask::get_Definition reads it, turning it into E_ACCESSDENIED.
struct FakeTask {
    bool enabled = true;
    bool hidden = false;
    bool unreadable = false; // its definition cannot be read
    std::vector<FakeAction> actions;
    std::vector<FakeTrigger> triggers;
    std::wstring user, group;
    TASK_LOGON_TYPE logonType = TASK_LOGON_INTERACTIVE_TOKEN;
    TASK_RUNLEVEL_TYPE runLevel = TASK_RUNLEVEL_LUA;
};

// The service, folders, registered tasks and collections share one store through shared_ptr. A
// registration, deletion or put_Enabled made through any of them is seen by every other object
// holding the same store. A folder's tasks are never listed in the folder itself; they are found
// by comparing parentPath of each task path with the folder path.
struct FakeStore {
    // std::map keeps the paths sorted, so GetTasks lists tasks in path order rather than in
    // registration order.
    std::map<std::wstring, FakeTask> tasks; // by path, "\\folder\\name"
    // Only the root exists at first. Other folders appear only through CreateFolder, not through
    // registering a task under a path.
    std::set<std::wstring> folders{L"\\"};
    // GetTasks compares this set with the exact path of the folder being listed, so a listed
    // folder's subfolders are unaffected.
    std::set<std::wstring> unreadable; // folders whose tasks cannot be listed
};

// A name starting with a backslash is taken as a full path and the folder is ignored. Examples:
// ("\\A", "B") gives "\\A\\B"; ("\\", "B") gives "\\B"; ("\\A", "\\X\\Y") gives "\\X\\Y". An empty
// name under "\\A" gives "\\A\\".
inline std::wstring childPath(const std::wstring& folder, const std::wstring& name)
{
    if (!name.empty() && name[0] == L'\\')
        return name;
    return folder == L"\\" ? L"\\" + name : folder + L"\\" + name;
}

// Examples: "\\A\\B" gives "\\A". Both "\\B" (slash at 0) and a string without a slash give "\\".
// The root "\\" is its own parent, which is why GetFolders skips it explicitly.
inline std::wstring parentPath(const std::wstring& path)
{
    size_t slash = path.rfind(L'\\');
    return slash == 0 || slash == std::wstring::npos ? std::wstring(L"\\") : path.substr(0, slash);
}

// "\\A\\B" gives "B". With no backslash, rfind returns npos and npos + 1 wraps to 0, so the whole
// string comes back. The root gives "".
inline std::wstring lastName(const std::wstring& path)
{
    return path.substr(path.rfind(L'\\') + 1);
}

// Always returns S_OK. The caller owns the BSTR and frees it with SysFreeString. An empty text
// yields a zero-length BSTR rather than a null one.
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
    // Only a start tag written exactly as "<tag>" matches, so a start tag with attributes is not
    // found here.
    std::wstring open = L"<" + tag + L">", close = L"</" + tag + L">";
    size_t start = xml.find(open, from);
    // The close tag is searched from the open tag on, so the first close after it ends the
    // element. In "<a>1</a><a>2</a>" from 0, the text is "1" and end is 8.
    size_t stop = start == std::wstring::npos ? start : xml.find(close, start);
    if (end != nullptr)
        *end = stop == std::wstring::npos ? stop : stop + close.size();
    // A missing element and an empty one both give "", so callers cannot tell them apart. The
    // parsers treat both as the default.
    if (stop == std::wstring::npos)
        return L"";
    return xml.substr(start + open.size(), stop - start - open.size());
}

// The text of the block `tag` (its start tag may have attributes), "" when
// there is none.
inline std::wstring blockText(const std::wstring& xml, const std::wstring& tag)
{
    // The start is matched by prefix, "<tag" with anything after it, so attributes are allowed.
    // The result runs from that start tag up to, but not including, the close tag. Callers then
    // search inside it with elementText.
    size_t start = xml.find(L"<" + tag);
    size_t stop = start == std::wstring::npos ? start : xml.find(L"</" + tag + L">", start);
    return stop == std::wstring::npos ? L"" : xml.substr(start, stop - start);
}

// The triggers of a definition's <Triggers> block, in their order.
inline void parseTriggers(const std::wstring& triggers, std::vector<FakeTrigger>& out)
{
    // Each kind maps to one trigger type. Every CalendarTrigger becomes TASK_TRIGGER_DAILY,
    // whatever schedule it holds, and so is served by FakeDailyTrigger.
    static const struct {
        const wchar_t* tag;
        TASK_TRIGGER_TYPE2 type;
    } KINDS[] = {{L"LogonTrigger", TASK_TRIGGER_LOGON},
                 {L"BootTrigger", TASK_TRIGGER_BOOT},
                 {L"TimeTrigger", TASK_TRIGGER_TIME},
                 {L"CalendarTrigger", TASK_TRIGGER_DAILY},
                 {L"EventTrigger", TASK_TRIGGER_EVENT},
                 {L"IdleTrigger", TASK_TRIGGER_IDLE},
                 {L"RegistrationTrigger", TASK_TRIGGER_REGISTRATION},
                 {L"SessionStateChangeTrigger", TASK_TRIGGER_SESSION_STATE_CHANGE}};
    // Each pass picks the kind whose start tag occurs earliest after position. Triggers therefore
    // come out in document order, not in table order; on an equal position the kind listed first
    // wins because the comparison is strict.
    for (size_t position = 0;;) {
        size_t first = std::wstring::npos;
        FakeTrigger trigger;
        std::wstring tag;
        for (const auto& kind : KINDS) {
            size_t at = triggers.find(std::wstring(L"<") + kind.tag, position);
            // npos is the largest size_t, so any found position beats the starting value, and a
            // kind that is missing never wins.
            if (at < first) {
                first = at;
                trigger.type = kind.type;
                tag = kind.tag;
            }
        }
        if (first == std::wstring::npos)
            return;
        // With no close tag, end is npos and substr takes the rest of the text. The block never
        // includes the close tag.
        size_t end = triggers.find(L"</" + tag + L">", first);
        std::wstring block = triggers.substr(first, end == std::wstring::npos ? end : end - first);
        // Each field is searched only inside this trigger's block, so a later trigger's elements
        // cannot leak into this one. Interval is matched wherever it sits in the block, such as
        // inside a Repetition element.
        trigger.start = elementText(block, L"StartBoundary", 0);
        trigger.delay = elementText(block, L"Delay", 0);
        trigger.user = elementText(block, L"UserId", 0);
        trigger.subscription = elementText(block, L"Subscription", 0);
        trigger.repetition = elementText(block, L"Interval", 0);
        trigger.enabled = elementText(block, L"Enabled", 0) != L"false";
        std::wstring days = elementText(block, L"DaysInterval", 0);
        // _wtoi gives 0 for text that is not a number; the cast to short keeps only the low 16
        // bits of larger values.
        trigger.days = (short)(days.empty() ? 0 : _wtoi(days.c_str()));
        out.push_back(trigger);
        // The next search starts at this trigger's close tag, which cannot match any "<Kind" start
        // tag. A missing close tag moves position to the end, so the next pass finds nothing and
        // returns.
        position = end == std::wstring::npos ? triggers.size() : end;
    }
}

// The principal of a definition's <Principals> block.
inline void parsePrincipal(const std::wstring& principal, FakeTask& task)
{
    // Names are compared whole, so "InteractiveToken" and "InteractiveTokenOrPassword" cannot be
    // confused. An unknown or missing LogonType leaves the task's current value, which parseTask
    // has reset to TASK_LOGON_INTERACTIVE_TOKEN.
    static const struct {
        const wchar_t* name;
        TASK_LOGON_TYPE type;
    } LOGON_TYPES[] = {{L"Password", TASK_LOGON_PASSWORD},
                       {L"S4U", TASK_LOGON_S4U},
                       {L"InteractiveToken", TASK_LOGON_INTERACTIVE_TOKEN},
                       {L"Group", TASK_LOGON_GROUP},
                       {L"ServiceAccount", TASK_LOGON_SERVICE_ACCOUNT},
                       {L"InteractiveTokenOrPassword", TASK_LOGON_INTERACTIVE_TOKEN_OR_PASSWORD}};
    // The search runs inside the Principals block only, so a trigger's UserId is never taken as
    // the principal's. With several principals, the first one's elements win.
    task.user = elementText(principal, L"UserId", 0);
    task.group = elementText(principal, L"GroupId", 0);
    std::wstring logon = elementText(principal, L"LogonType", 0);
    for (const auto& type : LOGON_TYPES)
        if (logon == type.name)
            task.logonType = type.type;
    // Only the exact text "HighestAvailable" raises the run level; any other value, or none, gives
    // TASK_RUNLEVEL_LUA.
    task.runLevel = elementText(principal, L"RunLevel", 0) == L"HighestAvailable" ? TASK_RUNLEVEL_HIGHEST
                                                                                  : TASK_RUNLEVEL_LUA;
}

// The task of an XML definition, as the scheduler reads it.
inline bool parseTask(const std::wstring& xml, FakeTask& task)
{
    // A definition lacking either "<Task" or "<Actions" anywhere is refused, and RegisterTask
    // turns the false into E_INVALIDARG. A task with an <Actions> element but no Exec or
    // ComHandler is accepted with no actions.
    if (xml.find(L"<Task") == std::wstring::npos || xml.find(L"<Actions") == std::wstring::npos)
        return false;
    // Resetting first means a FakeTask passed in with earlier content keeps none of it.
    task = FakeTask();
    std::wstring settings = blockText(xml, L"Settings");
    // Hidden is set only by the exact text "true", and Enabled is cleared only by the exact text
    // "false". Without a Settings block, both searches see "" and the task stays visible and
    // enabled.
    task.hidden = elementText(settings, L"Hidden", 0) == L"true";
    task.enabled = elementText(settings, L"Enabled", 0) != L"false";
    parseTriggers(blockText(xml, L"Triggers"), task.triggers);
    parsePrincipal(blockText(xml, L"Principals"), task);
    // The action scan starts at the first "<Actions" and then searches onward to the end of the
    // text.
    size_t position = xml.find(L"<Actions");
    for (;;) {
        // Because npos is the largest value, the comparison below also picks the only one found
        // when the other kind is absent. When both are found, the earlier one in the text is
        // taken, so actions keep their document order.
        size_t exec = xml.find(L"<Exec>", position), handler = xml.find(L"<ComHandler>", position);
        if (exec == std::wstring::npos && handler == std::wstring::npos)
            break;
        // elementText sets end to npos when the element has no close tag. Searching from npos then
        // finds nothing, which ends the loop.
        size_t end = 0;
        if (exec < handler) {
            // The Exec element is read from its exact start position. end then points past its
            // close tag, so the next pass continues after this action.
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
    // Besides IUnknown and IDispatch, only the IIDs that the subclass's _implements accepts are
    // answered. Every answer is the same Interface pointer and adds a reference.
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
    // The count is a plain increment, not an interlocked one, so an object is to be used from one
    // thread at a time.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The remaining count is read before the delete, so nothing of the object is touched after
        // it is gone.
        ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    // These IDispatch methods all return E_NOTIMPL, so the objects can only be called through
    // their vtables, never by name.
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
    // The destructor is protected so that only Release destroys an object. It is virtual so the
    // members of each subclass, such as strings, vectors and the shared store, are destroyed too.
    virtual ~FakeObject() {}
    // Each subclass overrides this to accept its own interface IID. The default accepts none
    // beyond IUnknown and IDispatch.
    virtual bool _implements(REFIID) const { return false; }

private:
    // The count starts at 1, so the caller that receives a new object from a getter owns that
    // reference and must Release it.
    ULONG m_references = 1;
};

// The scheduler interfaces are abstract, so every method must be defined even when it is never
// called. This macro gives each such method a body that returns E_NOTIMPL, and it is undefined at
// the end of the file.
#define NOT_USED(signature)                                                                                  \
    HRESULT STDMETHODCALLTYPE signature override                                                             \
    {                                                                                                        \
        return E_NOTIMPL;                                                                                    \
    }

class FakeExecAction final : public FakeObject<IExecAction> {
public:
    // The action is copied, so the object keeps answering the same values whatever happens to the
    // store afterwards.
    explicit FakeExecAction(const FakeAction& action) : m_action(action) {}
    // Reports TASK_ACTION_EXEC, from which a caller can tell which interface the action answers.
    HRESULT STDMETHODCALLTYPE get_Type(TASK_ACTION_TYPE* type) override
    {
        *type = TASK_ACTION_EXEC;
        return S_OK;
    }
    // The path is the Command text; arguments are the Arguments text. Either is "" when its
    // element is missing.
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
    // QueryInterface answers IID_TaskExecAction for this object, in addition to IUnknown and
    // IDispatch.
    bool _implements(REFIID iid) const override { return IsEqualIID(iid, IID_TaskExecAction); }
    FakeAction m_action;
};

class FakeComHandlerAction final : public FakeObject<TaskComHandlerAction> {
public:
    // The action is copied. first holds the ClassId text and second the Data text, as parseTask
    // found them.
    explicit FakeComHandlerAction(const FakeAction& action) : m_action(action) {}
    HRESULT STDMETHODCALLTYPE get_Type(TASK_ACTION_TYPE* type) override
    {
        *type = TASK_ACTION_COM_HANDLER;
        return S_OK;
    }
    // The ClassId text is returned exactly as written in the definition, without any check of its
    // form.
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
    // The collection copies the task's actions at the time get_Actions is called.
    explicit FakeActions(const std::vector<FakeAction>& actions) : m_actions(actions) {}
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override
    {
        *count = (LONG)m_actions.size();
        return S_OK;
    }
    // Indices are 1-based. With two actions, index 2 reads m_actions[1], while 0 or 3 give
    // E_INVALIDARG with *action left null. Each call makes a new object with one reference for the
    // caller.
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

class FakeRepetition final : public FakeObject<IRepetitionPattern> {
public:
    explicit FakeRepetition(const std::wstring& interval) : m_interval(interval) {}
    // A trigger without an Interval element gives an empty interval; the duration is always "".
    HRESULT STDMETHODCALLTYPE get_Interval(BSTR* interval) override { return giveText(m_interval, interval); }
    HRESULT STDMETHODCALLTYPE get_Duration(BSTR* duration) override { return giveText(L"", duration); }
    NOT_USED(put_Interval(BSTR))
    NOT_USED(put_Duration(BSTR))
    NOT_USED(get_StopAtDurationEnd(VARIANT_BOOL*))
    NOT_USED(put_StopAtDurationEnd(VARIANT_BOOL))

private:
    std::wstring m_interval;
};

// What every trigger answers; `Interface` is ITrigger or one that derives
// from it.
template <class Interface> class FakeTriggerOf : public FakeObject<Interface> {
public:
    // The trigger is copied. m_trigger is protected so the subclasses can answer delay, user,
    // subscription and days from it.
    explicit FakeTriggerOf(const FakeTrigger& trigger) : m_trigger(trigger) {}
    HRESULT STDMETHODCALLTYPE get_Type(TASK_TRIGGER_TYPE2* type) override
    {
        *type = m_trigger.type;
        return S_OK;
    }
    // A repetition object is returned even when the trigger has none; in that case its interval is
    // "".
    HRESULT STDMETHODCALLTYPE get_Repetition(IRepetitionPattern** repetition) override
    {
        *repetition = new FakeRepetition(m_trigger.repetition);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_StartBoundary(BSTR* start) override
    {
        return giveText(m_trigger.start, start);
    }
    // The end boundary is always "", since parseTriggers keeps no end boundary.
    HRESULT STDMETHODCALLTYPE get_EndBoundary(BSTR* end) override { return giveText(L"", end); }
    // Disabled only when the trigger's Enabled element read exactly "false".
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override
    {
        *enabled = m_trigger.enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    NOT_USED(get_Id(BSTR*))
    NOT_USED(put_Id(BSTR))
    NOT_USED(put_Repetition(IRepetitionPattern*))
    NOT_USED(get_ExecutionTimeLimit(BSTR*))
    NOT_USED(put_ExecutionTimeLimit(BSTR))
    NOT_USED(put_StartBoundary(BSTR))
    NOT_USED(put_EndBoundary(BSTR))
    NOT_USED(put_Enabled(VARIANT_BOOL))

protected:
    FakeTrigger m_trigger;
};

class FakeLogonTrigger final : public FakeTriggerOf<TaskLogonTrigger> {
public:
    using FakeTriggerOf::FakeTriggerOf;
    // Both the delay and the user come from the Delay and UserId elements inside this trigger's
    // own block.
    HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) override { return giveText(m_trigger.delay, delay); }
    HRESULT STDMETHODCALLTYPE get_UserId(BSTR* user) override { return giveText(m_trigger.user, user); }
    NOT_USED(put_Delay(BSTR))
    NOT_USED(put_UserId(BSTR))

private:
    bool _implements(REFIID iid) const override { return IsEqualIID(iid, IID_TaskLogonTrigger); }
};

class FakeBootTrigger final : public FakeTriggerOf<TaskBootTrigger> {
public:
    using FakeTriggerOf::FakeTriggerOf;
    HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) override { return giveText(m_trigger.delay, delay); }
    NOT_USED(put_Delay(BSTR))

private:
    // A boot trigger adds only its delay to the common trigger answers.
    bool _implements(REFIID iid) const override { return IsEqualIID(iid, IID_TaskBootTrigger); }
};

class FakeEventTrigger final : public FakeTriggerOf<TaskEventTrigger> {
public:
    using FakeTriggerOf::FakeTriggerOf;
    // The subscription is the query text of the Subscription element, returned as written in the
    // definition.
    HRESULT STDMETHODCALLTYPE get_Subscription(BSTR* query) override
    {
        return giveText(m_trigger.subscription, query);
    }
    HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) override { return giveText(m_trigger.delay, delay); }
    NOT_USED(put_Subscription(BSTR))
    NOT_USED(put_Delay(BSTR))
    NOT_USED(get_ValueQueries(IUnknown**))
    NOT_USED(put_ValueQueries(IUnknown*))

private:
    bool _implements(REFIID iid) const override { return IsEqualIID(iid, IID_TaskEventTrigger); }
};

class FakeDailyTrigger final : public FakeTriggerOf<IDailyTrigger> {
public:
    using FakeTriggerOf::FakeTriggerOf;
    // Holds the DaysInterval of a CalendarTrigger, or 0 when the element was missing or not a
    // number.
    HRESULT STDMETHODCALLTYPE get_DaysInterval(short* days) override
    {
        *days = m_trigger.days;
        return S_OK;
    }
    NOT_USED(put_DaysInterval(short))
    NOT_USED(get_RandomDelay(BSTR*))
    NOT_USED(put_RandomDelay(BSTR))

private:
    bool _implements(REFIID iid) const override { return IsEqualIID(iid, IID_TaskDailyTrigger); }
};

// The triggers of the other kinds answer as triggers alone.
class FakePlainTrigger final : public FakeTriggerOf<ITrigger> {
public:
    using FakeTriggerOf::FakeTriggerOf;
};

class FakeTriggers final : public FakeObject<ITriggerCollection> {
public:
    explicit FakeTriggers(const std::vector<FakeTrigger>& triggers) : m_triggers(triggers) {}
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override
    {
        *count = (LONG)m_triggers.size();
        return S_OK;
    }
    // The switch picks the object from the stored type. Time, idle, registration, session-change
    // and any other type fall to FakePlainTrigger, which answers only IUnknown and IDispatch
    // besides ITrigger's methods. Indices are 1-based, as in FakeActions.
    HRESULT STDMETHODCALLTYPE get_Item(LONG index, ITrigger** trigger) override
    {
        *trigger = nullptr;
        if (index < 1 || index > (LONG)m_triggers.size())
            return E_INVALIDARG;
        const FakeTrigger& wanted = m_triggers[index - 1];
        switch (wanted.type) {
        case TASK_TRIGGER_LOGON:
            *trigger = new FakeLogonTrigger(wanted);
            break;
        case TASK_TRIGGER_BOOT:
            *trigger = new FakeBootTrigger(wanted);
            break;
        case TASK_TRIGGER_EVENT:
            *trigger = new FakeEventTrigger(wanted);
            break;
        case TASK_TRIGGER_DAILY:
            *trigger = new FakeDailyTrigger(wanted);
            break;
        default:
            *trigger = new FakePlainTrigger(wanted);
            break;
        }
        return S_OK;
    }
    NOT_USED(get__NewEnum(IUnknown**))
    NOT_USED(Create(TASK_TRIGGER_TYPE2, ITrigger**))
    NOT_USED(Remove(VARIANT))
    NOT_USED(Clear())

private:
    std::vector<FakeTrigger> m_triggers;
};

class FakePrincipal final : public FakeObject<IPrincipal> {
public:
    // The principal copies the whole task and reads only its user, group, logon type and run
    // level.
    explicit FakePrincipal(const FakeTask& task) : m_task(task) {}
    HRESULT STDMETHODCALLTYPE get_UserId(BSTR* user) override { return giveText(m_task.user, user); }
    HRESULT STDMETHODCALLTYPE get_GroupId(BSTR* group) override { return giveText(m_task.group, group); }
    HRESULT STDMETHODCALLTYPE get_LogonType(TASK_LOGON_TYPE* logon) override
    {
        *logon = m_task.logonType;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RunLevel(TASK_RUNLEVEL_TYPE* level) override
    {
        *level = m_task.runLevel;
        return S_OK;
    }
    NOT_USED(get_Id(BSTR*))
    NOT_USED(put_Id(BSTR))
    NOT_USED(get_DisplayName(BSTR*))
    NOT_USED(put_DisplayName(BSTR))
    NOT_USED(put_UserId(BSTR))
    NOT_USED(put_LogonType(TASK_LOGON_TYPE))
    NOT_USED(put_GroupId(BSTR))
    NOT_USED(put_RunLevel(TASK_RUNLEVEL_TYPE))

private:
    FakeTask m_task;
};

class FakeSettings final : public FakeObject<ITaskSettings> {
public:
    // Hidden and Enabled are copied when get_Definition runs, so a later put_Enabled on the
    // registered task does not change this object.
    explicit FakeSettings(const FakeTask& task) : m_task(task) {}
    HRESULT STDMETHODCALLTYPE get_Hidden(VARIANT_BOOL* hidden) override
    {
        *hidden = m_task.hidden ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override
    {
        *enabled = m_task.enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    NOT_USED(get_AllowDemandStart(VARIANT_BOOL*))
    NOT_USED(put_AllowDemandStart(VARIANT_BOOL))
    NOT_USED(get_RestartInterval(BSTR*))
    NOT_USED(put_RestartInterval(BSTR))
    NOT_USED(get_RestartCount(INT*))
    NOT_USED(put_RestartCount(INT))
    NOT_USED(get_MultipleInstances(TASK_INSTANCES_POLICY*))
    NOT_USED(put_MultipleInstances(TASK_INSTANCES_POLICY))
    NOT_USED(get_StopIfGoingOnBatteries(VARIANT_BOOL*))
    NOT_USED(put_StopIfGoingOnBatteries(VARIANT_BOOL))
    NOT_USED(get_DisallowStartIfOnBatteries(VARIANT_BOOL*))
    NOT_USED(put_DisallowStartIfOnBatteries(VARIANT_BOOL))
    NOT_USED(get_AllowHardTerminate(VARIANT_BOOL*))
    NOT_USED(put_AllowHardTerminate(VARIANT_BOOL))
    NOT_USED(get_StartWhenAvailable(VARIANT_BOOL*))
    NOT_USED(put_StartWhenAvailable(VARIANT_BOOL))
    NOT_USED(get_XmlText(BSTR*))
    NOT_USED(put_XmlText(BSTR))
    NOT_USED(get_RunOnlyIfNetworkAvailable(VARIANT_BOOL*))
    NOT_USED(put_RunOnlyIfNetworkAvailable(VARIANT_BOOL))
    NOT_USED(get_ExecutionTimeLimit(BSTR*))
    NOT_USED(put_ExecutionTimeLimit(BSTR))
    NOT_USED(put_Enabled(VARIANT_BOOL))
    NOT_USED(get_DeleteExpiredTaskAfter(BSTR*))
    NOT_USED(put_DeleteExpiredTaskAfter(BSTR))
    NOT_USED(get_Priority(INT*))
    NOT_USED(put_Priority(INT))
    NOT_USED(get_Compatibility(TASK_COMPATIBILITY*))
    NOT_USED(put_Compatibility(TASK_COMPATIBILITY))
    NOT_USED(put_Hidden(VARIANT_BOOL))
    NOT_USED(get_IdleSettings(IIdleSettings**))
    NOT_USED(put_IdleSettings(IIdleSettings*))
    NOT_USED(get_RunOnlyIfIdle(VARIANT_BOOL*))
    NOT_USED(put_RunOnlyIfIdle(VARIANT_BOOL))
    NOT_USED(get_WakeToRun(VARIANT_BOOL*))
    NOT_USED(put_WakeToRun(VARIANT_BOOL))
    NOT_USED(get_NetworkSettings(INetworkSettings**))
    NOT_USED(put_NetworkSettings(INetworkSettings*))

private:
    FakeTask m_task;
};

class FakeDefinition final : public FakeObject<ITaskDefinition> {
public:
    // The definition holds a snapshot of the task. Each getter builds a new object with one
    // reference from that snapshot.
    explicit FakeDefinition(const FakeTask& task) : m_task(task) {}
    HRESULT STDMETHODCALLTYPE get_Actions(IActionCollection** actions) override
    {
        *actions = new FakeActions(m_task.actions);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Triggers(ITriggerCollection** triggers) override
    {
        *triggers = new FakeTriggers(m_task.triggers);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Settings(ITaskSettings** settings) override
    {
        *settings = new FakeSettings(m_task);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Principal(IPrincipal** principal) override
    {
        *principal = new FakePrincipal(m_task);
        return S_OK;
    }
    NOT_USED(get_RegistrationInfo(IRegistrationInfo**))
    NOT_USED(put_RegistrationInfo(IRegistrationInfo*))
    NOT_USED(put_Triggers(ITriggerCollection*))
    NOT_USED(put_Settings(ITaskSettings*))
    NOT_USED(get_Data(BSTR*))
    NOT_USED(put_Data(BSTR))
    NOT_USED(put_Principal(IPrincipal*))
    NOT_USED(put_Actions(IActionCollection*))
    NOT_USED(get_XmlText(BSTR*))
    NOT_USED(put_XmlText(BSTR))

private:
    FakeTask m_task;
};

class FakeRegisteredTask final : public FakeObject<IRegisteredTask> {
public:
    // Only the path is kept, and each call looks the task up again. The object therefore follows
    // later put_Enabled calls and re-registrations, and returns ERROR_FILE_NOT_FOUND once the task
    // is deleted.
    FakeRegisteredTask(std::shared_ptr<FakeStore> store, const std::wstring& path)
        : m_store(store), m_path(path)
    {
    }
    // The name and path come from the stored path alone, so they still answer after the task is
    // gone.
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
        // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
        task->enabled = enabled != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Definition(ITaskDefinition** definition) override
    {
        // *definition is cleared before any check, so both failures leave it null. A missing task
        // is reported before an unreadable one.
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
    // The pointer refers into the map node and is used at once by each caller. Inserting or
    // erasing other entries of a std::map does not move this one.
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
    // The paths are fixed when the collection is made. Items are built per call as Made(store,
    // path), so an item can be built for a path removed since then. A task built that way answers
    // ERROR_FILE_NOT_FOUND from its lookups.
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
        // Only a VT_I4 index from 1 to the count is accepted. For example, a VT_I2 index or a name
        // string gives E_INVALIDARG with *item null.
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
        // The root is named "\\" itself; any other folder takes the part after its last backslash.
        return giveText(m_path == L"\\" ? m_path : lastName(m_path), name);
    }
    HRESULT STDMETHODCALLTYPE get_Path(BSTR* path) override { return giveText(m_path, path); }
    // The path may be relative to this folder or absolute. For example, "B" from "\\A" looks up
    // "\\A\\B", while "\\C" looks up "\\C" from anywhere.
    HRESULT STDMETHODCALLTYPE GetFolder(BSTR path, ITaskFolder** folder) override
    {
        std::wstring wanted = childPath(m_path, path);
        *folder = nullptr;
        if (m_store->folders.count(wanted) == 0)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *folder = new FakeFolder(m_store, wanted);
        return S_OK;
    }
    // The flags are ignored. Only direct children are listed, in the set's sorted order: "\\A\\B"
    // appears under "\\A" but not under the root.
    HRESULT STDMETHODCALLTYPE GetFolders(LONG, ITaskFolderCollection** folders) override
    {
        std::vector<std::wstring> paths;
        for (const std::wstring& folder : m_store->folders)
            if (folder != L"\\" && parentPath(folder) == m_path)
                paths.push_back(folder);
        *folders = new FakeCollection<ITaskFolderCollection, ITaskFolder, FakeFolder>(m_store, paths);
        return S_OK;
    }
    // The new path is inserted whether or not its parent is in the set. On a duplicate, the call
    // fails before touching *folder, and the out pointer may be null.
    HRESULT STDMETHODCALLTYPE CreateFolder(BSTR name, VARIANT, ITaskFolder** folder) override
    {
        std::wstring path = childPath(m_path, name);
        if (!m_store->folders.insert(path).second)
            return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
        if (folder != nullptr)
            *folder = new FakeFolder(m_store, path);
        return S_OK;
    }
    // The task check runs before the erase, so a folder holding a task whose parent is exactly
    // this path stays in place and the call reports ERROR_DIR_NOT_EMPTY.
    HRESULT STDMETHODCALLTYPE DeleteFolder(BSTR name, LONG) override
    {
        std::wstring path = childPath(m_path, name);
        for (const auto& task : m_store->tasks)
            if (parentPath(task.first) == path)
                return HRESULT_FROM_WIN32(ERROR_DIR_NOT_EMPTY);
        return m_store->folders.erase(path) == 1 ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    // The name goes through childPath, so a full path works too. *task stays null when no task has
    // that exact path.
    HRESULT STDMETHODCALLTYPE GetTask(BSTR name, IRegisteredTask** task) override
    {
        std::wstring path = childPath(m_path, name);
        *task = nullptr;
        if (m_store->tasks.count(path) == 0)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *task = new FakeRegisteredTask(m_store, path);
        return S_OK;
    }
    // An unreadable folder fails before anything is listed. A hidden task is listed only when the
    // flags include TASK_ENUM_HIDDEN. For example, a call with flags 0 on a folder holding one
    // hidden and one visible task lists one path.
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
    // Removes exactly one stored path; an unknown path gives ERROR_FILE_NOT_FOUND. Objects already
    // handed out for that path fail on their next lookup.
    HRESULT STDMETHODCALLTYPE DeleteTask(BSTR name, LONG) override
    {
        return m_store->tasks.erase(childPath(m_path, name)) == 1 ? S_OK
                                                                  : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    // Only the name and XML are used; flags, credentials, logon type and security descriptor are
    // ignored. A failed parse leaves the store unchanged. A successful one replaces any task at
    // the same path, and the path's folder need not be in the folder set.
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
    // The store is shared with every folder and task this service hands out.
    explicit FakeTaskService(std::shared_ptr<FakeStore> store) : m_store(store) {}
    HRESULT STDMETHODCALLTYPE GetFolder(BSTR path, ITaskFolder** folder) override
    {
        *folder = nullptr;
        // A null or empty path means the root. Any other path must equal a stored folder path
        // exactly, such as "\\A", because no relative lookup is done here.
        std::wstring wanted = path != nullptr && path[0] != 0 ? path : L"\\";
        if (m_store->folders.count(wanted) == 0)
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        *folder = new FakeFolder(m_store, wanted);
        return S_OK;
    }
    // Connect ignores its server, user, domain and password, and the service always reports itself
    // connected.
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
    // QueryInterface answers IID_TaskService, so a caller can ask this object for the service
    // interface by that IID.
    bool _implements(REFIID iid) const override { return IsEqualIID(iid, IID_TaskService); }
    std::shared_ptr<FakeStore> m_store;
};

#undef NOT_USED
