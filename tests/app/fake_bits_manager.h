// A BITS of the tests' own: IBackgroundCopyManager, IEnumBackgroundCopyJobs
// and IBackgroundCopyJob2 over jobs kept in memory. EnumJobs lists every
// user's jobs (or refuses, as for a user who is no administrator) or the
// caller's own, GetJob finds a job by its identifier, and a job tells its
// identifier, display name, owner and notify command and can be cancelled.
// Wine has no BITS service, so the tests of the BITS scanner use this one.
#pragma once

#include "scan/chkBits.h"

#include <windows.h>

#include <bits.h>
#include <bits1_5.h>
#include <bitsmsg.h>

#include <memory>
#include <string>
#include <vector>

// One job as the store keeps it; each job object holds only its identifier and looks the data up
// on every call, so changes made to the store show through job objects already handed out.
struct FakeBitsJobData {
    GUID id;
    std::wstring name;
    std::wstring owner;
    std::wstring program;    // the notify command's program, "" for none
    std::wstring parameters; // and its parameters
    // Read by FakeBitsJob::_implements: such a job answers QueryInterface for
    // IID_BackgroundCopyJob but gives E_NOINTERFACE for IID_BackgroundCopyJob2.
    bool version10 = false;  // a job of BITS 1.0, without IBackgroundCopyJob2
};

// Shared through shared_ptr by the manager, every enumerator and every job, so the test that keeps
// its own pointer can read cancelled and the remaining jobs after the COM objects have been
// released.
struct FakeBitsStore {
    std::vector<FakeBitsJobData> jobs;
    std::wstring caller;                 // the owner of the caller's own jobs
    // Checked only when EnumJobs is given BG_JOB_ENUM_ALL_USERS, and only after listFailure, which
    // wins over it.
    bool allUsersDenied = false;         // EnumJobs(BG_JOB_ENUM_ALL_USERS) refused
    HRESULT listFailure = S_OK;          // what every EnumJobs answers, S_OK to list
    HRESULT cancelFailure = S_OK;        // what every Cancel answers, S_OK to cancel
    // Appended in the order the Cancel calls succeed; a refused or unknown cancel adds nothing.
    std::vector<std::wstring> cancelled; // the names of the jobs cancelled

    // A job; its identifier is made from `serial`.
    FakeBitsJobData& add(int serial, const std::wstring& name, const std::wstring& owner,
                         const std::wstring& program, const std::wstring& parameters)
    {
        FakeBitsJobData job;
        // Only the last byte comes from serial, truncated to a BYTE: serial 3 ends in 0x03, and 3
        // and 259 give the same identifier, in which case find(GUID) returns the earlier job.
        job.id = {0x0BADF00D, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, (BYTE)serial}};
        job.name = name;
        job.owner = owner;
        job.program = program;
        job.parameters = parameters;
        jobs.push_back(job);
        // The reference points into the vector: a later add may move the elements and leave it
        // dangling, so fill it in before adding another job.
        return jobs.back();
    }
    // First job with this identifier, or null when there is none, as after Cancel erased it.
    FakeBitsJobData* find(const GUID& id)
    {
        for (FakeBitsJobData& job : jobs)
            if (IsEqualGUID(job.id, id))
                return &job;
        return nullptr;
    }
    // Exact, case-sensitive match on the display name; the first such job wins.
    FakeBitsJobData* find(const std::wstring& name)
    {
        for (FakeBitsJobData& job : jobs)
            if (job.name == name)
                return &job;
        return nullptr;
    }
};

// Copies the text with its terminator into CoTaskMemAlloc memory that the caller frees with
// CoTaskMemFree: "abc" takes 4 wchar_t, 8 bytes.
inline HRESULT fakeBitsText(const std::wstring& text, LPWSTR* out)
{
    *out = (LPWSTR)CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t));
    if (*out == nullptr)
        return E_OUTOFMEMORY;
    memcpy(*out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return S_OK;
}

// IUnknown of the fakes: one reference count, the object deleted with the last.
template <class Interface> class FakeBitsUnknown : public Interface {
public:
    // Virtual so that the delete this in Release destroys the whole derived fake.
    virtual ~FakeBitsUnknown() {}
    // IUnknown and every identifier _implements accepts give the same pointer plus one reference;
    // any other gives null and E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || _implements(iid)) {
            *out = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    // Deletes the object when the count reaches zero; the returned count must not be followed by
    // any use of the object.
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual bool _implements(REFIID iid) const = 0;

private:
    // Starts at 1, so an object fresh from new already holds the single reference its receiver
    // must release.
    ULONG m_references = 1;
};

class FakeBitsJob : public FakeBitsUnknown<IBackgroundCopyJob2> {
public:
    // Keeps no copy of the job's data, only the store and the identifier to find it by.
    FakeBitsJob(std::shared_ptr<FakeBitsStore> store, const GUID& id) : m_store(std::move(store)), m_id(id) {}

    HRESULT STDMETHODCALLTYPE GetId(GUID* id) override
    {
        *id = m_id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(LPWSTR* name) override
    {
        // Once Cancel has erased the job, this and GetOwner answer BG_E_NOT_FOUND although the
        // object itself is still alive.
        FakeBitsJobData* job = m_store->find(m_id);
        return job != nullptr ? fakeBitsText(job->name, name) : BG_E_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE GetOwner(LPWSTR* owner) override
    {
        FakeBitsJobData* job = m_store->find(m_id);
        return job != nullptr ? fakeBitsText(job->owner, owner) : BG_E_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE GetNotifyCmdLine(LPWSTR* program, LPWSTR* parameters) override
    {
        *program = *parameters = nullptr;
        FakeBitsJobData* job = m_store->find(m_id);
        if (job == nullptr)
            return BG_E_NOT_FOUND;
        // BITS gives null for a command that is not set.
        if (!job->program.empty())
            fakeBitsText(job->program, program);
        if (!job->parameters.empty())
            fakeBitsText(job->parameters, parameters);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Cancel() override
    {
        // cancelFailure is checked before the lookup, so it is answered even for a job that no
        // longer exists.
        if (FAILED(m_store->cancelFailure))
            return m_store->cancelFailure;
        for (size_t i = 0; i < m_store->jobs.size(); i++)
            if (IsEqualGUID(m_store->jobs[i].id, m_id)) {
                m_store->cancelled.push_back(m_store->jobs[i].name);
                // The name is recorded before the erase; a second Cancel on the same object then
                // finds nothing and gives BG_E_NOT_FOUND.
                m_store->jobs.erase(m_store->jobs.begin() + i);
                return S_OK;
            }
        return BG_E_NOT_FOUND;
    }

    // This and every following job method answer E_NOTIMPL and change nothing.
    HRESULT STDMETHODCALLTYPE AddFileSet(ULONG, BG_FILE_INFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddFile(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFiles(IEnumBackgroundCopyFiles**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Complete() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetType(BG_JOB_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProgress(BG_JOB_PROGRESS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTimes(BG_JOB_TIMES*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetState(BG_JOB_STATE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetError(IBackgroundCopyError**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDisplayName(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPriority(BG_JOB_PRIORITY) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPriority(BG_JOB_PRIORITY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetNotifyFlags(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNotifyFlags(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetNotifyInterface(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNotifyInterface(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMinimumRetryDelay(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMinimumRetryDelay(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetNoProgressTimeout(ULONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetNoProgressTimeout(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetErrorCount(ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProxySettings(BG_JOB_PROXY_USAGE, const WCHAR*, const WCHAR*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetProxySettings(BG_JOB_PROXY_USAGE*, LPWSTR*, LPWSTR*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE TakeOwnership() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetNotifyCmdLine(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetReplyProgress(BG_JOB_REPLY_PROGRESS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetReplyData(byte**, UINT64*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetReplyFileName(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetReplyFileName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCredentials(BG_AUTH_CREDENTIALS*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveCredentials(BG_AUTH_TARGET, BG_AUTH_SCHEME) override { return E_NOTIMPL; }

protected:
    bool _implements(REFIID iid) const override
    {
        // Looked up on each call: a job already erased from the store counts as not version10 and
        // still offers IBackgroundCopyJob2.
        FakeBitsJobData* job = m_store->find(m_id);
        bool version10 = job != nullptr && job->version10;
        return IsEqualIID(iid, IID_BackgroundCopyJob) ||
               (IsEqualIID(iid, IID_BackgroundCopyJob2) && !version10);
    }

private:
    std::shared_ptr<FakeBitsStore> m_store;
    GUID m_id;
};

class FakeBitsEnum : public FakeBitsUnknown<IEnumBackgroundCopyJobs> {
public:
    // The identifiers are fixed when EnumJobs runs; jobs cancelled afterwards are still handed
    // out, and their objects then answer BG_E_NOT_FOUND.
    FakeBitsEnum(std::shared_ptr<FakeBitsStore> store, std::vector<GUID> ids)
        : m_store(std::move(store)), m_ids(std::move(ids))
    {
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, IBackgroundCopyJob** jobs, ULONG* fetched) override
    {
        ULONG given = 0;
        while (given < count && m_next < m_ids.size())
            jobs[given++] = new FakeBitsJob(m_store, m_ids[m_next++]);
        if (fetched != nullptr)
            *fetched = given;
        // With 3 identifiers, Next(2) gives 2 and S_OK, the next Next(2) gives 1 and S_FALSE, and
        // any further call gives 0 and S_FALSE; fetched may be null.
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    // Rewinds to the first identifier; the list itself is not refreshed from the store.
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_next = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumBackgroundCopyJobs**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(ULONG* count) override
    {
        *count = (ULONG)m_ids.size();
        return S_OK;
    }

protected:
    bool _implements(REFIID iid) const override { return IsEqualIID(iid, IID_EnumBackgroundCopyJobs); }

private:
    std::shared_ptr<FakeBitsStore> m_store;
    std::vector<GUID> m_ids;
    size_t m_next = 0;
};

class FakeBitsManager : public FakeBitsUnknown<IBackgroundCopyManager> {
public:
    explicit FakeBitsManager(std::shared_ptr<FakeBitsStore> store) : m_store(std::move(store)) {}

    // Order of answers: listFailure first, then E_ACCESSDENIED for an all-users request when
    // allUsersDenied is set, then the listing.
    HRESULT STDMETHODCALLTYPE EnumJobs(DWORD flags, IEnumBackgroundCopyJobs** listed) override
    {
        *listed = nullptr;
        if (FAILED(m_store->listFailure))
            return m_store->listFailure;
        bool allUsers = (flags & BG_JOB_ENUM_ALL_USERS) != 0;
        if (allUsers && m_store->allUsersDenied)
            return E_ACCESSDENIED;
        std::vector<GUID> ids;
        for (const FakeBitsJobData& job : m_store->jobs)
            if (allUsers || job.owner == m_store->caller)
                ids.push_back(job.id);
        *listed = new FakeBitsEnum(m_store, ids);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetJob(REFGUID id, IBackgroundCopyJob** job) override
    {
        *job = nullptr;
        // Existence is checked only here; the returned object keeps working with the store
        // afterwards even if the job is cancelled.
        if (m_store->find(id) == nullptr)
            return BG_E_NOT_FOUND;
        *job = new FakeBitsJob(m_store, id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateJob(LPCWSTR, BG_JOB_TYPE, GUID*, IBackgroundCopyJob**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetErrorDescription(HRESULT, DWORD, LPWSTR*) override { return E_NOTIMPL; }

protected:
    // Besides IUnknown, the manager answers only for IBackgroundCopyManager.
    bool _implements(REFIID iid) const override { return IsEqualIID(iid, IID_BackgroundCopyManager); }

private:
    std::shared_ptr<FakeBitsStore> m_store;
};
