/*
 * Checks translateInputEvent, which turns SDL events into the platform's window messages and other
 * actions, against a table. Small builders make SDL key, motion, button, wheel and window events.
 * context() gives a client origin of (108, 131) and the double-click, modifier and leave-tracking
 * options, and scaled() adds an enlarged display. Each row's `before` events go through one fresh
 * InputState first, so held buttons and click history come from them alone, and only the actions
 * for the row's last event are compared. A last test checks that key translation follows the
 * active keyboard layout.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "os/display/InputTranslation.h"
#include "os/windows/input/Keyboard.h"

namespace HA::OS {

// gtest prints InputAction values with this in failure messages: kind as a number, message and
// parameters in hex, then the stream back to decimal.
void PrintTo(const InputAction& a, std::ostream* os)
{
    *os << "{kind " << static_cast<int>(a.kind) << ", message 0x" << std::hex << a.message << ", wParam 0x"
        << a.wParam << ", lParam 0x" << static_cast<std::uintptr_t>(a.lParam) << std::dec << "}";
}

namespace {

using K = InputAction::eKind;

// Key pressed or released by type; a nonzero repeat marks auto-repeat, which the rows expect as
// bit 30 of lParam, 0x401E0001 for a repeated A.
SDL_Event key(Uint32 type, SDL_Scancode scancode, Uint16 mod = KMOD_NONE, Uint8 repeat = 0)
{
    SDL_Event e{};
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    return e;
}
// repeat defaults to 0, a first press.
SDL_Event down(SDL_Scancode scancode, Uint16 mod = KMOD_NONE, Uint8 repeat = 0)
{
    return key(SDL_KEYDOWN, scancode, mod, repeat);
}
SDL_Event up(SDL_Scancode scancode, Uint16 mod = KMOD_NONE)
{
    return key(SDL_KEYUP, scancode, mod);
}

// `state` is SDL's mask of held buttons, which the rows expect as MK_ bits in wParam.
SDL_Event motion(int x, int y, Uint32 state = 0)
{
    SDL_Event e{};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = state;
    return e;
}

// The timestamp in milliseconds drives double clicks: in the rows, a second left press at 1499
// after one at 1000 gives WM_LBUTTONDBLCLK, and one at 1500 does not.
SDL_Event button(Uint32 type, Uint8 which, int x, int y, Uint32 time)
{
    SDL_Event e{};
    e.button.type = type;
    e.button.timestamp = time;
    e.button.button = which;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event press(Uint8 which, int x, int y, Uint32 time)
{
    return button(SDL_MOUSEBUTTONDOWN, which, x, y, time);
}
SDL_Event release(Uint8 which, int x, int y, Uint32 time)
{
    return button(SDL_MOUSEBUTTONUP, which, x, y, time);
}

// mouseX and mouseY are the client position, while the expected lParam is in screen coordinates,
// so (10, 20) with the origin (108, 131) gives (118, 151). In the rows y becomes 120 per notch in
// wParam's high word, negated when flipped, and a sideways x alone gives nothing.
SDL_Event wheel(int x, int y, int mouseX, int mouseY, Uint32 direction = SDL_MOUSEWHEEL_NORMAL)
{
    SDL_Event e{};
    e.wheel.type = SDL_MOUSEWHEEL;
    e.wheel.x = x;
    e.wheel.y = y;
    e.wheel.direction = direction;
    e.wheel.mouseX = mouseX;
    e.wheel.mouseY = mouseY;
    return e;
}

// Window events carry only their kind; moved() adds the position.
SDL_Event windowEvent(Uint8 what)
{
    SDL_Event e{};
    e.window.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// The display window's client area now stands at (x, y) of the display.
SDL_Event moved(int x, int y)
{
    // The position is the client area's place on the display, in display pixels; the rows expect
    // it divided by the scale and rounded, at 2 (251, 170) giving (126, 85).
    SDL_Event e = windowEvent(SDL_WINDOWEVENT_MOVED);
    e.window.data1 = x;
    e.window.data2 = y;
    return e;
}

// Every message row expects a QueueInput action with these three fields.
InputAction queued(UINT message, WPARAM wParam, LPARAM lParam)
{
    return InputAction{K::QueueInput, message, wParam, lParam};
}

// The client origin (108, 131) is what wheel positions are offset by in the rows. Double clicks
// follow CS_DBLCLKS in the class style, so context(0) turns them off, and leaveTracked decides
// whether leaving gives WM_MOUSELEAVE.
InputContext context(UINT classStyle = CS_DBLCLKS, std::uint16_t modifiers = KMOD_NONE, bool leaveTracked = false)
{
    InputContext c;
    c.clientOrigin = POINT{108, 131};
    c.doubleClicks = (classStyle & CS_DBLCLKS) != 0;
    c.modifiers = modifiers;
    c.leaveTracked = leaveTracked;
    return c;
}

// A display that shows the window enlarged `scale` times, the window 627 x 335 window pixels.
InputContext scaled(double scale)
{
    // Display coordinates map back to window pixels by the scale, flooring below zero: at 2, 1091
    // gives 545 and -1 gives -1; at 1.5, 818 gives 545. The window size fixes the last column and
    // row, 940 giving 626 at 1.5.
    InputContext c = context();
    c.scale = DisplayScale(scale);
    c.windowSize = SIZE{627, 335};
    return c;
}

// `name` becomes the test's name, so each must be unique and use only letters, digits and
// underscores.
struct Row {
    std::string name;
    std::vector<SDL_Event> before;  // translated first, their messages not checked
    SDL_Event event;
    InputContext context;
    std::vector<InputAction> expected;
};

// Rows come in groups: keys, mouse, scaled windows, wheel, then window events. A row's expected
// list may hold several actions in order, as ShowAgain then Moved for a move.
std::vector<Row> rows()
{
    // Function keys are consecutive virtual keys, so F4 is three past F1.
    const int kF4 = VK_F1 + 3;
    // lParam worked: 0x001E0001 is a repeat count of 1 and scan 0x1E; a release adds bits 30 and
    // 31 (0xC0...), Alt bit 29 (0x20...), an extended key bit 24 (0x011C0001 for keypad Enter). A
    // captured move to (-5, -7) packs as low word 0xFFFB and high word 0xFFF9. At 1.5 a move to
    // (101, 126) gives 101 / 1.5 = 67.3, so 67, and 84.
    return {
        // Keys: virtual key, and lParam = repeat 1 | scan << 16 | extended << 24 | Alt << 29
        // | previous state << 30 | released << 31.
        {"LetterDown", {}, down(SDL_SCANCODE_A), context(), {queued(WM_KEYDOWN, 'A', 0x001E0001)}},
        {"LetterUp", {}, up(SDL_SCANCODE_A), context(), {queued(WM_KEYUP, 'A', 0xC01E0001)}},
        {"LetterRepeat", {}, down(SDL_SCANCODE_A, KMOD_NONE, 1), context(), {queued(WM_KEYDOWN, 'A', 0x401E0001)}},
        {"DigitOfTheMainBlock", {}, down(SDL_SCANCODE_1), context(), {queued(WM_KEYDOWN, '1', 0x00020001)}},
        {"ShiftIsGeneric", {}, down(SDL_SCANCODE_RSHIFT, KMOD_RSHIFT), context(),
         {queued(WM_KEYDOWN, VK_SHIFT, 0x00360001)}},
        {"AltAloneDown", {}, down(SDL_SCANCODE_LALT, KMOD_LALT), context(),
         {queued(WM_SYSKEYDOWN, VK_MENU, 0x20380001)}},
        {"AltAloneUp", {}, up(SDL_SCANCODE_LALT), context(), {queued(WM_SYSKEYUP, VK_MENU, 0xC0380001)}},
        {"AltF4", {}, down(SDL_SCANCODE_F4, KMOD_LALT), context(), {queued(WM_SYSKEYDOWN, kF4, 0x203E0001)}},
        {"AltLetterUp", {}, up(SDL_SCANCODE_A, KMOD_LALT), context(), {queued(WM_SYSKEYUP, 'A', 0xE01E0001)}},
        {"AltGrIsNoSystemKey", {}, down(SDL_SCANCODE_A, KMOD_RALT | KMOD_LCTRL), context(),
         {queued(WM_KEYDOWN, 'A', 0x001E0001)}},
        {"F10IsASystemKeyWithoutAlt", {}, down(SDL_SCANCODE_F10), context(),
         {queued(WM_SYSKEYDOWN, VK_F10, 0x00440001)}},
        {"F10Up", {}, up(SDL_SCANCODE_F10), context(), {queued(WM_SYSKEYUP, VK_F10, 0xC0440001)}},
        {"F9IsNot", {}, down(SDL_SCANCODE_F9), context(), {queued(WM_KEYDOWN, VK_F1 + 8, 0x00430001)}},
        {"MainEnter", {}, down(SDL_SCANCODE_RETURN), context(), {queued(WM_KEYDOWN, VK_RETURN, 0x001C0001)}},
        {"KeypadEnterIsExtended", {}, down(SDL_SCANCODE_KP_ENTER), context(),
         {queued(WM_KEYDOWN, VK_RETURN, 0x011C0001)}},
        {"KeypadDivideIsExtended", {}, down(SDL_SCANCODE_KP_DIVIDE), context(),
         {queued(WM_KEYDOWN, VK_DIVIDE, 0x01350001)}},
        {"LeftCtrl", {}, down(SDL_SCANCODE_LCTRL, KMOD_LCTRL), context(), {queued(WM_KEYDOWN, VK_CONTROL, 0x001D0001)}},
        {"RightCtrlIsExtended", {}, down(SDL_SCANCODE_RCTRL, KMOD_RCTRL), context(),
         {queued(WM_KEYDOWN, VK_CONTROL, 0x011D0001)}},
        {"RightAltIsExtended", {}, down(SDL_SCANCODE_RALT, KMOD_RALT), context(),
         {queued(WM_SYSKEYDOWN, VK_MENU, 0x21380001)}},
        {"ArrowIsExtended", {}, down(SDL_SCANCODE_UP), context(), {queued(WM_KEYDOWN, VK_UP, 0x01480001)}},
        {"NavigationDeleteIsExtended", {}, down(SDL_SCANCODE_DELETE), context(),
         {queued(WM_KEYDOWN, VK_DELETE, 0x01530001)}},
        {"KeypadWithNumLock", {}, down(SDL_SCANCODE_KP_8, KMOD_NUM), context(),
         {queued(WM_KEYDOWN, VK_NUMPAD0 + 8, 0x00480001)}},
        {"KeypadWithoutNumLock", {}, down(SDL_SCANCODE_KP_8), context(), {queued(WM_KEYDOWN, VK_UP, 0x00480001)}},
        {"KeypadDecimalWithoutNumLock", {}, down(SDL_SCANCODE_KP_PERIOD), context(),
         {queued(WM_KEYDOWN, VK_DELETE, 0x00530001)}},
        {"NumLockIsExtended", {}, down(SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NUM), context(),
         {queued(WM_KEYDOWN, VK_NUMLOCK, 0x01450001)}},
        {"KeyWithoutVirtualKey", {}, down(SDL_SCANCODE_AUDIOPLAY), context(), {}},

        // Mouse: client coordinates, MK_ bits of the buttons held and of Shift and Ctrl.
        {"Move", {}, motion(10, 20), context(), {queued(WM_MOUSEMOVE, 0, makeLParam(10, 20))}},
        {"MoveWithButtonsAndShift", {}, motion(10, 20, SDL_BUTTON_LMASK | SDL_BUTTON_MMASK), context(CS_DBLCLKS, KMOD_LSHIFT),
         {queued(WM_MOUSEMOVE, MK_LBUTTON | MK_MBUTTON | MK_SHIFT, makeLParam(10, 20))}},
        {"MoveOutsideWhileCaptured", {}, motion(-5, -7, SDL_BUTTON_LMASK), context(),
         {queued(WM_MOUSEMOVE, MK_LBUTTON, static_cast<LPARAM>(0xFFF9FFFBu))}},
        {"LeftPress", {}, press(SDL_BUTTON_LEFT, 3, 4, 1000), context(),
         {queued(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(3, 4))}},
        {"LeftRelease", {press(SDL_BUTTON_LEFT, 3, 4, 1000)}, release(SDL_BUTTON_LEFT, 3, 4, 1050), context(),
         {queued(WM_LBUTTONUP, 0, makeLParam(3, 4))}},
        {"RightPressWithCtrl", {}, press(SDL_BUTTON_RIGHT, 3, 4, 1000), context(CS_DBLCLKS, KMOD_RCTRL),
         {queued(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, makeLParam(3, 4))}},
        {"MiddlePressWhileLeftHeld", {press(SDL_BUTTON_LEFT, 3, 4, 1000)}, press(SDL_BUTTON_MIDDLE, 3, 4, 1010),
         context(), {queued(WM_MBUTTONDOWN, MK_LBUTTON | MK_MBUTTON, makeLParam(3, 4))}},
        {"ExtraButtonGivesNothing", {}, press(SDL_BUTTON_X1, 3, 4, 1000), context(), {}},
        {"DoubleClick", {press(SDL_BUTTON_LEFT, 3, 4, 1000), release(SDL_BUTTON_LEFT, 3, 4, 1050)},
         press(SDL_BUTTON_LEFT, 5, 6, 1499), context(),
         {queued(WM_LBUTTONDBLCLK, MK_LBUTTON, makeLParam(5, 6))}},
        {"RightDoubleClick", {press(SDL_BUTTON_RIGHT, 3, 4, 1000), release(SDL_BUTTON_RIGHT, 3, 4, 1050)},
         press(SDL_BUTTON_RIGHT, 3, 4, 1100), context(),
         {queued(WM_RBUTTONDBLCLK, MK_RBUTTON, makeLParam(3, 4))}},
        {"NoDoubleClickWithoutTheClassStyle",
         {press(SDL_BUTTON_LEFT, 3, 4, 1000), release(SDL_BUTTON_LEFT, 3, 4, 1050)},
         press(SDL_BUTTON_LEFT, 3, 4, 1100), context(0), {queued(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(3, 4))}},
        {"NoDoubleClickAfterTheTime", {press(SDL_BUTTON_LEFT, 3, 4, 1000), release(SDL_BUTTON_LEFT, 3, 4, 1050)},
         press(SDL_BUTTON_LEFT, 3, 4, 1500), context(), {queued(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(3, 4))}},
        {"NoDoubleClickOutsideTheBox", {press(SDL_BUTTON_LEFT, 3, 4, 1000), release(SDL_BUTTON_LEFT, 3, 4, 1050)},
         press(SDL_BUTTON_LEFT, 6, 4, 1100), context(), {queued(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(6, 4))}},
        {"NoDoubleClickOfAnotherButton", {press(SDL_BUTTON_LEFT, 3, 4, 1000), release(SDL_BUTTON_LEFT, 3, 4, 1050)},
         press(SDL_BUTTON_RIGHT, 3, 4, 1100), context(), {queued(WM_RBUTTONDOWN, MK_RBUTTON, makeLParam(3, 4))}},
        {"ThirdPressStartsOver",
         {press(SDL_BUTTON_LEFT, 3, 4, 1000), release(SDL_BUTTON_LEFT, 3, 4, 1050), press(SDL_BUTTON_LEFT, 3, 4, 1100),
          release(SDL_BUTTON_LEFT, 3, 4, 1150)},
         press(SDL_BUTTON_LEFT, 3, 4, 1200), context(), {queued(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(3, 4))}},

        // An enlarged window: display pixels map back to the window pixel they show, beyond
        // the window too.
        {"MoveOnADoubledWindow", {}, motion(1091, 595), scaled(2), {queued(WM_MOUSEMOVE, 0, makeLParam(545, 297))}},
        {"PressOnATripledWindow", {}, press(SDL_BUTTON_LEFT, 8, 9, 1000), scaled(3),
         {queued(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(2, 3))}},
        {"MoveLeftOfADoubledWindow", {}, motion(-1, -3, SDL_BUTTON_LMASK), scaled(2),
         {queued(WM_MOUSEMOVE, MK_LBUTTON, makeLParam(-1, -2))}},
        {"WheelOnADoubledWindow", {}, wheel(0, 1, 20, 40), scaled(2),
         {queued(WM_MOUSEWHEEL, makeWParam(0, 120), makeLParam(118, 151))}},
        // At 150 % the window's 627 x 335 show as 941 x 503: each display pixel maps to the
        // window pixel its centre lies in, the last column and row to the window's last.
        {"PressOnAWindowAtOneAndAHalf", {}, press(SDL_BUTTON_LEFT, 818, 446, 1000), scaled(1.5),
         {queued(WM_LBUTTONDOWN, MK_LBUTTON, makeLParam(545, 297))}},
        {"MoveToTheLastDisplayPixelAtOneAndAHalf", {}, motion(940, 502), scaled(1.5),
         {queued(WM_MOUSEMOVE, 0, makeLParam(626, 334))}},
        {"MoveRightOfAWindowAtOneAndAHalf", {}, motion(941, -3, SDL_BUTTON_LMASK), scaled(1.5),
         {queued(WM_MOUSEMOVE, MK_LBUTTON, makeLParam(627, -2))}},
        {"ReleaseOnAWindowAtOneAndAQuarter", {press(SDL_BUTTON_LEFT, 682, 372, 1000)},
         release(SDL_BUTTON_LEFT, 682, 372, 1050), scaled(1.25), {queued(WM_LBUTTONUP, 0, makeLParam(545, 297))}},
        {"WheelOnAWindowAtOneAndAHalf", {}, wheel(0, 1, 30, 60), scaled(1.5),
         {queued(WM_MOUSEWHEEL, makeWParam(0, 120), makeLParam(128, 171))}},

        // Wheel: 120 a notch in wParam's high word, the position in screen coordinates.
        {"WheelAway", {}, wheel(0, 1, 10, 20), context(),
         {queued(WM_MOUSEWHEEL, makeWParam(0, 120), makeLParam(118, 151))}},
        {"WheelTowardsTwoNotchesWithCtrl", {}, wheel(0, -2, 10, 20), context(CS_DBLCLKS, KMOD_LCTRL),
         {queued(WM_MOUSEWHEEL, makeWParam(MK_CONTROL, -240), makeLParam(118, 151))}},
        {"WheelFlipped", {}, wheel(0, 1, 0, 0, SDL_MOUSEWHEEL_FLIPPED), context(),
         {queued(WM_MOUSEWHEEL, makeWParam(0, -120), makeLParam(108, 131))}},
        {"WheelWithButtonHeld", {press(SDL_BUTTON_LEFT, 3, 4, 1000)}, wheel(0, 1, 3, 4), context(),
         {queued(WM_MOUSEWHEEL, makeWParam(MK_LBUTTON, 120), makeLParam(111, 135))}},
        {"SidewaysWheelGivesNothing", {}, wheel(1, 0, 3, 4), context(), {}},

        // Leave only when tracked; the report ends the tracking.
        {"LeaveTracked", {}, windowEvent(SDL_WINDOWEVENT_LEAVE), context(CS_DBLCLKS, KMOD_NONE, true),
         {queued(WM_MOUSELEAVE, 0, 0), InputAction{K::LeaveTaken}}},
        {"LeaveNotTracked", {}, windowEvent(SDL_WINDOWEVENT_LEAVE), context(), {}},
        {"EnterGivesNothing", {}, windowEvent(SDL_WINDOWEVENT_ENTER), context(), {}},
        {"FocusGained", {}, windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), context(), {InputAction{K::Foreground}}},
        {"FocusLost", {}, windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), context(), {InputAction{K::OtherApplication}}},
        {"Close", {}, windowEvent(SDL_WINDOWEVENT_CLOSE), context(), {InputAction{K::QueueInput, WM_SYSCOMMAND, SC_CLOSE, 0}}},
        // What the display showed may be lost: all of the pixels go to it again, and the
        // window is not asked to paint.
        {"Expose", {}, windowEvent(SDL_WINDOWEVENT_EXPOSED), context(), {InputAction{K::ShowAgain}}},
        {"Shown", {}, windowEvent(SDL_WINDOWEVENT_SHOWN), context(), {InputAction{K::ShowAgain}}},
        {"MovedOntoAnOutput", {}, windowEvent(SDL_WINDOWEVENT_MOVED), context(),
         {InputAction{K::ShowAgain}, InputAction{K::Moved, 0, 0, makeLParam(0, 0)}}},
        {"Resized", {}, windowEvent(SDL_WINDOWEVENT_RESIZED), context(), {InputAction{K::ShowAgain}}},
        {"SurfaceReplaced", {}, windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED), context(), {InputAction{K::ShowAgain}}},
        {"MinimisedByTheWindowManager", {}, windowEvent(SDL_WINDOWEVENT_MINIMIZED), context(),
         {InputAction{K::Minimized}}},
        {"RestoredByTheWindowManager", {}, windowEvent(SDL_WINDOWEVENT_RESTORED), context(), {InputAction{K::Restored}}},
        // Moved by the window manager: the window stands where it shows, at its own scale (the
        // display's place over the scale, rounded).
        {"MovedByTheWindowManager", {}, moved(251, 170), context(),
         {InputAction{K::ShowAgain}, InputAction{K::Moved, 0, 0, makeLParam(251, 170)}}},
        {"MovedOffTheScreensTopLeft", {}, moved(-40, -7), context(),
         {InputAction{K::ShowAgain}, InputAction{K::Moved, 0, 0, makeLParam(-40, -7)}}},
        {"MovedOnADoubledDesktop", {}, moved(251, 170), scaled(2),
         {InputAction{K::ShowAgain}, InputAction{K::Moved, 0, 0, makeLParam(126, 85)}}},
        {"MovedAtOneAndAHalf", {}, moved(101, 126), scaled(1.5),
         {InputAction{K::ShowAgain}, InputAction{K::Moved, 0, 0, makeLParam(67, 84)}}},
    };
}

// Parameterized over rows(); each row is one test case.
class InputTranslation : public ::testing::TestWithParam<Row> {};

TEST_P(InputTranslation, QueuesThePlatformsMessages)
{
    const Row& row = GetParam();
    // A fresh state per row keeps click history and held buttons from leaking between rows; the
    // actions of the `before` events are dropped.
    InputState state;
    for (const SDL_Event& e : row.before)
        translateInputEvent(e, row.context, state);
    // Compares the whole vector, so a row whose event should give nothing expects an empty one,
    // and extra or missing actions fail.
    EXPECT_EQ(translateInputEvent(row.event, row.context, state), row.expected);
}

// Names each instance by its row's name instead of an index.
INSTANTIATE_TEST_SUITE_P(Events, InputTranslation, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// The virtual key of a display key is the active layout's for its scan code, as the
// injector's is: on the German layout the key right of T is Z.
TEST(DisplayKeys, FollowTheActiveLayout)
{
    struct Case {
        HKL layout;
        SDL_Scancode key;
        int virtualKey;
    };
    const Case cases[] = {
        {HKL_US, SDL_SCANCODE_Y, 'Y'},
        {HKL_GERMAN, SDL_SCANCODE_Y, 'Z'},
        {HKL_GERMAN, SDL_SCANCODE_Z, 'Y'},
        {HKL_GERMAN, SDL_SCANCODE_MINUS, VK_OEM_4},
    };
    // Y and Z swap on the German layout, and minus is VK_OEM_4 there.
    for (const Case& c : cases) {
        activateKeyboardLayout(c.layout);
        // The virtual key comes from the active layout, not from the scan code's name:
        // SDL_SCANCODE_Y gives 'Z' on the German layout.
        const PlatformKey key = platformKeyOf(c.key, false);
        EXPECT_EQ(key.virtualKey, c.virtualKey) << "scancode " << static_cast<int>(c.key);
        // The scan code and extended flag the key came with must map back to the same virtual key
        // under this layout.
        EXPECT_EQ(key.virtualKey, virtualKeyOfScan(key.scanCode, key.extended, false));
    }
    // Leaves the US layout active for the tests that follow, whatever the last case set.
    activateKeyboardLayout(HKL_US);
}

}  // namespace
}  // namespace HA::OS
