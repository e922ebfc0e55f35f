// The handle owners of t_handle.h: a handle is released exactly once, on
// destruction, reset or close; a move hands it over; release() gives it up;
// close() tells what the system answered.
#include "t_handle.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// ---- The ownership rules, on a stand-in handle whose releases are counted.

std::vector<int> g_closed; // every handle released, in order
// Chosen apart from 0, the empty value, and from the handles 1, 2 and 3 the cases use, so only the
// case that asks for a refusal gets one.
const int REFUSED = 99;    // a handle whose release the "system" refuses

// Traits for tOwnedHandle over plain ints: no system call is made, and the global list lets each
// case see which handles the owner released and in what order.
struct CountingTraits {
    typedef int type;
    // The owner's empty value: a default owner holds 0, valid() is false on it, and put() first
    // exposes it, as the put case checks by reading 0 through the pointer.
    static int empty() { return 0; }
    static bool close(int handle)
    {
        // Recorded before answering, so a refused release still shows up once in the list, as the
        // REFUSED case expects.
        g_closed.push_back(handle);
        return handle != REFUSED;
    }
};
typedef tOwnedHandle<CountingTraits> tCounted;

// One row of the ownership table: run is called with the global list cleared, and the list is
// compared with closed only after run returns, when every owner made inside it has been destroyed.
struct OwnershipCase {
    const char* name;
    std::function<void()> run; // works on owners; every one of them is gone at its end
    std::vector<int> closed;   // the handles released, in order
};

TEST(tOwnedHandle, ReleasesEachHandleOnce)
{
    // Each lambda holds its owners as locals, so the destructors' releases are part of the
    // recorded list, and a handle released twice would show up twice.
    const OwnershipCase cases[] = {
        {"an empty owner releases nothing", [] { tCounted owner; }, {}},
        {"the destructor releases", [] { tCounted owner(1); }, {1}},
        {"reset releases the old handle, the destructor the new",
         [] {
             tCounted owner(1);
             // Releases 1 at once; 2 goes when owner leaves the lambda, giving {1, 2}.
             owner.reset(2);
         },
         {1, 2}},
        {"reset to empty releases now, the destructor nothing",
         [] {
             tCounted owner(1);
             owner.reset();
             EXPECT_FALSE(owner.valid());
         },
         {1}},
        {"reset with the handle held keeps it",
         [] {
             tCounted owner(1);
             // Resetting to the handle already held must not release it; otherwise the destructor
             // would release 1 a second time and the list would read {1, 1}.
             owner.reset(1);
             EXPECT_EQ(1, owner.get());
         },
         {1}},
        {"close releases now, the destructor nothing",
         [] {
             tCounted owner(1);
             EXPECT_TRUE(owner.close());
             EXPECT_FALSE(owner.valid());
         },
         {1}},
        {"close of an empty owner releases nothing and says false",
         [] {
             tCounted owner;
             // Nothing reaches CountingTraits::close here, since the expected list is empty.
             EXPECT_FALSE(owner.close());
         },
         {}},
        {"close reports a refused release",
         [] {
             tCounted owner(REFUSED);
             // The refusal comes back as false, yet the owner is empty afterwards, so the
             // destructor does not try 99 again and it is listed only once.
             EXPECT_FALSE(owner.close());
             EXPECT_FALSE(owner.valid());
         },
         {REFUSED}},
        {"release gives the handle up",
         [] {
             tCounted owner(1);
             // After release the caller holds 1; the empty list shows that neither release nor the
             // destructor closed it.
             EXPECT_EQ(1, owner.release());
             EXPECT_FALSE(owner.valid());
         },
         {}},
        {"put releases the old handle and owns what is stored",
         [] {
             tCounted owner(1);
             // The old handle 1 is released first; the pointer then reaches the owner's storage,
             // which holds 0 until 2 is written through it, and the destructor releases that 2.
             int* out = owner.put();
             EXPECT_EQ(0, *out);
             *out = 2;
             EXPECT_EQ(2, owner.get());
         },
         {1, 2}},
        {"a move construction hands the handle over",
         [] {
             tCounted source(1);
             tCounted target(std::move(source));
             EXPECT_FALSE(source.valid());
             EXPECT_EQ(1, target.get());
         },
         {1}},
        {"a move assignment releases the target's handle first",
         [] {
             tCounted source(1);
             tCounted target(2);
             target = std::move(source);
             // Checked inside the lambda: so far only the target's old handle 2 is gone, and the
             // moved-in 1 is released at the end, giving {2, 1}.
             EXPECT_EQ(std::vector<int>({2}), g_closed);
             EXPECT_FALSE(source.valid());
             EXPECT_EQ(1, target.get());
         },
         {2, 1}},
        {"a move assignment to itself keeps the handle",
         [] {
             tCounted owner(1);
             tCounted& same = owner;
             // A move from the same object through a reference: the owner must neither release nor
             // lose 1, so only the destructor releases it.
             owner = std::move(same);
             EXPECT_EQ(1, owner.get());
         },
         {1}},
    };
    for (const OwnershipCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is global, so each case starts from an empty one; SCOPED_TRACE puts the case's
        // name on any failure inside it.
        g_closed.clear();
        c.run();
        EXPECT_EQ(c.closed, g_closed);
    }
}

TEST(tOwnedHandle, TellsWhetherItHoldsAHandle)
{
    tCounted owner;
    EXPECT_FALSE(owner.valid());
    // The owner converts to bool with the same answer as valid().
    EXPECT_FALSE(owner);
    owner.reset(3);
    EXPECT_TRUE(owner.valid());
    EXPECT_TRUE(owner);
    // Gives 3 up so that the destructor does not pass it to close.
    owner.release();
}

// ---- Real handles of each kind.

// The system still knows the kernel handle.
bool kernelHandleOpen(HANDLE handle)
{
    DWORD flags = 0;
    // GetHandleInformation fails on a handle the process no longer has, so this turns false once
    // the owner has closed it.
    return GetHandleInformation(handle, &flags) != 0;
}

bool keyOpen(HKEY key)
{
    // RegQueryInfoKeyA answers ERROR_SUCCESS only for an open key; the subkey count is asked for
    // just to make a real query.
    DWORD subkeys = 0;
    return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// Opens a handle into the owner, closes it, and checks what the owner and
// (where `isOpen` is given) the system say before and after.
template <class Owner>
void checkRealOwner(std::function<void(Owner&)> open, std::function<bool(typename Owner::handle_type)> isOpen)
{
    Owner owner;
    EXPECT_FALSE(owner.valid());
    open(owner);
    ASSERT_TRUE(owner.valid());
    // Kept so that the system can still be asked about the handle after the owner has let go of
    // it.
    typename Owner::handle_type handle = owner.get();
    if (isOpen) {
        EXPECT_TRUE(isOpen(handle));
    }
    EXPECT_TRUE(owner.close());
    EXPECT_FALSE(owner.valid());
    if (isOpen) {
        EXPECT_FALSE(isOpen(handle));
    }
    // A second close finds the owner empty and reports false.
    EXPECT_FALSE(owner.close()); // nothing left to close

    // The destructor releases it as well.
    {
        Owner scoped;
        open(scoped);
        ASSERT_TRUE(scoped.valid());
        // Copied out before the scope ends, so the check below looks at the handle the destructor
        // released.
        handle = scoped.get();
    }
    if (isOpen) {
        EXPECT_FALSE(isOpen(handle));
    }
}

TEST(tOwnedHandle, ReleasesEachKindOfSystemHandle)
{
    TempFolder temp("handle");
    std::string file = temp.file("owned.txt");
    // The file case opens with OPEN_EXISTING, so the file must exist first.
    ASSERT_TRUE(writeFile(file, "owned"));
    // The pattern matches at least owned.txt, so the search case gets a handle.
    std::string pattern = temp.file("*");

    struct Kind {
        const char* name;
        std::function<void()> check;
    };
    const Kind kinds[] = {
        {"tHandle: an event",
         [] {
             // An unnamed manual-reset event, created non-signaled.
             checkRealOwner<tHandle>([](tHandle& h) { h.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr)); },
                                     kernelHandleOpen);
         }},
        {"tFileHandle: a file",
         [&] {
             checkRealOwner<tFileHandle>(
                 [&](tFileHandle& h) {
                     h.reset(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
                 },
                 kernelHandleOpen);
         }},
        {"tFindHandle: a search",
         [&] {
             checkRealOwner<tFindHandle>(
                 [&](tFindHandle& h) {
                     WIN32_FIND_DATAA data;
                     h.reset(FindFirstFileA(pattern.c_str(), &data));
                 },
                 nullptr); // a closed search handle may not be used at all
         }},
        {"tRegKey: a key",
         [] {
             checkRealOwner<tRegKey>(
                 [](tRegKey& key) {
                     // put() hands the owner's storage to RegOpenKeyExA, which writes the opened
                     // key straight into the owner.
                     EXPECT_EQ(ERROR_SUCCESS,
                               RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, key.put()));
                 },
                 keyOpen);
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.check();
    }
}

TEST(tOwnedHandle, EachKindKnowsItsEmptyValue)
{
    // A failed CreateFile gives INVALID_HANDLE_VALUE; a failed OpenProcess null.
    tFileHandle file(CreateFileA("Z:\\no such folder\\no such file", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(file.valid());
    // The owner keeps what it was given: for a file owner the failed result INVALID_HANDLE_VALUE
    // is its empty value, not a held handle.
    EXPECT_EQ(INVALID_HANDLE_VALUE, file.get());
    // OpenProcess is expected to fail for this process id and give null, the empty value of
    // tHandle.
    tHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0xFFFFFFF0));
    EXPECT_FALSE(process.valid());
    EXPECT_EQ(nullptr, process.get());
    WIN32_FIND_DATAA data;
    tFindHandle search(FindFirstFileA("Z:\\no such folder\\*", &data));
    EXPECT_FALSE(search.valid());
    tRegKey key;
    EXPECT_NE(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\no such key\\anywhere", 0, KEY_READ, key.put()));
    // A failed open through put() leaves the owner empty.
    EXPECT_FALSE(key.valid());
}

TEST(tOwnedHandle, AMovedFileStaysOpenUntilItsLastOwnerEnds)
{
    TempFolder temp("handle");
    std::string path = temp.file("moved.txt");
    tFileHandle first(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(first.valid());
    // Kept to ask the system about the handle after the move.
    HANDLE handle = first.get();
    tFileHandle second(std::move(first));
    EXPECT_FALSE(first.valid());
    // A moved-from file owner holds INVALID_HANDLE_VALUE, its empty value, not null.
    EXPECT_EQ(INVALID_HANDLE_VALUE, first.get());
    EXPECT_TRUE(kernelHandleOpen(handle));
    // Opened without sharing: the file cannot be deleted while held.
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    second.reset();
    // reset() on the last owner closes the handle, after which the delete succeeds.
    EXPECT_FALSE(kernelHandleOpen(handle));
    EXPECT_TRUE(DeleteFileA(path.c_str()));
}

} // namespace
