// The running sign: held machine-wide while a program runs, open to every
// user for SYNCHRONIZE only, seen by a checker, and never stopped by a name
// that someone else took first.
#include "win32/wrunningSign.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// A name of this test's own, so that runs beside each other never meet.
std::string signName(const char* what)
{
    return std::string("Orvane.Test.") + what + "." + std::to_string(GetCurrentProcessId());
}

std::string globalName(const std::string& name)
{
    return "Global\\" + name;
}

// Who may take the name first, and in which namespaces.
enum Squatter { MUTEX_NOBODY_MAY_OPEN, EVENT };

tHandle squat(Squatter kind, const std::string& fullName)
{
    if (kind == EVENT)
        return tHandle(CreateEventA(nullptr, FALSE, FALSE, fullName.c_str()));
    // A DACL without any entry: no access for anyone.
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    DWORD aclBuffer[8];
    ACL* acl = (ACL*)aclBuffer;
    InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    return tHandle(CreateMutexA(&attributes, FALSE, fullName.c_str()));
}

} // namespace

TEST(RunningSign, IsSeenMachineWideWhileHeldAndGoneAfter)
{
    std::string name = signName("held");
    EXPECT_FALSE(WU_isRunningSignHeld(name.c_str()));
    {
        tHandle sign;
        ASSERT_EQ(WU_holdRunningSign(name.c_str(), sign), WU_SIGN_GLOBAL);
        EXPECT_TRUE(sign.valid());
        EXPECT_TRUE(WU_isRunningSignHeld(name.c_str()));
        // In the machine-wide namespace, where a program of another session sees it.
        tHandle seen(OpenMutexA(SYNCHRONIZE, FALSE, globalName(name).c_str()));
        EXPECT_TRUE(seen.valid()) << GetLastError();
    }
    EXPECT_FALSE(WU_isRunningSignHeld(name.c_str()));
}

// The setup, another user, opens it for SYNCHRONIZE; nobody may do more
// with it (the creator's own handle aside).
TEST(RunningSign, OpensForSynchronizeOnly)
{
    std::string name = signName("rights");
    tHandle sign;
    ASSERT_EQ(WU_holdRunningSign(name.c_str(), sign), WU_SIGN_GLOBAL);
    tHandle synchronize(OpenMutexA(SYNCHRONIZE, FALSE, globalName(name).c_str()));
    EXPECT_TRUE(synchronize.valid()) << GetLastError();
    for (DWORD access : {(DWORD)MUTEX_MODIFY_STATE, (DWORD)MUTEX_ALL_ACCESS}) {
        tHandle more(OpenMutexA(access, FALSE, globalName(name).c_str()));
        EXPECT_FALSE(more.valid()) << std::hex << access;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED) << std::hex << access;
    }
}

// A second instance (of this user or another) holds the same sign, which
// stays while either runs.
TEST(RunningSign, EveryInstanceHoldsTheSameSign)
{
    std::string name = signName("two");
    tHandle first, second;
    ASSERT_EQ(WU_holdRunningSign(name.c_str(), first), WU_SIGN_GLOBAL);
    ASSERT_EQ(WU_holdRunningSign(name.c_str(), second), WU_SIGN_GLOBAL);
    first.reset();
    EXPECT_TRUE(WU_isRunningSignHeld(name.c_str()));
    second.reset();
    EXPECT_FALSE(WU_isRunningSignHeld(name.c_str()));
}

// A name taken first by someone else: the program still runs, with the
// session's sign or none; a checker says it runs.
TEST(RunningSign, ANameTakenFirstNeverStopsTheProgram)
{
    const struct {
        Squatter kind;
        bool sessionToo;
        WU_RunningSign expected;
        bool orGlobal;
    } cases[] = {
        {EVENT, false, WU_SIGN_SESSION, false},
        {EVENT, true, WU_SIGN_NONE, false},
        // Windows refuses to open it, and the sign goes to the session; Wine
        // lets its maker open it for SYNCHRONIZE all the same.
        {MUTEX_NOBODY_MAY_OPEN, false, WU_SIGN_SESSION, true},
    };
    int index = 0;
    for (const auto& c : cases) {
        std::string name = signName("taken") + "." + std::to_string(index++);
        tHandle global = squat(c.kind, globalName(name));
        ASSERT_TRUE(global.valid()) << GetLastError();
        tHandle session;
        if (c.sessionToo) {
            session = squat(c.kind, name);
            ASSERT_TRUE(session.valid()) << GetLastError();
        }
        tHandle sign;
        WU_RunningSign got = WU_holdRunningSign(name.c_str(), sign);
        EXPECT_TRUE(got == c.expected || (c.orGlobal && got == WU_SIGN_GLOBAL)) << name << ": " << got;
        EXPECT_EQ(sign.valid(), got != WU_SIGN_NONE) << name;
        EXPECT_TRUE(WU_isRunningSignHeld(name.c_str())) << name;
        if (got == WU_SIGN_SESSION) {
            tHandle seen(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()));
            EXPECT_TRUE(seen.valid()) << name;
        }
    }
}
