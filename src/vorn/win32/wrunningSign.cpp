// The running sign: a named mutex held open while the program runs (see
// wrunningSign.h).
#include "win32/wrunningSign.h"

#include <windows.h>

#include <string>

namespace {

const char GLOBAL_PREFIX[] = "Global\\";

// Security that lets every user open the sign for SYNCHRONIZE and for nothing
// else, so that the setup, run as another user, sees it and nobody can take
// it over. The creator's own handle has the rights it asked for all the same.
// Where the system has no security (Windows 9x) the calls fail and the sign
// is made with the defaults.
class SignSecurity {
public:
    SignSecurity()
    {
        ACL* acl = (ACL*)m_aclBuffer;
        m_ready = InitializeAcl(acl, sizeof m_aclBuffer, ACL_REVISION) &&
                  AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE, &m_everyone) &&
                  InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                  SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE);
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.lpSecurityDescriptor = &m_descriptor;
        m_attributes.bInheritHandle = FALSE;
    }
    SignSecurity(const SignSecurity&) = delete;
    SignSecurity& operator=(const SignSecurity&) = delete;

    // Null: the system's defaults.
    SECURITY_ATTRIBUTES* attributes() { return m_ready ? &m_attributes : nullptr; }

private:
    SID m_everyone = {SID_REVISION, 1, SECURITY_WORLD_SID_AUTHORITY, {SECURITY_WORLD_RID}}; // S-1-1-0
    DWORD m_aclBuffer[16]; // aligned, as an ACL must be
    SECURITY_DESCRIPTOR m_descriptor;
    SECURITY_ATTRIBUTES m_attributes;
    bool m_ready;
};

// Opens the sign `fullName` when it exists, else creates it. Twice: a sign
// that another instance creates between the open and the create (which then
// cannot open it with all rights) is opened the second time. False when the
// name is taken by what we may not open, when it is not allowed here, or when
// the namespace does not exist.
bool holdName(const std::string& fullName, SignSecurity& security, tHandle& sign)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        sign.reset(OpenMutexA(SYNCHRONIZE, FALSE, fullName.c_str()));
        if (sign)
            return true;
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            return false;
        sign.reset(CreateMutexA(security.attributes(), FALSE, fullName.c_str()));
        if (sign)
            return true;
    }
    return false;
}

// True when the name exists: opened, or refused for its security or its kind.
bool nameTaken(const std::string& fullName)
{
    tHandle sign(OpenMutexA(SYNCHRONIZE, FALSE, fullName.c_str()));
    if (sign)
        return true;
    DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE;
}

} // namespace

WU_RunningSign WU_holdRunningSign(const char* name, tHandle& sign)
{
    SignSecurity security;
    if (holdName(GLOBAL_PREFIX + std::string(name), security, sign))
        return WU_SIGN_GLOBAL;
    // Not allowed in the machine-wide namespace, taken there by someone
    // else, or no such namespace (Windows 9x, NT 4 without Terminal Services).
    if (holdName(name, security, sign))
        return WU_SIGN_SESSION;
    sign.reset();
    return WU_SIGN_NONE;
}

bool WU_isRunningSignHeld(const char* name)
{
    return nameTaken(GLOBAL_PREFIX + std::string(name)) || nameTaken(name);
}
