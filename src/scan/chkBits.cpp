// The BITS jobs with a notify command, read through IBackgroundCopyManager,
// IEnumBackgroundCopyJobs and IBackgroundCopyJob2.
#include "scan/chkBits.h"

#include "model/messages.h"
#include "model/problem.h"
#include "model/util.h"

#include "t_assert.h"
#include "t_count.h"
#include "t_handle.h"
#include "t_string.h"
#include "tprofile.h"
#include "win32/wcom.h"

#include <bits.h>
#include <bits1_5.h>
#include <objbase.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

const CLSID CLSID_BackgroundCopyManagerObject = {
    0x4991D34B, 0x80A1, 0x4291, {0x83, 0xB6, 0x33, 0x28, 0x36, 0x6B, 0x90, 0x97}};
const IID IID_BackgroundCopyManager = {
    0x5CE34C0D, 0x0DC9, 0x4C1F, {0x89, 0x7C, 0xDA, 0xA1, 0xB7, 0x8C, 0xEE, 0x7C}};
const IID IID_BackgroundCopyJob = {
    0x37668D37, 0x507E, 0x4160, {0x93, 0x16, 0x26, 0x30, 0x6D, 0x15, 0x0B, 0x12}};
const IID IID_BackgroundCopyJob2 = {
    0x54B50739, 0x686F, 0x45EB, {0x9D, 0xFF, 0xD6, 0xA9, 0xA0, 0xFA, 0xA9, 0xAF}};
const IID IID_EnumBackgroundCopyJobs = {
    0x1AF4F612, 0x3B71, 0x466F, {0x8F, 0x58, 0x7B, 0x6F, 0x73, 0xAC, 0x57, 0xAD}};

namespace {

const char* const SNAPSHOT_KEY = "bitsSnapshot";
const char* const KEY_WAS_READ = "read";
const char* const KEY_PROGRAM = "program";
const char* const KEY_PARAMETERS = "parameters";
const char* const KEY_OWNER = "owner";

// The answers that mean there is no BITS on this system: no job can start
// a program.
bool meansAbsent(HRESULT result)
{
    // Either the BITS class is not registered or its service does not exist; run treats both like
    // a reading that found no job.
    return result == REGDB_E_CLASSNOTREG || result == HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST);
}

// A text the job hands over (its owner frees it with CoTaskMemFree) in the
// program's character set; "" when the call failed.
std::string takeText(HRESULT result, wchar_t* text)
{
    tstr out;
    // The text is freed whether or not the call succeeded, so a failed call with a non-null
    // pointer does not leak.
    if (SUCCEEDED(result) && text != nullptr)
        out.assign(text);
    if (text != nullptr)
        CoTaskMemFree(text);
    return out.c_str();
}

std::string guidText(const GUID& id)
{
    wchar_t wide[64];
    // StringFromGUID2 returns 0 when the buffer is too small; the result is then "", which readJob
    // treats as no job.
    if (StringFromGUID2(id, wide, 64) == 0)
        return std::string();
    tstr text;
    text.assign(wide);
    return text.c_str();
}

// One job, when it has a notify command; false for a job without one.
bool readJob(IBackgroundCopyJob* job, BitsJob& found)
{
    tComPtr<IBackgroundCopyJob2> job2;
    // BITS 1.0 (Windows XP before SP2) has no notify command.
    if (FAILED(job->QueryInterface(IID_BackgroundCopyJob2, job2.putVoid())) || !job2)
        return false;
    wchar_t* program = nullptr;
    wchar_t* parameters = nullptr;
    HRESULT result = job2->GetNotifyCmdLine(&program, &parameters);
    // Both parts go through takeText, so a failed GetNotifyCmdLine leaves both empty and the job
    // is skipped.
    found.program = takeText(result, program);
    found.parameters = takeText(result, parameters);
    if (found.program.empty() && found.parameters.empty())
        return false;
    GUID id;
    if (FAILED(job->GetId(&id)))
        return false;
    found.id = guidText(id);
    wchar_t* text = nullptr;
    result = job->GetDisplayName(&text);
    found.name = takeText(result, text);
    // Reset before the next call, so a failing GetOwner that leaves the pointer alone does not
    // make takeText free the display name a second time.
    text = nullptr;
    result = job->GetOwner(&text);
    found.owner = takeText(result, text);
    // The name and the owner may be "", but a job without an identifier cannot be kept in the
    // snapshot or cancelled, so it is dropped.
    return !found.id.empty();
}

// The account of a SID in text form ("S-1-5-21-..."), "DOMAIN\name"; the
// text itself when it is no SID or names no account this system knows.
std::string accountOf(const std::string& sidText)
{
    // S-1-<authority>-<sub>..., built into a SID of our own buffer.
    unsigned long long parts[2 + SID_MAX_SUB_AUTHORITIES] = {};
    int count = 0;
    const char* p = sidText.c_str();
    // Trace: "S-1-5-18" reads parts[0] = 5 (the authority) and parts[1] = 18, and ends with count
    // 1, the number of sub-authorities. "S-1-5" ends with count 0 and is returned as it is.
    if (_strnicmp(p, "S-1-", 4) != 0)
        return sidText;
    for (p += 4; count < 2 + SID_MAX_SUB_AUTHORITIES; count++) {
        char* end = nullptr;
        parts[count] = strtoull(p, &end, 10);
        if (end == p)
            return sidText;
        p = end;
        if (*p == 0)
            break;
        if (*p++ != '-')
            return sidText;
    }
    // Text left over after the last part, or no sub-authority at all, means the text is no SID
    // this code builds.
    if (*p != 0 || count < 1)
        return sidText;
    std::vector<BYTE> buffer(GetSidLengthRequired((UCHAR)count));
    PSID sid = buffer.data();
    SID_IDENTIFIER_AUTHORITY authority = {};
    // The six authority bytes are stored most significant first, so an authority of 5 fills only
    // Value[5].
    for (int i = 0; i < 6; i++)
        authority.Value[5 - i] = (BYTE)(parts[0] >> (8 * i));
    if (!InitializeSid(sid, &authority, (UCHAR)count))
        return sidText;
    for (int i = 0; i < count; i++)
        *GetSidSubAuthority(sid, i) = (DWORD)parts[i + 1];
    char name[256], domain[256];
    DWORD nameSize = sizeof name, domainSize = sizeof domain;
    SID_NAME_USE use;
    if (!LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
        return sidText;
    // An account without a domain is shown by its name alone.
    return domain[0] != 0 ? std::string(domain) + "\\" + name : std::string(name);
}

} // namespace

std::string currentUserSid()
{
    HANDLE opened = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened))
        return std::string();
    tHandle token(opened);
    DWORD size = 0;
    // The first call only asks for the needed size; it fails with that size written to `size`.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return std::string();
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return std::string();
    PSID sid = ((TOKEN_USER*)buffer.data())->User.Sid;
    if (!IsValidSid(sid))
        return std::string();
    // "S-1-<authority>-<sub>...", the authority in decimal when it fits 32 bits.
    const SID_IDENTIFIER_AUTHORITY* authority = GetSidIdentifierAuthority(sid);
    unsigned long long value = 0;
    // The six bytes are read most significant first, so {0,0,0,0,0,5} gives 5 and the text begins
    // "S-1-5". This is the form that accountOf parses back.
    for (int i = 0; i < 6; i++)
        value = value << 8 | authority->Value[i];
    std::string text = "S-1-" + std::to_string(value);
    for (UCHAR i = 0; i < *GetSidSubAuthorityCount(sid); i++)
        text += "-" + std::to_string((unsigned long)*GetSidSubAuthority(sid, i));
    return text;
}

bool readBitsJobs(IBackgroundCopyManager* manager, std::vector<BitsJob>& jobs, bool& allUsers)
{
    jobs.clear();
    tComPtr<IEnumBackgroundCopyJobs> listed;
    allUsers = true;
    // allUsers tells the caller which owners the list covers, and so which records it may prune.
    HRESULT result = manager->EnumJobs(BG_JOB_ENUM_ALL_USERS, listed.put());
    if (FAILED(result) || !listed) {
        // Only an administrator lists every user's jobs.
        allUsers = false;
        listed.release(); // whatever the failed call left there is no list
        result = manager->EnumJobs(0, listed.put());
    }
    if (FAILED(result) || !listed) {
        tAssert::trace(TL_ERR, " readBitsJobs: the jobs cannot be listed (%x)", (unsigned)result);
        return false;
    }
    for (;;) {
        tComPtr<IBackgroundCopyJob> job;
        ULONG fetched = 0;
        // Next returns S_FALSE with nothing fetched at the end of the list. `job` is declared
        // inside the loop, so each pass releases the job before the next one.
        result = listed->Next(1, job.put(), &fetched);
        // A failure partway through returns false with some jobs already pushed; run then ignores
        // them.
        if (FAILED(result))
            return false;
        if (result != S_OK || fetched == 0 || !job)
            return true;
        BitsJob found;
        if (readJob(job.get(), found))
            jobs.push_back(found);
    }
}

BitsScanner::BitsScanner(RunContext& run) : Scanner(run)
{
}

HRESULT BitsScanner::_createManager(IBackgroundCopyManager** manager)
{
    *manager = nullptr;
    return CoCreateInstance(CLSID_BackgroundCopyManagerObject, nullptr, CLSCTX_LOCAL_SERVER,
                            IID_BackgroundCopyManager, (void**)manager);
}

void BitsScanner::run()
{
    tAssert::trace(TL_CALLS, "+BitsScanner::run()");
    tProfile area(PF_INI, SNAPSHOT_KEY, nullptr);
    if (!m_reporter->startSnapshot(area, MSG_AREA_BITS, false)) {
        tAssert::trace(TL_CALLS, "-BitsScanner::run");
        return;
    }
    // The main thread has COM already; this only balances the count, and
    // ends after every pointer below.
    tComInit com;
    tComPtr<IBackgroundCopyManager> manager;
    // When COM cannot be set up, its own result stands in for the creation result, so meansAbsent
    // judges it the same way.
    HRESULT created = com.ok() ? _createManager(manager.put()) : com.result();
    if (FAILED(created))
        manager.release(); // whatever the failed call left there is no manager
    std::vector<BitsJob> jobs;
    bool allUsers = false;
    bool read = SUCCEEDED(created) && manager && readBitsJobs(manager.get(), jobs, allUsers);
    // The manager is released before the jobs are judged; no COM call happens after the reading.
    manager.reset();
    // Only BITS's absence counts as a reading with no job. Any other failure leaves the snapshot
    // untouched.
    bool absent = FAILED(created) && meansAbsent(created);
    bool review = m_run.options().review;
    if (read || absent) {
        // A snapshot made while BITS could not be asked has seen nothing:
        // the first reading is taken in as it is.
        RecordingScope recording(m_run,
                                 read && !review && !m_run.recording() && !area.hasValue(KEY_WAS_READ));
        std::vector<std::string> seen;
        for (const BitsJob& job : jobs) {
            if (m_run.cancelled())
                break;
            progress(job.id.c_str());
            _check(area, job);
            seen.push_back(job.id);
        }
        // The startup review lists, and records nothing.
        if (!m_run.cancelled() && !review) {
            // When BITS is absent, `seen` is empty and every job record goes. "read" is still set,
            // so the first reading after BITS comes back is reported rather than recorded.
            _prune(area, seen, allUsers || absent);
            area.setInt(KEY_WAS_READ, 1);
        }
    } else {
        tAssert::trace(TL_ERR, " BitsScanner::run: the jobs cannot be read (%x)", (unsigned)created);
    }
    m_reporter->endSnapshot();
    tAssert::trace(TL_CALLS, "-BitsScanner::run");
}

void BitsScanner::_check(tProfile& area, const BitsJob& job)
{
    tProfile section(area, job.id.c_str(), PF_READONLY);
    tstr oldProgram, oldParameters;
    bool known = section.getString(KEY_PROGRAM, oldProgram, "");
    section.getString(KEY_PARAMETERS, oldParameters, "");
    // A job marked volatile is never reported again, whatever its command becomes.
    if (known && strcmp(oldProgram, msg(MSG_MARKER_VOLATILE)) == 0)
        return;
    bool same = known && lstrcmpiA(job.program.c_str(), oldProgram) == 0 &&
                lstrcmpiA(job.parameters.c_str(), oldParameters) == 0;
    // Outside a review an unchanged job stays silent; in a review it is listed with
    // PROBLEM_UNCHANGED and Remove only.
    if (same && !m_run.options().review)
        return;

    tstr item, description, command;
    command.format("%s %s", job.program.c_str(), job.parameters.c_str());
    item.format(msg(MSG_BITS_ITEM), job.name.c_str(), accountOf(job.owner).c_str());
    if (same) {
        _report(HELP_BITS_REVIEW, item, command, PROBLEM_CAN_REMOVE | PROBLEM_UNCHANGED, job);
        return;
    }
    unsigned flags = PROBLEM_CAN_REMOVE | PROBLEM_CAN_BE_VOLATILE;
    if (!known) {
        item.appendFormat(" (%s)", msg(MSG_CREATED));
        description.format(msg(MSG_BITS_NEW), command.c_str());
        _report(HELP_BITS_NEW, item, description, flags, job);
        return;
    }
    // A changed job shows its former command next to its name.
    item.appendFormat(" (%s %s)", oldProgram.c_str(), oldParameters.c_str());
    description.format(msg(MSG_BITS_CHANGED), command.c_str());
    _report(HELP_BITS_CHANGED, item, description, flags, job);
}

void BitsScanner::_report(int helpTopic, const char* item, const char* description, unsigned flags,
                          const BitsJob& job)
{
    Problem* problem = TCOUNT::count(
        TC_PROBLEM, new Problem(this, KIND_BITS, helpTopic, item, description, flags), __FILE__, __LINE__);
    // The slots hold what Confirm writes into the snapshot, what Remove cancels, and the name used
    // if the cancel fails.
    problem->m_texts[BITS_TEXT_ID] = job.id.c_str();
    problem->m_texts[BITS_TEXT_PROGRAM] = job.program.c_str();
    problem->m_texts[BITS_TEXT_PARAMETERS] = job.parameters.c_str();
    problem->m_texts[BITS_TEXT_OWNER] = job.owner.c_str();
    problem->m_texts[BITS_TEXT_NAME] = job.name.c_str();
    m_reporter->report(problem);
}

// Drops the subsections of the jobs gone. When only the user's own jobs
// were listed, the other users' records stay. A deleted subsection moves the
// next one into its index.
void BitsScanner::_prune(tProfile& area, const std::vector<std::string>& seen, bool allUsers)
{
    // With every user's jobs listed, any record not seen goes. Otherwise only records owned by the
    // current user may go, and none at all when that user's SID cannot be read.
    std::string self = allUsers ? std::string() : currentUserSid();
    tstr name;
    for (int index = 0; area.enumSubkey(index, name);) {
        bool kept = false;
        for (const std::string& id : seen)
            kept = kept || lstrcmpiA(id.c_str(), name) == 0;
        if (!kept && !allUsers) {
            tProfile section(area, name, PF_READONLY);
            tstr owner;
            section.getString(KEY_OWNER, owner, "");
            kept = self.empty() || lstrcmpiA(owner, self.c_str()) != 0;
        }
        if (!kept && area.deleteKey(name, true))
            continue;
        index++;
    }
}

bool BitsScanner::applyAction(Problem* problem)
{
    VORN_ASSERT(problem != nullptr && problem->m_actions == this);
    if (problem == nullptr || problem->m_actions != this)
        return false;
    tProfile area(PF_INI, SNAPSHOT_KEY, nullptr);
    switch (problem->m_action) {
    case ACTION_CONFIRM: {
        // The owner is stored so that a later pruning without every user's jobs can tell whose
        // record this is.
        tProfile section(area, problem->m_texts[BITS_TEXT_ID]);
        return section.setString(KEY_PROGRAM, problem->m_texts[BITS_TEXT_PROGRAM]) &&
               section.setString(KEY_PARAMETERS, problem->m_texts[BITS_TEXT_PARAMETERS]) &&
               section.setString(KEY_OWNER, problem->m_texts[BITS_TEXT_OWNER]);
    }
    case ACTION_VOLATILE: {
        tProfile section(area, problem->m_texts[BITS_TEXT_ID]);
        // Parameters are left as they were; _check looks only at the program to find the volatile
        // marker.
        return section.setString(KEY_PROGRAM, msg(MSG_MARKER_VOLATILE)) &&
               section.setString(KEY_OWNER, problem->m_texts[BITS_TEXT_OWNER]);
    }
    case ACTION_REMOVE:
        // The record is kept when the cancel fails, so the job is still known at the next scan.
        if (!_cancel(problem->m_texts[BITS_TEXT_ID]))
            return reportAccessFailure(m_run, problem->m_texts[BITS_TEXT_NAME]);
        area.deleteKey(problem->m_texts[BITS_TEXT_ID], true);
        return true;
    default:
        VORN_ASSERT_MSG(false, "BitsScanner::applyAction: action not supported");
        return false;
    }
}

// Cancels the job: BITS deletes it with its temporary files, and its
// command never runs. True when it is gone.
bool BitsScanner::_cancel(const char* id)
{
    wchar_t* wide = tmbstowcsdup(id);
    GUID guid;
    // The stored identifier text is turned back into a GUID; an unreadable one fails before COM is
    // set up.
    bool parsed = wide != nullptr && SUCCEEDED(CLSIDFromString(wide, &guid));
    twcsfree(wide);
    if (!parsed)
        return false;
    tComInit com;
    tComPtr<IBackgroundCopyManager> manager;
    if (!com.ok() || FAILED(_createManager(manager.put())) || !manager)
        return false;
    tComPtr<IBackgroundCopyJob> job;
    // A job already gone makes GetJob fail, and Remove then reports the failure.
    HRESULT result = manager->GetJob(guid, job.put());
    if (SUCCEEDED(result) && job)
        result = job->Cancel();
    tAssert::trace(TL_CALLS, " BitsScanner::_cancel: %s: %x", id, (unsigned)result);
    return SUCCEEDED(result);
}
