/*
 * Tests a framework window's geometry against a simulated layout: a 1920×1080 primary monitor
 * whose work area starts 40 pixels from its left edge, and optionally a second monitor to its
 * right without a taskbar. Positions given to the window implementation are in the primary work
 * area's coordinates, so x appears on screen at x + 40, and the expected values are written that
 * way. The fixture installs the layout, drops the cached monitor list, then creates and shows a
 * window with a 400×300 client area and records its size-state events; TearDown undoes this in
 * reverse order. Other tests build windows with chosen styles to check placement layer and
 * z-index, and a parameterised suite checks full screen on each monitor.
 */
#include <gtest/gtest.h>

#include "os/windows/menus/Menu.h"
#include "os/windows/Monitors.h"
#include "uia/platform/window/StandaloneWindowImpl.h"
#include "uia/platform/window/WindowImplWin32.h"
#include "uia/tests/WindowTestSupport.h"
#include "uia/window/Monitor.h"

using namespace HA;
using namespace HA::UIA;
using namespace HA::UIA::TEST;

namespace HA::GP {
// Lets gtest print Rects in failure messages; it is declared in HA::GP so argument-dependent
// lookup finds it.
static std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace HA::GP

namespace {

constexpr int kTaskbar = 40;
const OS::RECT kPrimary{0, 0, 1920, 1080};
// The right monitor starts where the primary ends, spanning x 1920 to 3840 at the same height.
const OS::RECT kRight{1920, 0, 3840, 1080};

// The primary monitor with a taskbar at its left; optionally a second one at its right
// without a taskbar.
OS::MonitorLayout layoutWith(bool second)
{
    OS::MonitorLayout layout;
    // The primary's work area leaves out its first kTaskbar pixels; the second monitor's work area
    // is the whole monitor.
    layout.monitors.push_back(OS::MonitorDesc{kPrimary, OS::RECT{kTaskbar, 0, 1920, 1080}, 96});
    if (second)
        layout.monitors.push_back(OS::MonitorDesc{kRight, kRight, 96});
    return layout;
}

GP::Rect screenRect(OS::HWND hwnd)
{
    OS::RECT r{};
    OS::getWindowRect(hwnd, r);
    return GP::Rect{r.left, r.top, r.right, r.bottom};
}

class WindowGeometry : public FrameworkWindowTest {
protected:
    void SetUp() override { setUpWith(true); }

    void setUpWith(bool second)
    {
        // The layout is installed and the cached monitor list dropped before the base SetUp and
        // the window's creation, so the window is placed against this layout rather than an
        // earlier one.
        mLayout = std::make_unique<OS::MonitorLayoutScope>(layoutWith(second));
        dropMonitorList();
        FrameworkWindowTest::SetUp();
        WindowDescriptor d;
        d.setTitle("Geometry");
        // kClientSize makes 400×300 the client size, so the outer rectangle also includes the
        // frame.
        d.contentFlags |= WindowDescriptor::kSizeGiven | WindowDescriptor::kClientSize;
        d.right = 400;
        d.bottom = 300;
        ASSERT_TRUE(window.create(d));
        hwnd = window.hwnd();
        impl().show(true);
        // Records only size-state changes and returns nullopt, leaving every event to its default
        // handling.
        window.handler = [this](RecordingWindow&, int code, void* data) -> std::optional<bool> {
            if (code == kEventSizeState)
                states.push_back(static_cast<SizeStateEventData*>(data)->state);
            return std::nullopt;
        };
    }

    void TearDown() override
    {
        FrameworkWindowTest::TearDown();
        // The layout scope ends only after the base TearDown, and the list is dropped again so the
        // next test reads its own layout.
        mLayout.reset();
        dropMonitorList();
    }

    DETAIL::WindowImpl& impl() { return *window.getImpl(); }

    std::unique_ptr<OS::MonitorLayoutScope> mLayout;
    RecordingWindow window;
    OS::HWND hwnd = nullptr;
    std::vector<int> states;
};

TEST_F(WindowGeometry, SetPositionKeepsACornerOnTheWorkArea)
{
    struct Row {
        const char* name;
        GP::Point point;  // work-area coordinates of the primary monitor
        OS::POINT screen;
    };
    // Worked rows: "below" puts y 5000 at 1076, four pixels above the bottom of 1080. "Far right
    // and below" ends on the right monitor at 3836, four pixels left of 3840. A point far to the
    // left is not held back: -3000 lands at -2960.
    const Row rows[] = {
        {"inside", {100, 50}, {100 + kTaskbar, 50}},
        {"the work area's corner", {0, 0}, {kTaskbar, 0}},
        {"below", {200, 5000}, {200 + kTaskbar, 1076}},
        {"far right and below: on the right monitor", {5000, 5000}, {3836, 1076}},
        {"left of everything is not held", {-3000, 10}, {-3000 + kTaskbar, 10}},
    };
    for (const Row& r : rows) {
        impl().setPosition(r.point, false);
        const GP::Rect s = screenRect(hwnd);
        EXPECT_EQ(s.left, r.screen.x) << r.name;
        EXPECT_EQ(s.top, r.screen.y) << r.name;
        EXPECT_EQ(s.width(), screenRect(hwnd).width()) << r.name;
    }
    // Placement positions are work-area positions.
    impl().setPosition(GP::Point{100, 50}, false);
    GP::Rect outer;
    // The outer rectangle is reported in work-area coordinates: screen x 140 comes back as 100.
    impl().getRect(&outer, false);
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 50);
    GP::Rect client;
    impl().getRect(&client, true);
    OS::POINT origin{0, 0};
    OS::clientToScreen(hwnd, origin);
    // The client rectangle uses the same coordinates: its left edge is the client origin on screen
    // minus 40.
    EXPECT_EQ(client.left, origin.x - kTaskbar);
    EXPECT_EQ(client.top, origin.y);
    EXPECT_EQ(client.width(), 400);
    EXPECT_EQ(client.height(), 300);
    // A client point places the client area there.
    impl().setPosition(GP::Point{300, 200}, true);
    OS::POINT clientOrigin{0, 0};
    OS::clientToScreen(hwnd, clientOrigin);
    EXPECT_EQ(clientOrigin.x, 300 + kTaskbar);
    EXPECT_EQ(clientOrigin.y, 200);
}

TEST_F(WindowGeometry, SetPositionOfAHiddenWindowKeepsItHidden)
{
    impl().show(false);
    // Moving a hidden window does not show it, but the move still happens: 120 goes to screen x
    // 160.
    impl().setPosition(GP::Point{120, 80}, false);
    EXPECT_FALSE(OS::isWindowVisible(hwnd));
    EXPECT_EQ(screenRect(hwnd).left, 120 + kTaskbar);
}

TEST_F(WindowGeometry, ResizingAMaximisedWindowChangesItsRestoreSize)
{
    // Each part clears `states` just before its action, so the vector holds only that action's
    // events; the restore afterwards shows that the action changed the restore size or position.
    impl().setPosition(GP::Point{100, 100}, false);
    impl().maximize();
    const GP::Rect maximised = screenRect(hwnd);
    states.clear();
    // Resizing while maximised leaves the visible rectangle alone, changes only the restore size
    // and reports one normal state.
    impl().setSize(Size{500, 250}, true);
    EXPECT_EQ(screenRect(hwnd), maximised) << "the visible window stays";
    EXPECT_TRUE(impl().isZoomed());
    EXPECT_EQ(states, (std::vector<int>{kSizeStateNormal}));
    impl().restore();
    EXPECT_EQ(window.getSize(true), (Size{500, 250}));
    EXPECT_EQ(screenRect(hwnd).left, 100 + kTaskbar);

    // A position while maximised keeps the restore size and reports the normal state.
    impl().maximize();
    states.clear();
    impl().setPosition(GP::Point{200, 150}, false);
    EXPECT_EQ(screenRect(hwnd), maximised);
    EXPECT_EQ(states, (std::vector<int>{kSizeStateNormal}));
    impl().restore();
    EXPECT_EQ(window.getSize(true), (Size{500, 250}));
    EXPECT_EQ(screenRect(hwnd).left, 200 + kTaskbar);
    EXPECT_EQ(screenRect(hwnd).top, 150);

    // So does a position while minimised.
    impl().minimize();
    states.clear();
    impl().setPosition(GP::Point{250, 160}, false);
    EXPECT_TRUE(impl().isIconic());
    EXPECT_EQ(states, (std::vector<int>{kSizeStateNormal}));
    impl().restore();
    EXPECT_EQ(window.getSize(true), (Size{500, 250}));
    EXPECT_EQ(screenRect(hwnd).left, 250 + kTaskbar);
    EXPECT_EQ(screenRect(hwnd).top, 160);

    // So does a rectangle, which reports the normal state.
    impl().minimize();
    states.clear();
    // With `true` the rectangle is the client area: {10, 20, 610, 420} restores as a 600×400
    // client area at screen (50, 20).
    impl().setRect(GP::Rect{10, 20, 610, 420}, true);
    EXPECT_TRUE(impl().isIconic());
    EXPECT_EQ(states, (std::vector<int>{kSizeStateNormal}));
    impl().restore();
    EXPECT_EQ(window.getSize(true), (Size{600, 400}));
    OS::POINT origin{0, 0};
    OS::clientToScreen(hwnd, origin);
    EXPECT_EQ(origin.x, 10 + kTaskbar);
    EXPECT_EQ(origin.y, 20);

    // So does a client size while minimised: the frame is the restored window's, not the
    // minimised stub's.
    impl().minimize();
    states.clear();
    impl().setSize(Size{500, 250}, true);
    EXPECT_TRUE(impl().isIconic());
    EXPECT_EQ(states, (std::vector<int>{kSizeStateNormal}));
    impl().restore();
    EXPECT_EQ(window.getSize(true), (Size{500, 250}));
}

TEST_F(WindowGeometry, TheOriginFollowsTheState)
{
    // A maximised window reports its origin as 0, 0, and a minimised one a position below -9999;
    // once restored, the normal rectangle equals the current one, both outer and client.
    impl().setPosition(GP::Point{100, 100}, false);
    GP::Rect r;
    impl().maximize();
    impl().getRect(&r, false);
    EXPECT_EQ(r.left, 0) << "a maximised window's negative position is raised to 0";
    EXPECT_EQ(r.top, 0);
    impl().minimize();
    impl().getRect(&r, false);
    EXPECT_LT(r.left, -9999) << "the minimised position";
    impl().restore();
    GP::Rect normal;
    impl().getNormalRect(&normal, false);
    impl().getRect(&r, false);
    EXPECT_EQ(normal, r);
    impl().getNormalRect(&normal, true);
    impl().getRect(&r, true);
    EXPECT_EQ(normal, r);
}

TEST_F(WindowGeometry, PlacementIsValidatedAgainstTheMonitors)
{
    impl().setPosition(GP::Point{100, 100}, false);
    struct Row {
        const char* name;
        WindowPlacement placement;
        OS::POINT screen;  // of the outer rectangle
        Size client;
    };
    // Builds a placement with state 1, the value getPlacement reports for a normal window in the
    // test below.
    auto at = [](int x, int y, int w, int h) {
        WindowPlacement p;
        p.state = 1;
        p.x = x;
        p.y = y;
        p.width = w;
        p.height = h;
        return p;
    };
    // The rows run in order on one window, so a size that is refused keeps the previous row's
    // 500×350. A position on no monitor goes to the primary work area's corner (40, 0), and one
    // beyond the right monitor goes to its corner (1920, 0). A window at x -450 that is 500 wide
    // still reaches the work area, so it stays. A position of -10000, -10000 keeps the previous
    // position and applies only the 450×320 size.
    const Row rows[] = {
        {"ordinary", at(300, 200, 500, 350), {300 + kTaskbar, 200}, {500, 350}},
        {"wider than the desktop keeps the size", at(310, 210, 4000, 100), {310 + kTaskbar, 210}, {500, 350}},
        {"negative height keeps the size", at(320, 220, 100, -5), {320 + kTaskbar, 220}, {500, 350}},
        {"on no monitor: the work area's corner", at(-3000, 200, 0, 0), {kTaskbar, 0}, {500, 350}},
        {"beyond the right monitor: its corner", at(5000, 10, 0, 0), {1920, 0}, {500, 350}},
        {"right edge on a monitor is enough", at(-450, 30, 500, 350), {-450 + kTaskbar, 30}, {500, 350}},
        {"no position keeps it", at(-10000, -10000, 450, 320), {-450 + kTaskbar, 30}, {450, 320}},
    };
    for (const Row& r : rows) {
        impl().setPlacement(r.placement);
        const GP::Rect s = screenRect(hwnd);
        EXPECT_EQ(s.left, r.screen.x) << r.name;
        EXPECT_EQ(s.top, r.screen.y) << r.name;
        EXPECT_EQ(window.getSize(true), r.client) << r.name;
    }
}

// The styles of a framed window.
constexpr OS::DWORD kOverlapped = OS::WS_OVERLAPPEDWINDOW | OS::WS_CLIPCHILDREN;

// A top-level window created with the given styles, hidden.
std::unique_ptr<RecordingWindow> windowWithStyles(OS::DWORD style, OS::DWORD exStyle)
{
    // Builds a window outside the fixture with the exact styles given: pop-up styles use the
    // frameless class, any others the normal one.
    auto window = std::make_unique<RecordingWindow>();
    auto* impl = new DETAIL::StandaloneWindowImpl(window.get());
    window->setImpl(impl);
    WindowDescriptor d;
    d.contentFlags |= WindowDescriptor::kSizeGiven | WindowDescriptor::kClientSize;
    d.right = 200;
    d.bottom = 100;
    const int type = (style & OS::WS_POPUP) ? DETAIL::kFramelessWindowClass : DETAIL::kNormalWindowClass;
    // If creation fails, the impl is detached from the window before being deleted and nullptr is
    // returned, so the window holds no pointer to it.
    if (!impl->create(d, type, style, exStyle)) {
        window->setImpl(nullptr);
        delete impl;
        return nullptr;
    }
    return window;
}

TEST_F(WindowGeometry, PlacementReportsStateRestoreRectangleAndLayer)
{
    impl().setPosition(GP::Point{100, 60}, false);
    struct Row {
        const char* name;
        std::function<void(DETAIL::WindowImpl&)> act;
        int state;
        int minX;  // 7, 8: the caller's values stay
        int minY;
    };
    // The rows act one after another on the same window; the hidden row restores first and then
    // hides. Across all states, x, y, width and height stay the normal rectangle 100, 60, 400×300.
    // State is 1 for normal, 3 for maximised, 2 for minimised and 0 for hidden.
    const Row rows[] = {
        {"normal", [](DETAIL::WindowImpl&) {}, 1, 7, 8},
        {"maximised", [](DETAIL::WindowImpl& i) { i.maximize(); }, 3, 7, 8},
        // The platform parks minimised windows at negative positions.
        {"minimised", [](DETAIL::WindowImpl& i) { i.minimize(); }, 2, 7, 8},
        {"hidden", [](DETAIL::WindowImpl& i) {
             i.restore();
             i.show(false);
         },
         0, 7, 8},
        {"minimised position given",
         [](DETAIL::WindowImpl& i) {
             WindowPlacement given;
             given.state = -1;
             given.x = given.y = -10000;
             given.minX = 20;
             given.minY = 30;
             i.setPlacement(given);
         },
         0, 20, 30},
    };
    for (const Row& r : rows) {
        r.act(impl());
        WindowPlacement p;
        p.minX = 7;
        p.minY = 8;
        impl().getPlacement(&p);
        EXPECT_EQ(p.state, r.state) << r.name;
        EXPECT_EQ(p.x, 100) << r.name;
        EXPECT_EQ(p.y, 60) << r.name;
        EXPECT_EQ(p.width, 400) << r.name;
        EXPECT_EQ(p.height, 300) << r.name;
        EXPECT_EQ(p.minX, r.minX) << r.name;
        EXPECT_EQ(p.minY, r.minY) << r.name;
        EXPECT_EQ(p.layer, 0) << r.name;
        EXPECT_EQ(p.zIndex, 0) << r.name;
    }
    // A round trip puts the window back.
    impl().show(true);
    WindowPlacement saved;
    impl().getPlacement(&saved);
    impl().setPosition(GP::Point{700, 500}, false);
    impl().setSize(Size{200, 100}, true);
    impl().setPlacement(saved);
    EXPECT_EQ(screenRect(hwnd).left, 100 + kTaskbar);
    EXPECT_EQ(window.getSize(true), (Size{400, 300}));
}

TEST_F(WindowGeometry, PlacementLayerFollowsTheStyles)
{
    struct LayerRow {
        const char* name;
        OS::DWORD style;
        OS::DWORD exStyle;
        int layer;
    };
    // Per the rows: bit 0x40 gives 3 even with topmost, topmost alone gives 4, a tool pop-up gives
    // 5 even with topmost, and 10 if it also does not activate. A tool window without the pop-up
    // style, or a pop-up without the tool style, stays at 0.
    const LayerRow layers[] = {
        {"ordinary", kOverlapped, 0, 0},
        {"extended style bit 0x40", kOverlapped, 0x40, 3},
        {"bit 0x40 before topmost", kOverlapped, 0x40 | OS::WS_EX_TOPMOST, 3},
        {"topmost", kOverlapped, OS::WS_EX_TOPMOST, 4},
        {"tool pop-up", OS::WS_POPUP, OS::WS_EX_TOOLWINDOW, 5},
        {"tool pop-up before topmost", OS::WS_POPUP, OS::WS_EX_TOOLWINDOW | OS::WS_EX_TOPMOST, 5},
        {"tool pop-up that does not activate", OS::WS_POPUP, OS::WS_EX_TOOLWINDOW | OS::WS_EX_NOACTIVATE, 10},
        {"a tool window that is no pop-up", kOverlapped, OS::WS_EX_TOOLWINDOW, 0},
        {"a pop-up that is no tool window", OS::WS_POPUP, OS::WS_EX_NOACTIVATE, 0},
    };
    for (const LayerRow& r : layers) {
        // Each window is created hidden and destroyed at the end of its iteration.
        auto w = windowWithStyles(r.style, r.exStyle);
        ASSERT_TRUE(w) << r.name;
        WindowPlacement p;
        w->getImpl()->getPlacement(&p);
        EXPECT_EQ(p.layer, r.layer) << r.name;
    }
}

TEST_F(WindowGeometry, PlacementCountsOnlyTheWindowsOfItsLayerDirectlyAbove)
{
    struct Stack {
        const char* name;
        std::vector<OS::DWORD> above;  // extended styles, lowest first
        int zIndex;
    };
    // Windows in `above` are made after the base, lowest first. zIndex counts same-layer windows
    // going up from the base until one of another layer: {0, topmost, 0} gives 1, and {topmost, 0}
    // gives 0.
    const Stack stacks[] = {
        {"none above", {}, 0},
        {"two of its layer", {0, 0}, 2},
        {"another layer directly above", {OS::WS_EX_TOPMOST}, 0},
        {"another layer between", {OS::WS_EX_TOPMOST, 0}, 0},
        {"counting stops at another layer", {0, OS::WS_EX_TOPMOST, 0}, 1},
    };
    for (const Stack& stack : stacks) {
        auto base = windowWithStyles(kOverlapped, 0);
        ASSERT_TRUE(base) << stack.name;
        // The windows above are kept in a vector so they stay alive until getPlacement has counted
        // them.
        std::vector<std::unique_ptr<RecordingWindow>> above;
        for (OS::DWORD ex : stack.above) {
            above.push_back(windowWithStyles(kOverlapped, ex));
            ASSERT_TRUE(above.back()) << stack.name;
        }
        WindowPlacement p;
        base->getImpl()->getPlacement(&p);
        EXPECT_EQ(p.zIndex, stack.zIndex) << stack.name;
    }
}

struct FullScreenRow {
    const char* name;
    bool second;
    GP::Point position;  // where the window is before
    OS::RECT monitor;    // the one it covers
};

class FullScreen : public WindowGeometry, public ::testing::WithParamInterface<FullScreenRow> {
protected:
    // Builds the fixture with the row's own monitor count instead of always two.
    void SetUp() override { setUpWith(GetParam().second); }
};

TEST_P(FullScreen, CoversTheMonitorAndPutsEverythingBack)
{
    const FullScreenRow& row = GetParam();
    // A menu is attached so the test can see it removed in full screen and put back afterwards.
    OS::HMENU menu = OS::createMenu();
    OS::appendMenu(menu, OS::MF_STRING, 1, u"Item");
    OS::setMenu(hwnd, menu);
    impl().setPosition(row.position, false);
    impl().show(true);
    OS::setForegroundWindow(hwnd);
    // The style and client rectangle are saved before entering full screen, so they can be
    // compared after leaving it.
    const OS::DWORD style = OS::getWindowStyle(hwnd);
    GP::Rect client;
    impl().getRect(&client, true);

    impl().enterFullScreen();
    EXPECT_TRUE(impl().isFullScreen());
    EXPECT_EQ(OS::getWindowStyle(hwnd), 0x92000000u);
    EXPECT_EQ(OS::getMenu(hwnd), nullptr);
    const GP::Rect m{row.monitor.left, row.monitor.top, row.monitor.right, row.monitor.bottom};
    // Full screen covers the whole monitor, not just its work area, including the primary's
    // 40-pixel strip, and the client area fills it completely.
    EXPECT_EQ(screenRect(hwnd), m);
    EXPECT_EQ(window.getSize(true), (Size{m.width(), m.height()}));
    impl().enterFullScreen();  // does nothing: the saved style stays the window's own

    impl().leaveFullScreen();
    EXPECT_FALSE(impl().isFullScreen());
    EXPECT_EQ(OS::getWindowStyle(hwnd), style);
    EXPECT_EQ(OS::getMenu(hwnd), menu);
    // After leaving, the window is in the normal state again, with the same client rectangle it
    // had before.
    EXPECT_TRUE(impl().isNormal());
    GP::Rect after;
    impl().getRect(&after, true);
    EXPECT_EQ(after, client);
    impl().leaveFullScreen();  // does nothing
    EXPECT_EQ(OS::getWindowStyle(hwnd), style);
}

// The generated names are "One0", "Two1" and "Two2"; the index is appended because two rows both
// use two monitors.
INSTANTIATE_TEST_SUITE_P(Monitors, FullScreen,
                         ::testing::Values(FullScreenRow{"one monitor", false, {300, 200}, kPrimary},
                                           FullScreenRow{"two, window on the left", true, {300, 200}, kPrimary},
                                           FullScreenRow{"two, window on the right", true, {2500, 200}, kRight}),
                         [](const auto& info) { return std::string(info.param.second ? "Two" : "One") +
                                                       std::to_string(info.index); });

}  // namespace
