// The window framework: creation, the modal loop and its close timer,
// closing (refused, forced, from another thread), the routing of mouse and
// tray events, stored positions and the layout operations.
#include "win32/twindow.h"

#include "t_assert.h"
#include "tprofile.h"

#include "assert_capture.h"
#include "test_resources.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Name of the dialog template that create() loads; the controls with the IDC_TEST ids are found in
// the window it makes.
const char TEST_TEMPLATE[] = "testDlg";

// A handler that records what reaches it.
class Recorder : public tWindowHandler {
public:
    // The window gets this handler at construction, so every callback of that window lands in this
    // Recorder's counters and event list.
    Recorder() : window(this) {}
    ~Recorder()
    {
        // Closing here, before the tWindow member is destroyed, avoids the assertion a tWindow
        // raises when destroyed with its window open; force gets past a canClose that refuses.
        if (window.handle())
            window.close(0, true);
    }

    void onInit() override { ++inits; }
    void onLocalize() override { ++localizes; }
    bool onCommand(int id, int code) override
    {
        events.push_back("command " + std::to_string(id));
        // IDOK closes the window with result 5, which the modal test expects back from execute;
        // other ids are only recorded and return false.
        if (id == IDOK)
            return window.close(5, false);
        return false;
    }
    void onMouseButton(int event, int x, int y) override
    {
        events.push_back("button " + std::to_string(event));
    }
    // Records whether a session end asked, and answers with allowClose so a test can refuse.
    bool canClose(bool systemShutdown) override
    {
        events.push_back(systemShutdown ? "canClose shutdown" : "canClose");
        return allowClose;
    }
    void onTrayEvent(int event) override { events.push_back("tray " + std::to_string(event)); }

    tWindow window;
    std::vector<std::string> events;
    bool allowClose = true;
    int inits = 0;
    int localizes = 0;
};

// A missing control fails the test without stopping it, and an all-zero rectangle is returned.
RECT controlRect(tWindow& window, int id)
{
    RECT rect = {};
    EXPECT_TRUE(window.getControlRect(id, rect)) << "control " << id;
    return rect;
}

int width(const RECT& r)
{
    return r.right - r.left;
}

int height(const RECT& r)
{
    return r.bottom - r.top;
}

} // namespace

TEST(Window, ExecuteWithoutAWindowGivesMinusOne)
{
    Recorder recorder;
    // Before create there is no window to run, so execute returns -1 and makes none.
    EXPECT_EQ(recorder.window.execute(false, true), -1);
    EXPECT_EQ(recorder.window.handle(), nullptr);
}

TEST(Window, CreationInitialisesLocalizesAndGivesTheFont)
{
    Recorder recorder;
    ASSERT_TRUE(recorder.window.create(TEST_TEMPLATE, nullptr, nullptr));
    HWND window = recorder.window.handle();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(recorder.window.isRunning());
    EXPECT_TRUE(recorder.window.flags() & tWindow::TW_DIALOG);
    // create calls onInit and onLocalize once each; refresh below calls onLocalize again and
    // leaves the font on the controls.
    EXPECT_EQ(recorder.inits, 1);
    EXPECT_EQ(recorder.localizes, 1);
    ASSERT_NE(recorder.window.font(), nullptr);
    // Each control of the template gets the window's font, read back with WM_GETFONT.
    for (int id : {IDC_TEST_LABEL, IDC_TEST_BUTTON, IDC_TEST_EDIT, IDC_TEST_CHECK})
        EXPECT_EQ((HFONT)SendDlgItemMessageA(window, id, WM_GETFONT, 0, 0), recorder.window.font()) << id;

    recorder.window.refresh();
    EXPECT_EQ(recorder.localizes, 2);
    EXPECT_EQ((HFONT)SendDlgItemMessageA(window, IDC_TEST_LABEL, WM_GETFONT, 0, 0), recorder.window.font());

    // With canClose allowing it, close destroys the window, clears the handle and keeps 3 as the
    // result.
    EXPECT_TRUE(recorder.window.close(3, false));
    EXPECT_EQ(recorder.window.handle(), nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(recorder.window.result(), 3);
}

TEST(Window, AMissingTemplateIsAnAssertion)
{
    AssertCapture capture;
    Recorder recorder;
    EXPECT_FALSE(recorder.window.create("noSuchTemplate", nullptr, nullptr));
    EXPECT_EQ(capture.count(), 1);
    EXPECT_EQ(recorder.window.handle(), nullptr);
}

TEST(Window, TheCloseTimerEndsAModalWindow)
{
    Recorder recorder;
    // Set before create, so the window runs a 300 ms close timer; execute then returns the result
    // set beforehand, 9. The lower bound of 250 leaves room for the tick count's coarse steps.
    recorder.window.setTimeout(300);
    ASSERT_TRUE(recorder.window.create(TEST_TEMPLATE, nullptr, nullptr));
    recorder.window.setResult(9);
    DWORD start = GetTickCount();
    EXPECT_EQ(recorder.window.execute(false, true), 9);
    DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 250u);
    EXPECT_LT(elapsed, 10000u);
    EXPECT_EQ(recorder.window.handle(), nullptr);
}

TEST(Window, ACommandClosesAModalWindowWithItsResult)
{
    Recorder recorder;
    ASSERT_TRUE(recorder.window.create(TEST_TEMPLATE, nullptr, nullptr));
    // Posted, not sent, so it is handled only inside the modal loop of execute; onCommand then
    // closes with 5, which execute returns.
    PostMessageA(recorder.window.handle(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_EQ(recorder.window.execute(true, true), 5);
    EXPECT_EQ(recorder.window.handle(), nullptr);
}

TEST(Window, ARefusedCloseLeavesTheWindowOpenUnlessForced)
{
    Recorder recorder;
    recorder.allowClose = false;
    ASSERT_TRUE(recorder.window.create(TEST_TEMPLATE, nullptr, nullptr));
    // A refused close returns false and the window keeps running; a forced one closes it anyway
    // and stores its result, 2.
    EXPECT_FALSE(recorder.window.close(1, false));
    EXPECT_NE(recorder.window.handle(), nullptr);
    EXPECT_TRUE(recorder.window.isRunning());
    EXPECT_TRUE(recorder.window.close(2, true));
    EXPECT_EQ(recorder.window.handle(), nullptr);
    EXPECT_EQ(recorder.window.result(), 2);

    // The end of the Windows session asks too, and is refused likewise.
    recorder.events.clear();
    ASSERT_TRUE(recorder.window.create(TEST_TEMPLATE, nullptr, nullptr));
    // The session end goes through canClose with systemShutdown true, and the refusal becomes
    // FALSE; the forced close then removes the window.
    EXPECT_EQ(SendMessageA(recorder.window.handle(), WM_QUERYENDSESSION, 0, 0), FALSE);
    EXPECT_EQ(recorder.events, std::vector<std::string>({"canClose shutdown"}));
    recorder.window.close(0, true);
}

// A window running modal in its own thread, closed from this one: close()
// returns only once that thread has destroyed the window.
TEST(Window, CloseFromAnotherThreadWaitsForTheWindowsThread)
{
    Recorder recorder;
    std::atomic<int> result(-100);
    // The window belongs to this thread, which creates it and runs the modal loop; execute there
    // returns the result given to close from the test thread.
    std::thread owner([&] {
        if (recorder.window.create(TEST_TEMPLATE, nullptr, nullptr))
            result = recorder.window.execute(false, true);
    });
    // Polls every 10 ms for at most about 10 s until the other thread has a handle and a running
    // window, so close() meets execute in progress.
    for (int waited = 0; !(recorder.window.isRunning() && recorder.window.handle()) && waited < 10000;
         waited += 10)
        Sleep(10);
    ASSERT_NE(recorder.window.handle(), nullptr);
    EXPECT_TRUE(recorder.window.close(7, false));
    EXPECT_EQ(recorder.window.handle(), nullptr);
    owner.join();
    // The owner thread's execute returned the 7 passed to close from this thread.
    EXPECT_EQ(result, 7);
}

TEST(Window, MouseButtonsAndTrayEventsReachTheHandler)
{
    Recorder recorder;
    ASSERT_TRUE(recorder.window.create(TEST_TEMPLATE, nullptr, nullptr));
    HWND window = recorder.window.handle();
    // Client coordinates inside the window; each of the three messages below at this point is
    // recorded as one button event.
    LPARAM inside = MAKELPARAM(3, 3);
    SendMessageA(window, WM_RBUTTONDBLCLK, 0, inside);
    SendMessageA(window, WM_LBUTTONDOWN, 0, inside);
    SendMessageA(window, WM_LBUTTONUP, 0, inside);
    SendMessageA(window, WM_LBUTTONDOWN, 0, MAKELPARAM(5000, 3)); // outside the client area: nothing
    EXPECT_EQ(recorder.events, std::vector<std::string>({"button 3", "button 4", "button 0", "button 1"}));

    recorder.events.clear();
    // For the tray callback the mouse message travels in lParam, and the handler gets the event
    // code for it.
    SendMessageA(window, WM_TRAY_CALLBACK, 0, WM_LBUTTONDBLCLK);
    SendMessageA(window, WM_TRAY_CALLBACK, 0, WM_MOUSEMOVE); // no button event
    SendMessageA(window, WM_TRAY_CALLBACK, 0, WM_RBUTTONUP);
    SendMessageA(window, WM_TRAY_CALLBACK, 0, WM_MBUTTONDOWN);
    EXPECT_EQ(recorder.events, std::vector<std::string>({"tray 2", "tray 4", "tray 5"}));
    recorder.window.close(0, false);
}

TEST(Window, ButtonEventsOfMouseMessages)
{
    const struct {
        UINT message;
        int event;
    } cases[] = {
        {WM_LBUTTONDOWN, TB_LEFT_DOWN},  {WM_LBUTTONUP, TB_LEFT_UP},  {WM_LBUTTONDBLCLK, TB_LEFT_DOUBLE},
        {WM_RBUTTONDOWN, TB_RIGHT_DOWN}, {WM_RBUTTONUP, TB_RIGHT_UP}, {WM_MBUTTONDOWN, TB_MIDDLE_DOWN},
        {WM_MBUTTONUP, TB_MIDDLE_UP},    {WM_MOUSEMOVE, TB_NONE},     {WM_RBUTTONDBLCLK, TB_NONE}};
    // Mouse moves and right double clicks map to TB_NONE.
    for (const auto& c : cases)
        EXPECT_EQ(TW_buttonEvent(c.message), c.event) << c.message;
}

TEST(Window, ATimerWithoutHandlerIsAnAssertion)
{
    Recorder recorder;
    ASSERT_TRUE(recorder.window.create(TEST_TEMPLATE, nullptr, nullptr));
    AssertCapture capture;
    // Timer id 5 has no handler, so exactly one assertion is raised and its text mentions the
    // timer.
    SendMessageA(recorder.window.handle(), WM_TIMER, 5, 0);
    EXPECT_EQ(capture.count(), 1);
    EXPECT_NE(capture.last().find("timer"), std::string::npos) << capture.last();
    recorder.window.close(0, false);
}

TEST(Window, AWindowObjectDestroyedBeforeItsWindowClosesItByForce)
{
    HWND window = nullptr;
    // Declared outside the block so it still counts when the assertion fires during delete.
    AssertCapture capture;
    {
        // The handler outlives the window object here: only the object goes.
        Recorder recorder;
        // On the heap so it can be deleted while its handler still lives; the Recorder's own
        // window member is never created, so the Recorder's destructor closes nothing.
        tWindow* other = new tWindow(&recorder);
        ASSERT_TRUE(other->create(TEST_TEMPLATE, nullptr, nullptr));
        window = other->handle();
        delete other;
    }
    EXPECT_FALSE(IsWindow(window));
    ASSERT_EQ(capture.count(), 1);
    EXPECT_NE(capture.last().find("destroyed while its window exists"), std::string::npos) << capture.last();
}

// ---- Positions

TEST(Window, StoredPositionsResolvedOnTheScreen)
{
    const struct {
        const char* stored;
        int flags;
        tWindowPlacement expected;
    } cases[] = {
        // Off the bottom right of an 800 x 600 screen: pulled back on it.
        {"900,700,400,300", 0, {400, 300, 400, 300, true, true}},
        {"10,20,300,200", 0, {10, 20, 300, 200, true, true}},
        // Bit 0: the position only, the current size stays.
        {"10,20,300,200", 1, {10, 20, 250, 150, false, true}},
        // Larger than the screen: the screen's size.
        {"-5,-5,1000,700", 0, {0, 0, 800, 600, true, true}},
        // Not exactly four integers: the defaults at the current size.
        {"10,20", 0, {100, 100, 250, 150, false, false}},
        {"10,20,30", 0, {100, 100, 250, 150, false, false}},
        {"10,20,30,40,50", 0, {100, 100, 250, 150, false, false}},
        {"10,20,30,40x", 0, {100, 100, 250, 150, false, false}},
        {nullptr, 0, {100, 100, 250, 150, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        // Defaults 100,100, current size 250 x 150, screen 800 x 600. For "900,700,400,300" the
        // size fits, so x becomes 800 - 400 = 400 and y 600 - 300 = 300.
        tWindowPlacement place = tWindow::resolvePosition(c.stored, c.flags, 100, 100, 250, 150, 800, 600);
        EXPECT_EQ(place.x, c.expected.x);
        EXPECT_EQ(place.y, c.expected.y);
        EXPECT_EQ(place.width, c.expected.width);
        EXPECT_EQ(place.height, c.expected.height);
        EXPECT_EQ(place.resize, c.expected.resize);
        EXPECT_EQ(place.stored, c.expected.stored);
    }
}

TEST(Window, PositionSavedAndRestored)
{
    // Under HKEY_CURRENT_USER, and deleted at the end of the test.
    const char* const KEY = "software\\Pellmark\\OrvaneWindowTest";
    Recorder recorder;
    ASSERT_TRUE(recorder.window.create(TEST_TEMPLATE, nullptr, nullptr));
    HWND window = recorder.window.handle();
    // The frame becomes 40,50 at 330 x 220, which savePosition stores as "x,y,w,h" under the
    // prefix followed by windowPosition.
    SetWindowPos(window, nullptr, 40, 50, 330, 220, SWP_NOZORDER);
    {
        tProfile profile(HKEY_CURRENT_USER, KEY, 0);
        ASSERT_TRUE(recorder.window.savePosition(profile, "test"));
        tstr stored;
        EXPECT_TRUE(profile.getString("testwindowPosition", stored, ""));
        EXPECT_STREQ(stored, "40,50,330,220");
    }
    SetWindowPos(window, nullptr, 5, 5, 200, 100, SWP_NOZORDER);
    {
        tProfile profile(HKEY_CURRENT_USER, KEY, 0);
        // The first restore applies 40,50 at 330 x 220. The second finds nothing under "other",
        // returns false and moves to the defaults 60,70 at the current size, so the frame ends at
        // 60,70 with the 330 x 220 from the first restore.
        EXPECT_TRUE(recorder.window.restorePosition(profile, 0, "test", 100, 100));
        EXPECT_FALSE(recorder.window.restorePosition(profile, 0, "other", 60, 70));
    }
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 60);
    EXPECT_EQ(frame.top, 70);
    EXPECT_EQ(width(frame), 330);
    EXPECT_EQ(height(frame), 220);
    recorder.window.close(0, false);
    RegDeleteKeyA(HKEY_CURRENT_USER, KEY);
}

// ---- Layout

TEST(Window, ControlsPlacedBesideOthers)
{
    Recorder recorder;
    ASSERT_TRUE(recorder.window.create(TEST_TEMPLATE, nullptr, nullptr));
    tWindow& window = recorder.window;
    // Moves the button to 200,100, leaving room for the label on every side of it.
    window.moveControl(IDC_TEST_BUTTON, 200, 100, true);
    RECT reference = controlRect(window, IDC_TEST_BUTTON);
    RECT label = controlRect(window, IDC_TEST_LABEL);
    int w = width(label), h = height(label);
    // The last two arguments of placeControl shift the label 6 to the right and 2 down from the
    // side it is put on. Side -1 gives x = X - w - 6 and y = Y + 2; side 2 centres it vertically
    // at Y + H/2 - h/2 + 2; side -3 aligns the bottoms. The label keeps its width.
    int X = reference.left, Y = reference.top, W = width(reference), H = height(reference);
    const struct {
        int side, verticalSide, x, y;
    } cases[] = {
        {-1, 0, X - w - 6, Y + 2},
        {1, 0, X + W + 6, Y + 2},
        {2, 0, X + W + 6, Y + H / 2 - h / 2 + 2},
        {-3, 0, X - w - 6, Y + H - h + 2},
        {0, -1, X + 6, Y - h - 2},
        {0, 1, X + 6, Y + H + 2},
        {0, 2, X + W / 2 - w / 2 + 6, Y + H + 2},
        {0, 3, X + W - w + 6, Y + H + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + "/" + std::to_string(c.verticalSide));
        window.placeControl(IDC_TEST_LABEL, IDC_TEST_BUTTON, c.side, c.verticalSide, 6, 2);
        RECT placed = controlRect(window, IDC_TEST_LABEL);
        EXPECT_EQ(placed.left, c.x);
        EXPECT_EQ(placed.top, c.y);
        EXPECT_EQ(width(placed), w);
    }
    AssertCapture capture;
    // A side and a vertical side at once raise one assertion.
    window.placeControl(IDC_TEST_LABEL, IDC_TEST_BUTTON, 1, 1, 0, 0);
    EXPECT_EQ(capture.count(), 1) << "one side only";
    window.close(0, false);
}

TEST(Window, ARemovedControlClosesItsGap)
{
    Recorder recorder;
    ASSERT_TRUE(recorder.window.create(TEST_TEMPLATE, nullptr, nullptr));
    tWindow& window = recorder.window;
    HWND handle = window.handle();
    RECT before, after;
    GetWindowRect(handle, &before);
    RECT check = controlRect(window, IDC_TEST_CHECK);
    RECT below = controlRect(window, IDC_TEST_BELOW);
    // The distance between the tops of the two stacked controls, by which the window shrinks.
    int gap = below.top - check.top;
    // Hides the check box, moves the listed control up by gap and shortens the window by the same
    // amount.
    window.removeControl(IDC_TEST_CHECK, {IDC_TEST_BELOW});
    GetWindowRect(handle, &after);
    EXPECT_FALSE(IsWindowVisible(window.control(IDC_TEST_CHECK)));
    EXPECT_EQ(height(after), height(before) - gap);
    EXPECT_EQ(controlRect(window, IDC_TEST_BELOW).top, below.top - gap);

    // The last control: the window ends where it began.
    window.removeControl(IDC_TEST_BELOW);
    RECT client;
    GetClientRect(handle, &client);
    EXPECT_EQ(client.bottom, below.top - gap);

    // Fitting to a control, and the client size.
    ASSERT_TRUE(window.fitToControl(IDC_TEST_BUTTON, 10));
    RECT button = controlRect(window, IDC_TEST_BUTTON);
    GetClientRect(handle, &client);
    EXPECT_EQ(client.right, button.right + 10);
    EXPECT_EQ(client.bottom, button.bottom + 10);
    // Sets the client area, not the frame, to exactly 321 x 123.
    window.setClientSize(321, 123, true);
    GetClientRect(handle, &client);
    EXPECT_EQ(client.right, 321);
    EXPECT_EQ(client.bottom, 123);
    EXPECT_FALSE(window.fitToControl(999, 10));
    window.close(0, false);
}

TEST(Window, ControlsMadeAtRunTime)
{
    Recorder recorder;
    ASSERT_TRUE(recorder.window.create(TEST_TEMPLATE, nullptr, nullptr));
    // Id 300, class, style, extended style 0, text, width 80, height 24, then x 7 and y 9 in
    // client coordinates. The control is then found by its id and carries WS_EX_NOPARENTNOTIFY
    // even though 0 was passed.
    HWND button = recorder.window.createControl(300, "Button", BS_PUSHBUTTON, 0, "Made", 80, 24, 7, 9);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(recorder.window.control(300), button);
    RECT rect = controlRect(recorder.window, 300);
    EXPECT_EQ(rect.left, 7);
    EXPECT_EQ(rect.top, 9);
    EXPECT_EQ(width(rect), 80);
    EXPECT_TRUE(GetWindowLongA(button, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY);
    recorder.window.close(0, false);
}
