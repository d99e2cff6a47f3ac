/*
 * Drives a simulated input layer through the INPUT injection calls and checks the window messages
 * it produces, as recorded in the WindowTest journal. The fixture resets injected input state
 * around every test, so pointer position, held keys and click history do not carry from one test
 * to the next. Most tests inject keys, moves, buttons, wheel turns or raw motion, pump, filter the
 * journal down to input messages and compare them in order with the expected window, message,
 * wParam and lParam. Other tests check key state queries, cursor loading and the cursor query,
 * pointer clamping, raw input registration, the mouse speed setting and the double-click rule on
 * its own.
 */
#include "os/windows/input/Input.h"

#include <gtest/gtest.h>

#include <set>

#include "os/tests/WindowTestSupport.h"
#include "os/windows/icons/Icon.h"
#include "os/windows/input/Keyboard.h"
#include "os/windows/Message.h"
#include "os/windows/timers/MessagePump.h"
#include "os/windows/input/MouseTracking.h"

using namespace HA::OS;
using HA::OS::Testing::Logged;
using HA::OS::Testing::WindowTest;

namespace {

class InputInjector : public WindowTest {
protected:
    void SetUp() override
    {
        // The base setup runs first so that windows and the journal exist before the injected
        // input state is cleared.
        WindowTest::SetUp();
        INPUT::reset();
    }
    void TearDown() override
    {
        // Clears held keys, buttons and pointer history before the base tears the windows down, so
        // no test sees what an earlier one pressed.
        INPUT::reset();
        WindowTest::TearDown();
    }

    // The logged input messages (keys, characters, pointer, leave, cursor query, raw).
    std::vector<Logged> input()
    {
        // Keeps the journal's order. WM_PARENTNOTIFY is kept because a press on a child is
        // announced to its parent through it.
        std::vector<Logged> out;
        for (const Logged& l : journal())
            if ((l.message >= WM_KEYFIRST && l.message <= WM_KEYLAST) ||
                (l.message >= WM_MOUSEFIRST && l.message <= WM_MOUSELAST) ||
                (l.message >= WM_NCMOUSEMOVE && l.message <= WM_NCMBUTTONDBLCLK) || l.message == WM_MOUSELEAVE ||
                l.message == WM_SETCURSOR || l.message == WM_INPUT || l.message == WM_PARENTNOTIFY)
                out.push_back(l);
        return out;
    }
    std::vector<Logged> takeInput()
    {
        // Pumps first so posted input reaches the window procedures and the journal, then clears
        // the journal so the next call returns only newer messages.
        pumpMessages();
        auto out = input();
        clearJournal();
        return out;
    }
};

// One message expected at a given position in the filtered journal.
struct Expected {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

void expectMessages(const std::vector<Logged>& got, const std::vector<Expected>& expected)
{
    // On a count mismatch the ASSERT leaves this helper at once, so the loop never indexes past
    // the shorter vector. The lParam is printed in hex because key lParams are bit fields.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].hwnd, expected[i].hwnd) << i;
        EXPECT_EQ(got[i].message, expected[i].message) << i;
        EXPECT_EQ(got[i].wParam, expected[i].wParam) << i;
        EXPECT_EQ(got[i].lParam, expected[i].lParam) << std::hex << got[i].lParam << " at " << i;
    }
}

}  // namespace

TEST_F(InputInjector, KeysCarryThePlatformsParameterBits)
{
    HWND hwnd = create(WS_POPUP | WS_VISIBLE);
    setFocus(hwnd);
    clearJournal();
    struct Step {
        int scan;
        bool down;
        bool extended;
        UINT message;
        WPARAM vk;
        DWORD lParam;
    };
    // lParam follows the Win32 key-message layout: repeat count 1 in the low word, scan code in
    // bits 16-23, extended flag in bit 24, 0x20000000 while Alt is held, 0x40000000 when the key
    // was already down and 0x80000000 on release. For example, 0xE03F0001 is scan 0x3F released
    // while Alt is still held. F10 alone still gives a system key but without the Alt bit, and Alt
    // pressed after Control gives a plain WM_KEYDOWN.
    const Step steps[] = {
        {0x1E, true, false, WM_KEYDOWN, 'A', 0x001E0001},
        {0x1E, true, false, WM_KEYDOWN, 'A', 0x401E0001},  // auto-repeat
        {0x1E, false, false, WM_KEYUP, 'A', 0xC01E0001},
        {0x38, true, false, WM_SYSKEYDOWN, VK_MENU, 0x20380001},
        // Alt+F5: Alt+F4 would close the window.
        {0x3F, true, false, WM_SYSKEYDOWN, WPARAM(0x74), 0x203F0001},
        {0x3F, false, false, WM_SYSKEYUP, WPARAM(0x74), 0xE03F0001},
        {0x38, false, false, WM_SYSKEYUP, VK_MENU, 0xC0380001},
        {0x44, true, false, WM_SYSKEYDOWN, VK_F10, 0x00440001},
        {0x44, false, false, WM_SYSKEYUP, VK_F10, 0xC0440001},
        {0x4D, true, true, WM_KEYDOWN, VK_RIGHT, 0x014D0001},
        {0x4B, true, false, WM_KEYDOWN, VK_LEFT, 0x004B0001},  // the keypad's, Num Lock off
        {0x1C, true, true, WM_KEYDOWN, VK_RETURN, 0x011C0001},
        {0x5B, true, true, WM_KEYDOWN, VK_LWIN, 0x015B0001},
        {0x1D, true, false, WM_KEYDOWN, VK_CONTROL, 0x001D0001},
        {0x38, true, false, WM_KEYDOWN, VK_MENU, 0x00380001},  // Control with Alt: no system key
        {0x38, false, false, WM_KEYUP, VK_MENU, 0xC0380001},
    };
    for (const Step& s : steps) {
        // Each step starts from an empty journal, and the character messages that some downs
        // produce are dropped, so exactly one key message must remain.
        clearJournal();
        ASSERT_TRUE(INPUT::key(s.scan, s.down, s.extended));
        std::vector<Logged> keys;
        for (const Logged& l : takeInput())
            if (l.message != WM_CHAR && l.message != WM_SYSCHAR)
                keys.push_back(l);
        expectMessages(keys, {{hwnd, s.message, s.vk, static_cast<LPARAM>(s.lParam)}});
    }
    // A scan code the injector does not map is refused.
    EXPECT_FALSE(INPUT::key(0x7F, true));
}

TEST_F(InputInjector, KeypadKeysFollowNumLock)
{
    HWND hwnd = create(WS_POPUP | WS_VISIBLE);
    setFocus(hwnd);
    clearJournal();
    // With Num Lock off, scan 0x4F is VK_END. Scan 0x45 toggles Num Lock, after which the same
    // scan code gives VK_NUMPAD1 (VK_NUMPAD0 + 1).
    ASSERT_TRUE(INPUT::tap(0x4F));
    ASSERT_TRUE(INPUT::tap(0x45));  // Num Lock on
    ASSERT_TRUE(INPUT::tap(0x4F));
    ASSERT_TRUE(INPUT::tap(0x45));  // and off again
    std::vector<WPARAM> downs;
    for (const Logged& l : takeInput())
        if (l.message == WM_KEYDOWN)
            downs.push_back(l.wParam);
    EXPECT_EQ(downs, (std::vector<WPARAM>{VK_END, VK_NUMLOCK, VK_NUMPAD0 + 1, VK_NUMLOCK}));
    // The low bit of the key state is the toggle, and two Num Lock taps leave it off.
    EXPECT_EQ(getKeyState(VK_NUMLOCK) & 1, 0);
}

TEST_F(InputInjector, AsyncStateChangesAtOnceThreadStateWhenTaken)
{
    HWND hwnd = create(WS_POPUP | WS_VISIBLE);
    setFocus(hwnd);
    // A first query clears any pressed-since bit left from before, so the next result shows only
    // this press.
    getAsyncKeyState(VK_SHIFT);
    ASSERT_TRUE(INPUT::key(0x2A, true));
    // The async state changes as soon as the key is injected: 0x8001 means the high bit is down
    // and the low bit means pressed since the last query.
    EXPECT_EQ(getAsyncKeyState(VK_SHIFT), std::int16_t(0x8001));
    EXPECT_EQ(getAsyncKeyState(VK_SHIFT), std::int16_t(0x8000)) << "pressed-since bit cleared by the query";
    // The thread's key state stays unpressed (the sign bit is clear) until the key message is
    // pumped.
    EXPECT_GE(getKeyState(VK_SHIFT), 0);
    pumpMessages();
    EXPECT_LT(getKeyState(VK_SHIFT), 0);
    ASSERT_TRUE(INPUT::key(0x2A, false));
    EXPECT_EQ(getAsyncKeyState(VK_SHIFT), 0);
    pumpMessages();
    EXPECT_GE(getKeyState(VK_SHIFT), 0);
    // The 256-byte keyboard state follows the thread state, with 0x80 as the down bit.
    BYTE state[256];
    ASSERT_TRUE(getKeyboardState(state));
    EXPECT_EQ(state[VK_SHIFT] & 0x80, 0);
    EXPECT_FALSE(getKeyboardState(nullptr));
}

TEST_F(InputInjector, NoFocusNoKeys)
{
    // With no focus window, a key has nowhere to go and is refused.
    EXPECT_FALSE(INPUT::key(0x1E, true));
}

TEST_F(InputInjector, PointerMessagesGoToTheWindowUnderThePointer)
{
    // Popup windows: the client area is the window.
    HWND a = create(WS_POPUP | WS_VISIBLE, nullptr, {}, u"a", 0, RECT{100, 100, 300, 200});
    HWND b = create(WS_POPUP | WS_VISIBLE, nullptr, {}, u"b", 0, RECT{400, 100, 500, 200});
    clearJournal();
    // Leave tracking is asked for only after the first move, once the pointer is inside a.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, a, 0};
    ASSERT_TRUE(INPUT::moveTo(110, 120));
    ASSERT_TRUE(trackMouseEvent(track));
    ASSERT_TRUE(INPUT::moveTo(120, 130));
    ASSERT_TRUE(INPUT::moveTo(410, 105));
    // No window lies at (350,150), so the move reports false, but the cursor still goes there, as
    // the getCursorPos check shows.
    EXPECT_FALSE(INPUT::moveTo(350, 150)) << "nothing under the pointer";
    // WM_SETCURSOR carries the hit-test code in the low word and the triggering mouse message in
    // the high word.
    const LPARAM queryA = makeLParam(HTCLIENT, WM_MOUSEMOVE);
    // The three cursor queries appear ahead of all the moves, which arrive when takeInput pumps.
    // Positions are client-relative: (110,120) in a at (100,100) gives (10,20), and (410,105) in b
    // at (400,100) gives (10,5).
    expectMessages(takeInput(), {
                                    {a, WM_SETCURSOR, WPARAM(a), queryA},
                                    {a, WM_SETCURSOR, WPARAM(a), queryA},
                                    {b, WM_SETCURSOR, WPARAM(b), queryA},
                                    {a, WM_MOUSEMOVE, 0, makeLParam(10, 20)},
                                    {a, WM_MOUSEMOVE, 0, makeLParam(20, 30)},
                                    {a, WM_MOUSELEAVE, 0, 0},
                                    {b, WM_MOUSEMOVE, 0, makeLParam(10, 5)},
                                });
    POINT p;
    ASSERT_TRUE(getCursorPos(p));
    EXPECT_EQ(p.x, 350);
    EXPECT_EQ(p.y, 150);
    // Once the leave is delivered, the window no longer has a tracking request.
    EXPECT_FALSE(isMouseLeaveTracked(a));
}

// A window asks for its leave report when it takes its first move, which may be after the
// pointer has left it (a display's input comes in batches): the report then comes at once.
TEST_F(InputInjector, ALeaveAskedForAfterThePointerLeftComesAtOnce)
{
    struct Case {
        const char* name;
        bool comeBack;     // the pointer comes into the window again before the ask
        DWORD flags;       // of the ask
        bool leaveAtOnce;  // WM_MOUSELEAVE follows the ask
        bool tracked;      // the ask is kept for a later leave
    };
    const Case cases[] = {
        {"AskedOutside", false, TME_LEAVE, true, false},
        {"AskedInsideAgain", true, TME_LEAVE, false, true},
        {"CancelledOutside", false, TME_LEAVE | TME_CANCEL, false, false},
    };
    // Each case uses a fresh window and a reset injector, so the pointer history of one case
    // cannot affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND a = create(WS_POPUP | WS_VISIBLE, nullptr, {}, u"a", 0, RECT{100, 100, 300, 200});
        ASSERT_TRUE(INPUT::moveTo(110, 120));
        // The pointer leaves a before the ask. This is the batched order that the comment above
        // describes.
        EXPECT_FALSE(INPUT::moveTo(350, 150));
        if (c.comeBack) {
            ASSERT_TRUE(INPUT::moveTo(120, 130));
        }
        clearJournal();
        // With TME_CANCEL the ask removes tracking instead, so no leave is reported and nothing
        // stays tracked.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), c.flags, a, 0};
        ASSERT_TRUE(trackMouseEvent(track));
        size_t leaves = 0;
        for (const Logged& l : takeInput())
            leaves += l.hwnd == a && l.message == WM_MOUSELEAVE;
        EXPECT_EQ(leaves, c.leaveAtOnce ? 1u : 0u);
        EXPECT_EQ(isMouseLeaveTracked(a), c.tracked);
        destroyWindow(a);
        INPUT::reset();
    }
}

TEST_F(InputInjector, ButtonsCarryKeysAndDoubleClicksNeedTimeAndPlace)
{
    HWND a = create(WS_POPUP | WS_VISIBLE, nullptr, {}, u"a", 0, RECT{100, 100, 300, 200});
    ASSERT_TRUE(INPUT::moveTo(150, 150));
    clearJournal();
    struct Step {
        int button;
        bool down;
        int x;
        TimeMs wait;
        UINT message;
        WPARAM keys;
    };
    // Button numbers are 1 for left, 2 for right and 4 for middle. wParam holds the MK_ flags of
    // the buttons still down after the event, so a release drops its own flag. A step of 1 pixel
    // (150 to 151) stays inside the double-click box, while 10 pixels (151 to 160) and a 600 ms
    // gap do not.
    const Step steps[] = {
        {1, true, 150, 0, WM_LBUTTONDOWN, MK_LBUTTON},
        {1, false, 150, 10, WM_LBUTTONUP, 0},
        {1, true, 151, 10, WM_LBUTTONDBLCLK, MK_LBUTTON},
        {1, false, 151, 10, WM_LBUTTONUP, 0},
        {1, true, 151, 10, WM_LBUTTONDOWN, MK_LBUTTON},  // a third press starts anew
        {1, false, 151, 10, WM_LBUTTONUP, 0},
        {1, true, 151, 600, WM_LBUTTONDOWN, MK_LBUTTON},  // too late
        {1, false, 151, 10, WM_LBUTTONUP, 0},
        {1, true, 160, 10, WM_LBUTTONDOWN, MK_LBUTTON},  // too far
        {2, true, 160, 10, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON},
        {1, false, 160, 10, WM_LBUTTONUP, MK_RBUTTON},
        {2, false, 160, 10, WM_RBUTTONUP, 0},
        {4, true, 160, 10, WM_MBUTTONDOWN, MK_MBUTTON},
        {4, false, 160, 10, WM_MBUTTONUP, 0},
    };
    for (const Step& s : steps) {
        // The test clock advances before each event, so the gap since the previous press is
        // exactly the step's wait.
        Clock::advance(s.wait);
        ASSERT_TRUE(INPUT::button(s.button, s.down, s.x, 150));
        std::vector<Logged> got;
        for (const Logged& l : takeInput())
            if (l.message != WM_SETCURSOR && l.message != WM_MOUSEMOVE)
                got.push_back(l);
        // The lParam is in client coordinates: x minus a's left edge of 100, and 150 minus its top
        // of 100, giving 50.
        expectMessages(got, {{a, s.message, s.keys, makeLParam(s.x - 100, 50)}});
    }
    // Button number 3 is not one the injector knows.
    EXPECT_FALSE(INPUT::button(3, true, 0, 0));
}

TEST_F(InputInjector, CaptureTakesThePointerAnywhere)
{
    HWND a = create(WS_POPUP | WS_VISIBLE, nullptr, {}, u"a", 0, RECT{100, 100, 300, 200});
    create(WS_POPUP | WS_VISIBLE, nullptr, {}, u"b", 0, RECT{400, 100, 500, 200});
    // While a holds the capture, every pointer message goes to a, whatever window is under the
    // pointer.
    setCapture(a);
    clearJournal();
    ASSERT_TRUE(INPUT::moveTo(450, 150));
    ASSERT_TRUE(INPUT::moveTo(-50, 50));  // held at the screen's edge
    ASSERT_TRUE(INPUT::wheel(-120, 90, 90));
    // (450,150) over b becomes (350,50) in a's client area. (-50,50) is clamped to screen x 0,
    // giving (-100,-50). The wheel's wParam holds the delta in its high word, and its lParam stays
    // in screen coordinates.
    expectMessages(takeInput(), {
                                    {a, WM_MOUSEMOVE, 0, makeLParam(350, 50)},
                                    {a, WM_MOUSEMOVE, 0, makeLParam(-100, -50)},
                                    {a, WM_MOUSEWHEEL, makeWParam(0, -120), makeLParam(90, 90)},
                                });
    // Releases the capture so it does not last past this test.
    releaseCapture();
}

TEST_F(InputInjector, NonClientAreaHitsAndChildNotifications)
{
    HWND frame = create(WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, {}, u"frame", 0, RECT{100, 100, 400, 300});
    HWND child = create(WS_CHILD | WS_VISIBLE, frame, {}, u"child", 0, RECT{10, 10, 60, 60});
    RECT client;
    ASSERT_TRUE(getClientRect(frame, client));
    POINT origin{0, 0};
    ASSERT_TRUE(clientToScreen(frame, origin));
    // Checks that y 103 lies above the client area, so the presses below land on the caption and
    // not in the client.
    ASSERT_GT(origin.y, 105);
    ASSERT_TRUE(INPUT::moveTo(200, 103));
    // Discards the messages from the move so that only the presses are compared.
    takeInput();
    ASSERT_TRUE(INPUT::button(1, true, 200, 103));
    ASSERT_TRUE(INPUT::button(1, false, 200, 103));
    ASSERT_TRUE(INPUT::button(1, true, 200, 103));  // always a double click up there
    // Non-client button messages carry the hit-test code in wParam and screen coordinates in
    // lParam. The third press is a double click even though it has no CS_DBLCLKS-style class flag,
    // because the caption always takes one.
    expectMessages(takeInput(), {
                                    {frame, WM_SETCURSOR, WPARAM(frame), makeLParam(HTCAPTION, WM_LBUTTONDOWN)},
                                    {frame, WM_SETCURSOR, WPARAM(frame), makeLParam(HTCAPTION, WM_LBUTTONUP)},
                                    {frame, WM_SETCURSOR, WPARAM(frame), makeLParam(HTCAPTION, WM_LBUTTONDOWN)},
                                    {frame, WM_NCLBUTTONDOWN, WPARAM(HTCAPTION), makeLParam(200, 103)},
                                    {frame, WM_NCLBUTTONUP, WPARAM(HTCAPTION), makeLParam(200, 103)},
                                    {frame, WM_NCLBUTTONDBLCLK, WPARAM(HTCAPTION), makeLParam(200, 103)},
                                });
    // A press on the child tells the parent first.
    ASSERT_TRUE(INPUT::button(1, false, 200, 103));
    // The child sits at (10,10) in the frame's client area, so client point (20,30) is (10,20)
    // inside the child.
    ASSERT_TRUE(INPUT::button(1, true, origin.x + 20, origin.y + 30));
    std::vector<UINT> order;
    std::vector<Logged> got = takeInput();
    for (const Logged& l : got)
        if (l.message != WM_SETCURSOR && l.message != WM_NCMOUSEMOVE && l.message != WM_NCLBUTTONUP)
            order.push_back(l.message);
    // The parent is told before the child's move and press are delivered.
    EXPECT_EQ(order, (std::vector<UINT>{WM_PARENTNOTIFY, WM_MOUSEMOVE, WM_LBUTTONDOWN}));
    for (const Logged& l : got) {
        if (l.message == WM_PARENTNOTIFY) {
            EXPECT_EQ(l.hwnd, frame);
            // WM_PARENTNOTIFY holds the event in the low word of wParam and the point in the
            // parent's client coordinates.
            EXPECT_EQ(l.wParam, makeWParam(WM_LBUTTONDOWN, 0));
            EXPECT_EQ(l.lParam, makeLParam(20, 30));
        }
        if (l.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(l.hwnd, child);
            EXPECT_EQ(l.lParam, makeLParam(10, 20));
        }
    }
    // Releases the left button so that it is not left down.
    INPUT::button(1, false, origin.x + 20, origin.y + 30);
}

TEST_F(InputInjector, CursorQueryShowsTheClassCursor)
{
    HWND a = create(WS_POPUP | WS_VISIBLE, nullptr, {}, u"a", 0, RECT{100, 100, 300, 200});
    HCURSOR hand = loadCursor(nullptr, IDC_HAND);
    ASSERT_TRUE(hand);
    // setCursor returns the previous cursor, which is the arrow before anything has set one.
    EXPECT_EQ(setCursor(hand), loadCursor(nullptr, IDC_ARROW)) << "the arrow at start";
    // The test class names no cursor: the current one stays.
    ASSERT_TRUE(INPUT::moveTo(150, 150));
    EXPECT_EQ(getCursor(), hand);
    // A window that answers the query keeps its own.
    setHandler(a, [](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_SETCURSOR) {
            setCursor(nullptr);
            return 1;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(INPUT::moveTo(160, 150));
    EXPECT_EQ(getCursor(), nullptr);
}

TEST_F(InputInjector, SystemCursorsAreSharedAndDistinct)
{
    const WORD ids[] = {IDC_ARROW,    IDC_IBEAM,  IDC_WAIT,   IDC_CROSS,   IDC_UPARROW, IDC_SIZENWSE,
                        IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL, IDC_NO,      IDC_HAND};
    std::set<HCURSOR> seen;
    // Each id must give the same handle on both loads and map back through systemCursorId. The set
    // must end with 12 entries, one distinct handle per id.
    for (WORD id : ids) {
        HCURSOR c = loadCursor(nullptr, id);
        ASSERT_TRUE(c) << id;
        EXPECT_EQ(loadCursor(nullptr, id), c);
        EXPECT_EQ(systemCursorId(c), id);
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), std::size(ids));
    // Id 1 is not among the system cursors, so it loads nothing, and a null cursor maps to id 0.
    EXPECT_EQ(loadCursor(nullptr, 1), nullptr);
    EXPECT_EQ(systemCursorId(nullptr), 0);
}

TEST_F(InputInjector, PointerStaysOnTheVirtualScreen)
{
    struct Row {
        int x, y, ex, ey;
    };
    // The rows show clamping to a screen of 0..1919 by 0..1079: negatives go to 0 and 5000 goes to
    // the far edge.
    const Row rows[] = {{5, 6, 5, 6}, {-10, -10, 0, 0}, {5000, 5000, 1919, 1079}};
    for (const Row& r : rows) {
        ASSERT_TRUE(setCursorPos(r.x, r.y));
        POINT p;
        ASSERT_TRUE(getCursorPos(p));
        EXPECT_EQ(p.x, r.ex);
        EXPECT_EQ(p.y, r.ey);
    }
}

TEST_F(InputInjector, RawPacketsOnlyWhileRegistered)
{
    HWND a = create(WS_POPUP | WS_VISIBLE, nullptr, {}, u"a", 0, RECT{100, 100, 300, 200});
    setFocus(a);
    // Raw packets are made only while a mouse is registered.
    EXPECT_FALSE(INPUT::rawMotion(3, 4));
    RAWINPUTDEVICE mouse{1, 2, 0, nullptr};
    // A cbSize that differs from the struct size is refused.
    EXPECT_FALSE(registerRawInputDevices(&mouse, 1, sizeof(mouse) - 1));
    RAWINPUTDEVICE keyboard{1, 6, 0, nullptr};
    // Usage 6 on page 1 (the keyboard) is refused, and only the mouse registration below succeeds.
    EXPECT_FALSE(registerRawInputDevices(&keyboard, 1, sizeof(keyboard)));
    ASSERT_TRUE(registerRawInputDevices(&mouse, 1, sizeof(mouse)));
    EXPECT_TRUE(isRawMouseRegistered());
    clearJournal();
    ASSERT_TRUE(INPUT::rawMotion(3, -4));
    auto got = takeInput();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WM_INPUT);
    EXPECT_EQ(got[0].hwnd, a);
    auto handle = reinterpret_cast<HRAWINPUT>(got[0].lParam);
    UINT size = 0;
    // A null buffer asks for the size: the call returns 0 and writes the needed size.
    EXPECT_EQ(getRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
    EXPECT_EQ(size, sizeof(RAWINPUT));
    RAWINPUT packet{};
    // One byte too small gives UINT(-1) and ERROR_INSUFFICIENT_BUFFER.
    UINT small = size - 1;
    EXPECT_EQ(getRawInputData(handle, RID_INPUT, &packet, &small, sizeof(RAWINPUTHEADER)), UINT(-1));
    EXPECT_EQ(getLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(getRawInputData(handle, RID_INPUT, &packet, &size, sizeof(RAWINPUTHEADER)), sizeof(RAWINPUT));
    EXPECT_EQ(packet.header.dwType, RIM_TYPEMOUSE);
    EXPECT_EQ(packet.data.mouse.usFlags, MOUSE_MOVE_RELATIVE);
    EXPECT_EQ(packet.data.mouse.lLastX, 3);
    EXPECT_EQ(packet.data.mouse.lLastY, -4);
    // A handle that no packet was delivered under is refused, and so is a header size other than
    // sizeof(RAWINPUTHEADER).
    EXPECT_EQ(getRawInputData(reinterpret_cast<HRAWINPUT>(std::uintptr_t(5)), RID_INPUT, nullptr, &size,
                              sizeof(RAWINPUTHEADER)),
              UINT(-1));
    EXPECT_EQ(getRawInputData(handle, RID_INPUT, nullptr, &size, 3), UINT(-1));

    // Removing a registration is refused when a target window is named. Only a null target removes
    // it, after which motion is refused again.
    RAWINPUTDEVICE removeWithTarget{1, 2, RIDEV_REMOVE, a};
    EXPECT_FALSE(registerRawInputDevices(&removeWithTarget, 1, sizeof(mouse)));
    RAWINPUTDEVICE remove{1, 2, RIDEV_REMOVE, nullptr};
    ASSERT_TRUE(registerRawInputDevices(&remove, 1, sizeof(mouse)));
    EXPECT_FALSE(INPUT::rawMotion(1, 1));
}

TEST_F(InputInjector, MouseSpeedSetting)
{
    int speed = 0;
    ASSERT_TRUE(systemParametersInfo(SPI_GETMOUSESPEED, 0, &speed, 0));
    // The default speed is 10.
    EXPECT_EQ(speed, 10);
    // For the set call, the speed travels in the pointer argument itself. 0, 21 and -3 are
    // refused, and 20 is taken.
    for (std::intptr_t bad : {0, 21, -3})
        EXPECT_FALSE(systemParametersInfo(SPI_SETMOUSESPEED, 0, reinterpret_cast<void*>(bad), 0));
    ASSERT_TRUE(systemParametersInfo(SPI_SETMOUSESPEED, 0, reinterpret_cast<void*>(std::intptr_t(20)), 0));
    ASSERT_TRUE(systemParametersInfo(SPI_GETMOUSESPEED, 0, &speed, 0));
    EXPECT_EQ(speed, 20);
    // A get with no place to write the result fails.
    EXPECT_FALSE(systemParametersInfo(SPI_GETMOUSESPEED, 0, nullptr, 0));
}

TEST(DoubleClickRule, TimeAndBoxAroundTheFirstPress)
{
    struct Case {
        const char* name;
        DWORD elapsed;
        POINT second;
        bool doubleClick;
    };
    const POINT first{100, 50};
    // A second press is a double click only if elapsed is strictly below kDoubleClickTimeMs and
    // the press is within half the box width and height of the first press, edges included. For
    // example, one pixel past half the width to either side fails.
    const Case cases[] = {
        {"SamePlace", 10, {100, 50}, true},
        {"JustInTime", kDoubleClickTimeMs - 1, {100, 50}, true},
        {"AtTheTime", kDoubleClickTimeMs, {100, 50}, false},
        {"EdgeOfTheBox", 10, {100 + kDoubleClickWidth / 2, 50 - kDoubleClickHeight / 2}, true},
        {"RightOfTheBox", 10, {100 + kDoubleClickWidth / 2 + 1, 50}, false},
        {"LeftOfTheBox", 10, {100 - kDoubleClickWidth / 2 - 1, 50}, false},
        {"BelowTheBox", 10, {100, 50 + kDoubleClickHeight / 2 + 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDoubleClick(c.elapsed, first, c.second), c.doubleClick) << c.name;
}
