// The presenter on a real (virtual) X server: what the display shows is read back from the
// server and compared with the headless window, pixel for pixel. Run inside a Wayland
// compositor with SDL_VIDEODRIVER=wayland, the presenter shows the windows there, and the
// pixels are read back from the X server that shows the compositor's output; what only X
// has (window properties, map states) is checked on X alone.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/display/Presenter.h"
#include "os/display/detail/Exchange.h"
#include "os/display/tests/smoke/DesktopScale.h"
#include "os/display/tests/smoke/ProcessorTime.h"
#include "os/display/tests/smoke/ScreenInput.h"
#include "os/display/tests/smoke/ScreenPicture.h"
#include "os/display/tests/smoke/XServer.h"
#include "os/kernel/Clock.h"
#include "os/kernel/Kernel.h"
#include "os/windows/Message.h"
#include "os/windows/timers/MessagePump.h"
#include "os/windows/timers/WindowTimer.h"
#include "os/windows/drawing/Drawing.h"
#include "os/windows/icons/Icon.h"
#include "os/windows/messagebox/MessageBox.h"
#include "os/tests/MessageBoxTestSupport.h"

using namespace HA::OS;
using HA::SMOKE::Picture;

namespace {

constexpr int kWidth = 627;
constexpr int kHeight = 335;
const char16_t* const kClass = u"HAPresenterSmoke";
const char16_t* const kTitle = u"Vireo Updater \u2014 Gr\u00fc\u00dfe";
const char* const kTitleUtf8 = "Vireo Updater \xe2\x80\x94 Gr\xc3\xbc\xc3\x9f" "e";

// How long a test waits for what the display does (a window made, pixels shown, a click
// taken): far more than a machine twice as busy as CI needs; the wait ends at the fact.
constexpr auto kDisplayDeadline = std::chrono::seconds(30);
constexpr UINT kDisplayDeadlineMs = 30000;

// Runs `turn` until `done` holds or the deadline passed; whether it holds.
template <typename Turn, typename Done>
bool until(Turn turn, Done done)
{
    const auto end = std::chrono::steady_clock::now() + kDisplayDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        turn();
    }
    return true;
}

// Every pixel tells where it is: red the low byte of x, green the low byte of y, blue the
// high bits of both.
std::uint32_t coded(int x, int y)
{
    return 0xFF000000u | std::uint32_t(x & 0xFF) << 16 | std::uint32_t(y & 0xFF) << 8 |
           std::uint32_t((x >> 8) << 4 | (y >> 8));
}

LRESULT paintCoded(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return defWindowProc(hwnd, message, wParam, lParam);
    PAINTSTRUCT ps{};
    HDC hdc = beginPaint(hwnd, ps);
    std::vector<std::uint32_t> picture(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture[size_t(y) * kWidth + x] = coded(x, y);
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{40, kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    setDIBitsToDevice(hdc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, picture.data(), &info, DIB_RGB_COLORS);
    endPaint(hwnd, ps);
    return 0;
}

void writePng(const std::string& file, int width, int height, const std::vector<std::uint32_t>& pixels)
{
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(size_t(width) * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint32_t p = pixels[size_t(y) * width + x];
                row[size_t(x) * 3] = png_byte(p >> 16);
                row[size_t(x) * 3 + 1] = png_byte(p >> 8);
                row[size_t(x) * 3 + 2] = png_byte(p);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

bool onWayland();

class PresenterSmoke : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Clock::isManual());
        WNDCLASSEXW wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &paintCoded;
        wc.lpszClassName = kClass;
        ASSERT_NE(registerClass(wc), 0);
    }
    void TearDown() override
    {
        stopPresenter();
        for (HWND hwnd : getTopLevelWindows())
            if (getWindowThreadId(hwnd) == currentThreadId())
                destroyWindow(hwnd);
        unregisterClass(kClass);
    }

    // A fixed-size main window with a 627 x 335 client area, shown and painted.
    HWND openWindow()
    {
        DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
        RECT r{0, 0, kWidth, kHeight};
        adjustWindowRectEx(r, style, false, 0);
        HWND hwnd = createWindow(0, kClass, kTitle, style, 40, 40, r.right - r.left, r.bottom - r.top, nullptr,
                                 nullptr, nullptr, nullptr);
        if (hwnd) {
            showWindow(hwnd, SW_SHOW);
            updateWindow(hwnd);
        }
        return hwnd;
    }

    // Runs what the queue holds, then one idle turn of the presenter.
    void settle()
    {
        pumpMessages();
        presentNow();
    }

    // The thread's messages for a while, then one idle turn of the presenter.
    static void pumpAndPresent()
    {
        pumpMessagesFor(10);
        presentNow();
    }

    // Runs the queue until the window is on the display (and its pixels are, once it has some).
    SDL_Window* pumpUntilPresented(HWND hwnd)
    {
        // Inside a compositor the windows are on it: a refused compositor would leave them on
        // the X server that shows it, and the rows would prove nothing about Wayland.
        if (const char* driver = std::getenv("SDL_VIDEODRIVER"); driver && std::strcmp(driver, "wayland") == 0) {
            EXPECT_TRUE(onWayland()) << "the presenter did not take the compositor";
        }
        SDL_Window* window = nullptr;
        until(pumpAndPresent, [&] {
            window = presentedWindowOf(hwnd);
            return window && presentCount() > 0;
        });
        return window && presentCount() > 0 ? window : nullptr;
    }
};

// The X window behind a display window, on the test's own connection: the display library's
// is its display thread's alone.
struct XWindow {
    Display* display = nullptr;
    Window window = 0;
};
XWindow xWindowOf(SDL_Window* window)
{
    static Display* own = XOpenDisplay(nullptr);
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!own || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11)
        return XWindow{};
    XSync(own, False);
    return XWindow{own, wm.info.x11.window};
}

bool onWayland()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "wayland") == 0;
}

// The whole screen of the X server that DISPLAY names, which shows the compositor's output.
// The pointer is parked first, so that the compositor draws it over no window.
Picture screenOfTheServer()
{
    static Display* display = XOpenDisplay(nullptr);
    if (!display)
        return Picture{};
    HA::SMOKE::parkPointer(display);
    return HA::SMOKE::readScreen(display);
}

Picture heldPicture(HWND hwnd)
{
    WindowPixels held;
    Picture out;
    if (!readWindowPixels(hwnd, held))
        return out;
    out.width = held.width;
    out.height = held.height;
    for (std::uint32_t p : held.pixels)
        out.pixels.push_back(p & 0xFFFFFF);
    return out;
}

// Whether the compositor's output shows the picture (or, with `shown` false, no longer
// shows it) within 30 s, the presenter taking its turns meanwhile; the last screen read.
bool compositorShows(const Picture& picture, bool shown, Picture& screen)
{
    for (int i = 0; i < 1500; ++i) {
        screen = screenOfTheServer();
        if (HA::SMOKE::findPicture(screen, picture).has_value() == shown)
            return true;
        presentNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Every pixel the display shows for the window against what the headless window holds
// (627 x 335 unless another size is given): on X the window's own pixels, on Wayland the
// picture found whole in the compositor's output.
::testing::AssertionResult displayShowsTheWindow(HWND hwnd, SDL_Window* window, const std::string& name,
                                                 int width = kWidth, int height = kHeight)
{
    Picture expected = heldPicture(hwnd);
    if (expected.width != width || expected.height != height)
        return ::testing::AssertionFailure() << "the window holds " << expected.width << " x " << expected.height;
    Picture shown;
    if (onWayland()) {
        if (compositorShows(expected, true, shown))
            return ::testing::AssertionSuccess();
        writePng(name + "-FAILED.png", shown.width, shown.height, shown.pixels);
        writePng(name + "-expected-FAILED.png", width, height, expected.pixels);
        return ::testing::AssertionFailure() << "the compositor's output does not show the window; written to "
                                             << name << "-FAILED.png";
    }
    XWindow xw = xWindowOf(window);
    if (!xw.display)
        return ::testing::AssertionFailure() << "no X window";
    shown = HA::SMOKE::readImage(xw.display, xw.window, width, height);
    if (shown.pixels.empty())
        return ::testing::AssertionFailure() << "no image from the X server";
    int wrong = 0;
    std::string first;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (shown.pixels[size_t(y) * width + x] != expected.pixels[size_t(y) * width + x] && wrong++ == 0)
                first = std::to_string(x) + "," + std::to_string(y);
    if (!wrong)
        return ::testing::AssertionSuccess();
    writePng(name + "-FAILED.png", width, height, shown.pixels);
    writePng(name + "-expected-FAILED.png", width, height, expected.pixels);
    return ::testing::AssertionFailure() << wrong << " pixels differ, the first at " << first << "; written to "
                                         << name << "-FAILED.png";
}

// A window property of 8-bit or 32-bit items.
template <typename T>
std::vector<T> propertyOf(const XWindow& x, const char* property, Atom& type)
{
    Atom atom = XInternAtom(x.display, property, False);
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<T> out;
    type = None;
    if (XGetWindowProperty(x.display, x.window, atom, 0, 1 << 16, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success || !data)
        return out;
    // 32-bit items come as longs.
    for (unsigned long i = 0; i < count; ++i)
        out.push_back(format == 32 ? T(reinterpret_cast<long*>(data)[i]) : T(data[i]));
    XFree(data);
    return out;
}

// The Motif window-manager hints: what they take away.
constexpr long kMotifFunctions = 1, kMotifDecorations = 2;
constexpr long kMotifAll = 1, kMotifFunctionResize = 2, kMotifFunctionMaximize = 16;
constexpr long kMotifDecorationResizeHandles = 4, kMotifDecorationMaximize = 64;

// Whether the window manager is told that the window keeps its size: minimum and maximum size
// both `width` x `height`, and the maximise and resize functions and decorations taken away.
::testing::AssertionResult keepsItsSize(const XWindow& x, int width, int height)
{
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(x.display, x.window, &hints, &supplied))
        return ::testing::AssertionFailure() << "no size hints";
    if (!(hints.flags & PMinSize) || !(hints.flags & PMaxSize) || hints.min_width != width ||
        hints.max_width != width || hints.min_height != height || hints.max_height != height)
        return ::testing::AssertionFailure() << "size hints " << hints.min_width << " x " << hints.min_height << " to "
                                             << hints.max_width << " x " << hints.max_height << " (flags " << hints.flags
                                             << ")";
    Atom type = None;
    std::vector<long> motif = propertyOf<long>(x, "_MOTIF_WM_HINTS", type);
    if (motif.size() < 3 || !(motif[0] & kMotifFunctions) || !(motif[0] & kMotifDecorations))
        return ::testing::AssertionFailure() << "no Motif hints for functions and decorations";
    // With the "all" bit the bits named are taken away; without it only those are offered.
    auto offered = [](long bits, long bit) { return (bits & kMotifAll) ? !(bits & bit) : (bits & bit) != 0; };
    if (offered(motif[1], kMotifFunctionMaximize) || offered(motif[1], kMotifFunctionResize))
        return ::testing::AssertionFailure() << "the Motif functions " << motif[1] << " offer a maximise or resize";
    if (offered(motif[2], kMotifDecorationMaximize) || offered(motif[2], kMotifDecorationResizeHandles))
        return ::testing::AssertionFailure() << "the Motif decorations " << motif[2]
                                             << " offer a maximise button or resize handles";
    return ::testing::AssertionSuccess();
}

TEST_F(PresenterSmoke, ShowsEveryPixelTheTitleAndTheIcon)
{
    HWND hwnd = openWindow();
    ASSERT_NE(hwnd, nullptr);
    HICON icon = loadIcon(nullptr, IDI_APPLICATION);
    sendMessage(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ASSERT_TRUE(startPresenter());
    SDL_Window* window = pumpUntilPresented(hwnd);
    ASSERT_NE(window, nullptr);
    WindowPixels held;
    ASSERT_TRUE(readWindowPixels(hwnd, held));
    EXPECT_EQ(held.at(300, 200), coded(300, 200));  // the window holds the picture
    EXPECT_TRUE(displayShowsTheWindow(hwnd, window, "PresenterSmoke"));
    EXPECT_STREQ(SDL_GetWindowTitle(window), kTitleUtf8);
    if (onWayland())
        return;  // no title property, and no icon for a window in the protocol
    XWindow x = xWindowOf(window);
    ASSERT_NE(x.display, nullptr);

    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(x.display, x.window, &attributes));
    EXPECT_EQ(attributes.width, kWidth);
    EXPECT_EQ(attributes.height, kHeight);

    Atom type = None;
    std::vector<char> title = propertyOf<char>(x, "_NET_WM_NAME", type);
    EXPECT_EQ(type, XInternAtom(x.display, "UTF8_STRING", False));
    EXPECT_EQ(std::string(title.begin(), title.end()), kTitleUtf8);

    // The large icon: width, height, then ARGB words.
    IconPixels iconPixels;
    ASSERT_TRUE(readIconPixels(icon, iconPixels));
    std::vector<std::uint32_t> shownIcon = propertyOf<std::uint32_t>(x, "_NET_WM_ICON", type);
    ASSERT_EQ(shownIcon.size(), 2 + iconPixels.pixels.size());
    EXPECT_EQ(int(shownIcon[0]), iconPixels.width);
    EXPECT_EQ(int(shownIcon[1]), iconPixels.height);
    EXPECT_EQ(std::vector<std::uint32_t>(shownIcon.begin() + 2, shownIcon.end()), iconPixels.pixels);

    // No maximise box and a frame that does not size: the window manager is told so.
    EXPECT_TRUE(keepsItsSize(x, kWidth, kHeight));
}

TEST_F(PresenterSmoke, DrawingAfterTheStartIsPresented)
{
    HWND hwnd = openWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(startPresenter());
    SDL_Window* window = pumpUntilPresented(hwnd);
    ASSERT_NE(window, nullptr);
    std::uint64_t before = presentCount();
    HDC hdc = getDC(hwnd);
    HBRUSH brush = createSolidBrush(rgbColour(200, 30, 90));
    fillRect(hdc, RECT{100, 50, 230, 120}, brush);
    releaseDC(hwnd, hdc);
    deleteObject(brush);
    until(pumpAndPresent, [&] { return presentCount() > before; });
    ASSERT_GT(presentCount(), before);
    WindowPixels held;
    ASSERT_TRUE(readWindowPixels(hwnd, held));
    EXPECT_EQ(held.at(150, 60) & 0xFFFFFF, 0xC81E5Au);
    EXPECT_TRUE(displayShowsTheWindow(hwnd, window, "PresenterSmokeDrawing"));
}

// The display library replaces a window's surface whenever the size it knows changes, also
// when the display changes it (a window manager, on Wayland the compositor's configure or a new
// output scale) and the window's own size stays; a new surface starts without the old pixels,
// and it must get all of them with the turn that finds it, whatever rectangle changed: the
// window's thread may be busy long after that turn. Here the display window's size changes and
// comes back, and the library's notices of it are dropped, so that only the new surface tells
// (on X the window's content goes with the size change; on Wayland the library shows its whole
// buffer each time).
TEST_F(PresenterSmoke, AReplacedSurfaceGetsAllThePixelsWithTheNextTurn)
{
    HWND hwnd = openWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(startPresenter());
    SDL_Window* window = pumpUntilPresented(hwnd);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(displayShowsTheWindow(hwnd, window, "PresenterSmokeBeforeReplacing"));

    // On the display thread, which alone calls the display library: the size changes and comes
    // back, and what the library says of it is taken and dropped.
    ASSERT_TRUE(runOnDisplayThread([window] {
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        SDL_SetWindowSize(window, width, height - 1);
        SDL_SetWindowSize(window, width, height);
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        if (SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11)
            XSync(wm.info.x11.display, False);
        SDL_PumpEvents();
        SDL_FlushEvent(SDL_WINDOWEVENT);
    }));
    // A small rectangle changes; the display must then show the whole window.
    const std::uint64_t before = presentCount();
    HDC hdc = getDC(hwnd);
    HBRUSH brush = createSolidBrush(rgbColour(30, 160, 90));
    fillRect(hdc, RECT{10, 10, 40, 30}, brush);
    releaseDC(hwnd, hdc);
    deleteObject(brush);
    pumpMessages();
    until(pumpAndPresent, [&] { return presentCount() > before; });
    const Picture expected = heldPicture(hwnd);
    if (!onWayland()) {
        EXPECT_TRUE(displayShowsTheWindow(hwnd, window, "PresenterSmokeReplaced"));
        return;
    }
    Picture screen;
    bool shows = false;
    const auto end = std::chrono::steady_clock::now() + kDisplayDeadline;
    while (!shows && std::chrono::steady_clock::now() < end) {
        screen = screenOfTheServer();
        shows = HA::SMOKE::findPicture(screen, expected).has_value();
        if (!shows)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!shows) {
        writePng("PresenterSmokeReplaced-FAILED.png", screen.width, screen.height, screen.pixels);
        writePng("PresenterSmokeReplaced-expected-FAILED.png", expected.width, expected.height, expected.pixels);
    }
    EXPECT_TRUE(shows) << "the compositor's output does not show the window whole after the turn that found its new "
                          "surface; written to PresenterSmokeReplaced-FAILED.png";
}

TEST_F(PresenterSmoke, DisplayEventsReachTheQueue)
{
    HWND hwnd = openWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(startPresenter());
    SDL_Window* window = pumpUntilPresented(hwnd);
    ASSERT_NE(window, nullptr);
    MSG msg;
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
    }

    SDL_Event key{};
    key.key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(window);
    key.key.keysym.scancode = SDL_SCANCODE_F10;
    ASSERT_TRUE(pushDisplayEvent(key));
    SDL_Event close{};
    close.window.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(window);
    ASSERT_TRUE(pushDisplayEvent(close));
    // Both in the queue before the first is taken: the display thread may hand them over apart.
    until([] { presentNow(); std::this_thread::sleep_for(std::chrono::milliseconds(5)); }, [&] {
        return peekMessage(msg, hwnd, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_NOREMOVE) &&
               peekMessage(msg, hwnd, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_NOREMOVE);
    });

    // A watchdog timer: the display's events must come first.
    ASSERT_TRUE(setTimer(hwnd, 1, 30000));
    std::vector<UINT> seen;
    while (seen.size() < 2 && getMessage(msg, hwnd, WM_KEYFIRST, WM_TIMER) > 0) {
        if (msg.message == WM_TIMER)
            break;
        seen.push_back(msg.message);
        if (msg.message == WM_SYSKEYDOWN) {
            EXPECT_EQ(msg.wParam, WPARAM(VK_F10));
            EXPECT_EQ(msg.lParam, LPARAM(0x00440001));
        }
        if (msg.message == WM_SYSCOMMAND) {
            EXPECT_EQ(msg.wParam, SC_CLOSE);
        }
    }
    // The close request keeps its place after the key, as a click on the platform's close box
    // does among the input.
    EXPECT_EQ(seen, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSCOMMAND}));
}

TEST_F(PresenterSmoke, HidingRetitlingAndDestroyingFollowTheWindow)
{
    HWND hwnd = openWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(startPresenter());
    SDL_Window* window = pumpUntilPresented(hwnd);
    ASSERT_NE(window, nullptr);
    const Picture picture = heldPicture(hwnd);
    Picture screen;
    // On X the map state of the window, on Wayland whether the compositor shows its picture;
    // the display thread follows the window in its own time.
    XWindow x = xWindowOf(window);
    ASSERT_TRUE(x.display || onWayland());
    auto shown = [&](bool expected) {
        if (onWayland())
            return compositorShows(picture, expected, screen) ? expected : !expected;
        auto viewable = [&] {
            XWindowAttributes a{};
            XGetWindowAttributes(x.display, x.window, &a);
            return a.map_state == IsViewable;
        };
        until(pumpAndPresent, [&] { return viewable() == expected; });
        return viewable();
    };
    auto titled = [&](const std::string& expected) {
        Atom type = None;
        std::vector<char> title;
        until(pumpAndPresent, [&] {
            title = propertyOf<char>(x, "_NET_WM_NAME", type);
            return std::string(title.begin(), title.end()) == expected;
        });
        return std::string(title.begin(), title.end());
    };
    EXPECT_TRUE(shown(true));

    showWindow(hwnd, SW_HIDE);
    EXPECT_FALSE(shown(false));

    showWindow(hwnd, SW_SHOWNA);
    setWindowText(hwnd, u"Second title");
    EXPECT_TRUE(shown(true));
    EXPECT_EQ(presentedWindowOf(hwnd), window);
    if (x.display) {
        EXPECT_EQ(titled("Second title"), "Second title");
    }

    // Gone from the display without a turn of the window's thread: a program that blocks
    // after closing its window (a shut-down waiting for a worker) leaves nothing on the screen.
    destroyWindow(hwnd);
    until([] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); },
          [&] { return presentedWindowOf(hwnd) == nullptr; });
    EXPECT_EQ(presentedWindowOf(hwnd), nullptr);
    if (onWayland()) {
        EXPECT_FALSE(shown(false)) << "the compositor still shows the window";
    } else {
        static int xError = 0;
        xError = 0;
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* e) {
            xError = e->error_code;
            return 0;
        });
        XWindowAttributes gone{};
        XGetWindowAttributes(x.display, x.window, &gone);
        XSync(x.display, False);
        XSetErrorHandler(previous);
        EXPECT_EQ(xError, BadWindow) << "the display window still exists";
    }
    settle();
    EXPECT_EQ(presentedWindowOf(hwnd), nullptr);
}

// What the window's own procedure does while its placement is about to change: the test's hold
// in the middle of a minimise or restore.
std::function<void()> gWhilePlacing;

LRESULT paintCodedHoldingPlacements(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_WINDOWPOSCHANGING && gWhilePlacing)
        gWhilePlacing();
    return paintCoded(hwnd, message, wParam, lParam);
}

// The display window's size, as its server or the display library has it; on the display thread.
SIZE displayWindowSize(SDL_Window* window)
{
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_X11) {
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XSync(wm.info.x11.display, False);
        XGetGeometry(wm.info.x11.display, wm.info.x11.window, &root, &x, &y, &width, &height, &border, &depth);
        return SIZE{LONG(width), LONG(height)};
    }
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    return SIZE{width, height};
}

// A restore held halfway on the window's thread (its placement about to change) while the
// display thread brings the display window in line: the display thread reads the state and
// the size together, so it never gives the display window the minimised rectangle's client
// area with the restored state (a strip that flashes on the screen).
TEST_F(PresenterSmoke, ARestoreHeldHalfwayNeverSizesTheDisplayWindowToTheMinimisedRectangle)
{
    WNDCLASSEXW wc;
    wc.lpfnWndProc = &paintCodedHoldingPlacements;
    wc.lpszClassName = u"HAPresenterSmokeHolding";
    ASSERT_NE(registerClass(wc), 0);
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT r{0, 0, kWidth, kHeight};
    adjustWindowRectEx(r, style, false, 0);
    HWND hwnd = createWindow(0, wc.lpszClassName, kTitle, style, 40, 40, r.right - r.left, r.bottom - r.top, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    showWindow(hwnd, SW_SHOW);
    updateWindow(hwnd);
    ASSERT_TRUE(startPresenter());
    SDL_Window* window = pumpUntilPresented(hwnd);
    ASSERT_NE(window, nullptr);
    showWindow(hwnd, SW_MINIMIZE);
    settle();

    std::vector<SIZE> seen;
    int holds = 0;
    gWhilePlacing = [&] {
        ++holds;
        // A change the display thread brings in line on its next turn, and a turn after that.
        setWindowText(hwnd, holds % 2 ? u"Held once" : u"Held twice");
        ASSERT_TRUE(runOnDisplayThread([] {}));
        ASSERT_TRUE(runOnDisplayThread([&] { seen.push_back(displayWindowSize(window)); }));
    };
    showWindow(hwnd, SW_RESTORE);
    gWhilePlacing = nullptr;
    settle();
    ASSERT_GT(holds, 0);
    for (const SIZE& size : seen) {
        EXPECT_EQ(size.cx, kWidth);
        EXPECT_EQ(size.cy, kHeight);
    }
    EXPECT_EQ(presentedWindowOf(hwnd), window);
    // The restored window paints again, and the display thread puts those pixels on in its time.
    XWindow xw = xWindowOf(window);
    ASSERT_NE(xw.display, nullptr);
    until(pumpAndPresent, [&] {
        const Picture held = heldPicture(hwnd);
        return held.width == kWidth && held.height == kHeight &&
               HA::SMOKE::readImage(xw.display, xw.window, kWidth, kHeight).pixels == held.pixels;
    });
    EXPECT_TRUE(displayShowsTheWindow(hwnd, window, "restore-held-halfway"));
    destroyWindow(hwnd);
    unregisterClass(wc.lpszClassName);
}

// A display library that does not reach the presenter's own Wayland calls (one that loads the
// Wayland library by name: its connection is not learnt as it connects) would leave the
// compositor's end and the display thread's wait without anything to end them: Wayland is not
// used, said in one line, and X is when DISPLAY names it. The program then waits idle on its
// display without using the processor.
TEST_F(PresenterSmoke, ADisplayLibraryThatDoesNotReachTheWaylandCallsIsNotUsedOnWayland)
{
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "runs inside a compositor";
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    const std::string wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string notReached =
        "the display library does not reach the presenter's own Wayland calls (it loads the Wayland library by "
        "name), without which a compositor that ends or stops answering would hold the program";
    hideLibraryConnection(true);
    struct Row {
        const char* name;
        bool withX;
    };
    for (const Row& row : {Row{"with an X server named too", true}, Row{"on Wayland alone", false}}) {
        SCOPED_TRACE(row.name);
        if (!row.withX)
            unsetenv("DISPLAY");
        std::string failure;
        ::testing::internal::CaptureStderr();
        const bool opened = startPresenter(&failure);
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (row.withX) {
            EXPECT_TRUE(opened) << failure;
            EXPECT_EQ(said, "os: presenter: WAYLAND_DISPLAY=\"" + wayland + "\" is not used (" + notReached +
                                "); the windows show on DISPLAY=\"" + display + "\"\n");
            EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
            HWND hwnd = openWindow();
            ASSERT_NE(hwnd, nullptr);
            ASSERT_TRUE(until(pumpAndPresent, [&] { return presentedWindowOf(hwnd) && presentCount() > 0; }));
            // Idle for a second: its threads wait, they do not spin.
            const auto before = HA::SMOKE::processorTimeOf(getpid());
            const auto begun = std::chrono::steady_clock::now();
            pumpMessagesFor(1000);
            const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
            const auto used = HA::SMOKE::processorTimeOf(getpid()) - before;
            EXPECT_LT(used.count() * 4, wall.count())
                << "idle for " << wall.count() << " ms, it used the processor for " << used.count() << " ms";
            stopPresenter();
            destroyWindow(hwnd);
        } else {
            EXPECT_FALSE(opened);
            EXPECT_EQ(failure, "the display WAYLAND_DISPLAY=\"" + wayland + "\" does not open (wayland: " + notReached +
                                   ")");
            EXPECT_EQ(said, "");
        }
    }
    hideLibraryConnection(false);
    setenv("DISPLAY", display.c_str(), 1);
}

TEST_F(PresenterSmoke, TheDisplaysWaitRunsTheClocksCallbacks)
{
    HWND hwnd = openWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(startPresenter());
    ASSERT_NE(pumpUntilPresented(hwnd), nullptr);
    MSG msg;
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    // A watchdog timer: the callback (as the simulated device's delays) must come first.
    ASSERT_TRUE(setTimer(hwnd, 1, 30000));
    Clock::scheduleAfter(50, [hwnd] { postMessage(hwnd, WM_APP, 9, 0); });
    ASSERT_EQ(getMessage(msg, hwnd, 0, 0), 1);
    EXPECT_EQ(msg.message, WM_APP);
    EXPECT_EQ(msg.wParam, 9u);
}

// A left click pushed into the display's queue at a point of the display window.
void pushClick(SDL_Window* window, int x, int y)
{
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.button.type = type;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        pushDisplayEvent(e);
    }
}

TEST_F(PresenterSmoke, AMessageBoxIsAWindowOnTheDisplayAndTakesAClick)
{
    HWND owner = openWindow();
    ASSERT_NE(owner, nullptr);
    ASSERT_TRUE(startPresenter());
    SDL_Window* ownerWindow = pumpUntilPresented(owner);
    ASSERT_NE(ownerWindow, nullptr);
    static int ownerClicks;
    ownerClicks = 0;
    setWindowProc(owner, [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_LBUTTONDOWN)
            ++ownerClicks;
        return paintCoded(hwnd, message, wParam, lParam);
    });
    bool checked = false;
    HWND box = nullptr;
    Testing::later(50, [&] {
        box = Testing::findBox();
        ASSERT_NE(box, nullptr);
        // Inside the box's own loop: only the presenter's turns, none of the queue's messages.
        SDL_Window* window = nullptr;
        until(
            [] {
                presentNow();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            },
            [&] { return (window = presentedWindowOf(box)) != nullptr; });
        ASSERT_NE(window, nullptr);
        presentNow();
        RECT client{};
        getClientRect(box, client);
        EXPECT_TRUE(displayShowsTheWindow(box, window, "PresenterSmokeBox", client.right, client.bottom));
        EXPECT_STREQ(SDL_GetWindowTitle(window), "Vireo Updater");
        if (XWindow x = xWindowOf(window); x.display) {
            Atom type = None;
            std::vector<char> title = propertyOf<char>(x, "_NET_WM_NAME", type);
            EXPECT_EQ(std::string(title.begin(), title.end()), "Vireo Updater");
            // A dialog frame: its size is held, and neither a maximise nor a resize is offered.
            EXPECT_TRUE(keepsItsSize(x, client.right, client.bottom));
            // Over its owner: the window manager is told so.
            Window transientFor = 0;
            EXPECT_TRUE(XGetTransientForHint(x.display, x.window, &transientFor));
            EXPECT_EQ(transientFor, xWindowOf(ownerWindow).window);
        }
        // A click on the owner goes nowhere; one on "No" answers.
        pushClick(ownerWindow, 20, 20);
        RECT no{};
        ASSERT_TRUE(messageBoxButtonRect(box, IDNO, no));
        POINT origin{0, 0};
        clientToScreen(box, origin);
        pushClick(window, (no.left + no.right) / 2 - origin.x, (no.top + no.bottom) / 2 - origin.y);
        checked = true;
    });
    EXPECT_EQ(messageBox(owner, u"Do you really want to quit ?", u"Vireo Updater",
                         MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION),
              IDNO);
    EXPECT_TRUE(checked);
    until(pumpAndPresent, [&] { return presentedWindowOf(box) == nullptr; });
    EXPECT_EQ(presentedWindowOf(box), nullptr);
    EXPECT_TRUE(isWindowEnabled(owner));
    settle();
    EXPECT_EQ(ownerClicks, 0) << "the owner took a click while the box was up";
    // Enabled again, it takes them.
    pushClick(ownerWindow, 20, 20);
    until(pumpAndPresent, [] { return ownerClicks > 0; });
    EXPECT_EQ(ownerClicks, 1);

    // Keys that reach the window under a box go to the box: Enter answers its default.
    Clock::TimerId watchdog = 0;
    Testing::later(50, [&] {
        HWND second = Testing::findBox();
        ASSERT_NE(second, nullptr);
        // Keys lost on the way would leave the box up: the watchdog answers the other button.
        watchdog = Clock::scheduleAfter(kDisplayDeadlineMs, [second] {
            postMessage(second, WM_KEYDOWN, VK_TAB, 0);
            postMessage(second, WM_KEYDOWN, VK_RETURN, 0);
        });
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event key{};
            key.key.type = type;
            key.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            key.key.windowID = SDL_GetWindowID(ownerWindow);
            key.key.keysym.scancode = SDL_SCANCODE_RETURN;
            key.key.keysym.sym = SDLK_RETURN;
            pushDisplayEvent(key);
        }
    });
    EXPECT_EQ(messageBox(owner, u"Again?", u"Vireo Updater", MB_YESNO | MB_DEFBUTTON2), IDNO);
    Clock::cancel(watchdog);
    EXPECT_EQ(ownerClicks, 1);
}

// A compositor without a seat: the display library would end the process in its start; the
// presenter refuses the display in one line instead.
TEST(PresenterOnWayland, ACompositorWithoutASeatIsRefused)
{
    const char* compositor = std::getenv("WAYLAND_DISPLAY");
    ASSERT_NE(compositor, nullptr) << "run inside a compositor without a seat";
    unsetenv("DISPLAY");
    std::string failure;
    EXPECT_FALSE(startPresenter(&failure));
    EXPECT_EQ(failure, "the display WAYLAND_DISPLAY=\"" + std::string(compositor) +
                           "\" does not open (wayland: its compositor offers no seat (no pointer, no keyboard, no "
                           "touch), without which the display library cannot run)");
    EXPECT_FALSE(presenterRunning());
}

// Standard error into a file of its own while it lives: the Wayland debug log lands there.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile())
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (file_ && saved_ >= 0)
            ::dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
        if (file_)
            std::fclose(file_);
    }
    // All written so far; the writer's offset stays where it is.
    std::string text() const
    {
        std::fflush(stderr);
        struct stat st {};
        if (!file_ || ::fstat(fileno(file_), &st) != 0)
            return {};
        std::string out(size_t(st.st_size), '\0');
        const ssize_t got = ::pread(fileno(file_), out.data(), out.size(), 0);
        out.resize(got > 0 ? size_t(got) : 0);
        return out;
    }

private:
    std::FILE* file_;
    int saved_ = -1;
};

// A toplevel's state at its surface's first commit after the toplevel was made, as the debug
// log of the client's requests shows it; -1 for a size never asked for.
struct FirstState {
    bool committed = false;
    int minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
};

FirstState firstStateOf(const std::string& log, unsigned toplevel, unsigned surface)
{
    FirstState state;
    // Ids are used again once freed: the toplevel's last creation is this one.
    const size_t made = log.rfind("new id xdg_toplevel@" + std::to_string(toplevel) + ")");
    if (made == std::string::npos)
        return state;
    std::istringstream lines(log.substr(made));
    std::string line;
    std::getline(lines, line);
    const std::string commit = "-> wl_surface@" + std::to_string(surface) + ".commit()";
    const std::string request = "-> xdg_toplevel@" + std::to_string(toplevel) + ".set_";
    while (std::getline(lines, line)) {
        if (line.find(commit) != std::string::npos) {
            state.committed = true;
            break;
        }
        const size_t at = line.find(request);
        if (at == std::string::npos)
            continue;
        const char* rest = line.c_str() + at + request.size();
        int width = 0, height = 0;
        if (std::sscanf(rest, "min_size(%d, %d)", &width, &height) == 2) {
            state.minWidth = width;
            state.minHeight = height;
        } else if (std::sscanf(rest, "max_size(%d, %d)", &width, &height) == 2) {
            state.maxWidth = width;
            state.maxHeight = height;
        }
    }
    return state;
}

// A window the platform gives a fixed size floats on a tiling compositor only when its first
// commit already says so: the compositor decides from the first state. A window shown
// minimised holds the size it is restored to, not that of its small minimised rectangle.
struct FirstStateRow {
    const char* what;
    DWORD style;
    DWORD exStyle;
    int width, height;  // of the client area
    bool fixed;
    int show = SW_SHOW;
};
const FirstStateRow kFirstStateRows[] = {
    {"no maximise box", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 400, 300, true},
    {"a frame that does not size", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 420, 310, true},
    {"a dialog frame", WS_OVERLAPPEDWINDOW, WS_EX_DLGMODALFRAME, 440, 320, true},
    {"a sizing frame and a maximise box", WS_OVERLAPPEDWINDOW, 0, 460, 330, false},
    {"no maximise box, shown minimised", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 480, 340, true,
     SW_SHOWMINIMIZED},
};

class PresenterSmokeOnWayland : public PresenterSmoke {};

TEST_F(PresenterSmokeOnWayland, AFixedWindowsFirstCommitHoldsItsSize)
{
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run inside a compositor";
    StderrCapture log;
    setenv("WAYLAND_DEBUG", "client", 1);
    ASSERT_TRUE(startPresenter());
    ASSERT_TRUE(onWayland());
    // A row's failed assertion ends only that row, so that the log is kept below.
    auto check = [&](const FirstStateRow& row) {
        RECT r{0, 0, row.width, row.height};
        adjustWindowRectEx(r, row.style, false, row.exStyle);
        HWND hwnd = createWindow(row.exStyle, kClass, kTitle, row.style, 40, 40, r.right - r.left,
                                 r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        showWindow(hwnd, row.show);
        updateWindow(hwnd);
        SDL_Window* window = pumpUntilPresented(hwnd);
        ASSERT_NE(window, nullptr);
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window, &wm));
        ASSERT_EQ(wm.subsystem, SDL_SYSWM_WAYLAND);
        ASSERT_NE(wm.info.wl.xdg_toplevel, nullptr);
        const unsigned toplevel = wl_proxy_get_id(reinterpret_cast<wl_proxy*>(wm.info.wl.xdg_toplevel));
        const unsigned surface = wl_proxy_get_id(reinterpret_cast<wl_proxy*>(wm.info.wl.surface));
        // The commit is in the log once it was sent.
        FirstState first;
        until(pumpAndPresent, [&] { return (first = firstStateOf(log.text(), toplevel, surface)).committed; });
        ASSERT_TRUE(first.committed) << "no commit of wl_surface@" << surface << " after xdg_toplevel@" << toplevel
                                     << " was made";
        const std::string seen = std::to_string(first.minWidth) + " x " + std::to_string(first.minHeight) + " to " +
                                 std::to_string(first.maxWidth) + " x " + std::to_string(first.maxHeight);
        if (row.fixed) {
            // The height may count the title bar the display library draws above the client.
            EXPECT_TRUE(first.minWidth == row.width && first.maxWidth == row.width &&
                        first.minHeight == first.maxHeight && first.minHeight >= row.height &&
                        first.minHeight < row.height + 100)
                << "the first commit says " << seen;
        } else {
            EXPECT_FALSE(first.maxWidth > 0 && first.maxWidth == first.minWidth && first.maxHeight == first.minHeight)
                << "a window that sizes is held at " << seen;
        }
    };
    for (const FirstStateRow& row : kFirstStateRows) {
        SCOPED_TRACE(row.what);
        check(row);
    }
    stopPresenter();
    unsetenv("WAYLAND_DEBUG");
    if (HasFailure()) {
        std::ofstream("PresenterSmokeFirstState-FAILED.log") << log.text();
        std::printf("the client's requests are written to PresenterSmokeFirstState-FAILED.log\n");
    }
}

// Input into the compositor as the X server's own (a compositor takes no sent events), on a
// connection of the test's: the compositor's X window takes it as its seat's.
Display* inputConnection()
{
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

// A key held down on the compositor while nothing else comes: the display library makes its
// repeats only while it is asked for its events, so the display thread's wait must not sleep
// until something else comes.
TEST_F(PresenterSmokeOnWayland, AKeyHeldDownRepeatsWhileNothingElseComes)
{
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run inside a compositor";
    ASSERT_NE(inputConnection(), nullptr) << "no X server to give input through";
    HWND hwnd = openWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(startPresenter());
    ASSERT_TRUE(onWayland());
    ASSERT_NE(pumpUntilPresented(hwnd), nullptr);
    const Picture picture = heldPicture(hwnd);
    Picture screen;
    ASSERT_TRUE(compositorShows(picture, true, screen));
    const auto place = HA::SMOKE::findPicture(screen, picture);
    ASSERT_TRUE(place.has_value());
    static int releases;
    releases = 0;
    setWindowProc(hwnd, [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_LBUTTONUP)
            ++releases;
        return paintCoded(hwnd, message, wParam, lParam);
    });
    // A click gives the window the keyboard; the pointer stays over it, so that nothing more
    // comes once the click has.
    HA::SMOKE::clickAt(inputConnection(), place->x + kWidth / 2, place->y + kHeight / 2);
    ASSERT_TRUE(until(pumpAndPresent, [] { return releases > 0; })) << "the click did not reach the window";
    MSG msg;
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    HA::SMOKE::pressKey(inputConnection(), XK_a, true);
    // Released however the test ends: a key left down repeats into the next test.
    struct Release {
        ~Release() { HA::SMOKE::pressKey(inputConnection(), XK_a, false); }
    } release;
    // A watchdog timer: without repeats the press alone comes.
    ASSERT_TRUE(setTimer(hwnd, 1, kDisplayDeadlineMs));
    int presses = 0, repeats = 0;
    while (repeats < 2 && getMessage(msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == 1)
            break;
        if (msg.message == WM_KEYDOWN && msg.wParam == WPARAM('A')) {
            ++presses;
            repeats += (msg.lParam & (LPARAM(1) << 30)) != 0;
        }
        dispatchMessage(msg);
    }
    killTimer(hwnd, 1);
    EXPECT_GE(repeats, 2) << "a key held down for " << kDisplayDeadlineMs / 1000 << " s came " << presses
                          << " times, " << repeats << " of them as repeats";
}

// Idle on the compositor, the display thread sleeps: its wait takes each wake-up it is given
// (here the one of a test's work), which else stays readable and never lets it sleep. A
// thread that spins uses a whole core, and at least half of one on a machine twice as busy
// as CI; one that sleeps uses a few ticks for what the compositor sends. A quarter of the
// wall time lies far from both.
TEST_F(PresenterSmokeOnWayland, TheIdleDisplayThreadUsesNoCore)
{
    constexpr UINT kIdleMs = 2000;
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run inside a compositor";
    HWND hwnd = openWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(startPresenter());
    ASSERT_TRUE(onWayland());
    ASSERT_NE(pumpUntilPresented(hwnd), nullptr);
    Picture screen;
    ASSERT_TRUE(compositorShows(heldPicture(hwnd), true, screen));
    pid_t displayThread = 0;
    ASSERT_TRUE(runOnDisplayThread([&] { displayThread = pid_t(::syscall(SYS_gettid)); }));
    const auto before = HA::SMOKE::processorTimeOfThread(displayThread);
    ASSERT_GE(before.count(), 0) << "no processor time of the display thread";
    const auto start = std::chrono::steady_clock::now();
    // The window thread sleeps in the display's wait as well, until its timer.
    ASSERT_TRUE(setTimer(hwnd, 1, kIdleMs));
    MSG msg;
    while (getMessage(msg, nullptr, 0, 0) > 0 && !(msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == 1))
        dispatchMessage(msg);
    killTimer(hwnd, 1);
    const auto used = HA::SMOKE::processorTimeOfThread(displayThread) - before;
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(used.count() * 4, wall.count())
        << "the idle display thread used " << used.count() << " ms of processor time in " << wall.count() << " ms";
}

class PresenterSmokeOnWaylandThreaded : public PresenterSmoke {};

// One thread lets another through once, each waiting with a deadline.
class Gate {
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool waitOpen()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kDisplayDeadline, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Whether a test's work waits for the display thread's next turn.
bool workWaits()
{
    DETAIL::Exchange& x = DETAIL::exchange();
    std::lock_guard<std::mutex> lock(x.notesMutex);
    return !x.tasks.empty();
}

// Shows a window too large for the display library, which fails to make its display window at
// once, before it speaks to the compositor; `meanwhile` runs on the window thread while a
// test's work holds the display thread just before that, in the same turn. The window; null
// (with a failure) when the turn did not come so.
HWND showTooLargeAfter(const std::function<void()>& meanwhile, const std::function<void()>& work)
{
    // Wider than the display library makes any window.
    constexpr int kTooWide = 17000;
    const DWORD style = WS_CAPTION | WS_SYSMENU;
    RECT r{0, 0, kTooWide, 40};
    adjustWindowRectEx(r, style, false, 0);
    // A first work holds the display thread, so that the window's note and a second work come
    // to it in one turn: the work first, then the window's making.
    Gate held, letGo, begun, done;
    std::thread holder([&] {
        runOnDisplayThread([&] {
            held.open();
            letGo.waitOpen();
        });
    });
    std::thread second([&] {
        if (!held.waitOpen())
            return;
        runOnDisplayThread([&] {
            begun.open();
            done.waitOpen();
            work();
        });
    });
    const bool holding = held.waitOpen();
    HWND hwnd = nullptr;
    if (holding) {
        hwnd = createWindow(0, kClass, u"Too wide", style, 0, 0, r.right - r.left, r.bottom - r.top, nullptr,
                                 nullptr, nullptr, nullptr);
        showWindow(hwnd, SW_SHOW);
    }
    const bool queued = holding && until([] { std::this_thread::yield(); }, workWaits);
    letGo.open();
    const bool running = queued && begun.waitOpen();
    if (running)
        meanwhile();
    done.open();
    holder.join();
    second.join();
    EXPECT_TRUE(holding) << "the first work did not begin on the display thread";
    EXPECT_TRUE(queued) << "the second work did not wait for the display thread";
    EXPECT_TRUE(running) << "the second work did not begin on the display thread";
    return holding && queued && running ? hwnd : nullptr;
}

// A display window that cannot be made is said in a line while the display lives; made just
// as the compositor ended (its connection hung up, and nothing has read from it since, which
// would tell the display library), it is the display's end: the display went away, and no line
// says that a display window could not be made.
TEST_F(PresenterSmokeOnWaylandThreaded, AWindowNotMadeAsTheCompositorEndsIsTheDisplaysEnd)
{
    const char* compositorPid = std::getenv("HA_COMPOSITOR_PID");
    ASSERT_NE(compositorPid, nullptr) << "run inside a compositor (InCompositor.sh)";
    const pid_t compositor = pid_t(std::atoi(compositorPid));
    HWND first = openWindow();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(startPresenter());
    ASSERT_TRUE(onWayland());
    SDL_Window* window = pumpUntilPresented(first);
    ASSERT_NE(window, nullptr);
    int connection = -1;
    ASSERT_TRUE(runOnDisplayThread([&] {
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        if (SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_WAYLAND)
            connection = wl_display_get_fd(wm.info.wl.display);
    }));
    ASSERT_GE(connection, 0);
    StderrCapture log;
    const std::string kLine = "os: presenter: no display window";

    // The compositor lives: the window's own failure, in a line.
    HWND tooLarge = showTooLargeAfter([] {}, [] {});
    ASSERT_NE(tooLarge, nullptr);
    EXPECT_TRUE(until(pumpAndPresent, [&] { return log.text().find(kLine) != std::string::npos; }))
        << "no line said that the display window was not made: " << log.text();
    EXPECT_FALSE(displayWentAway());
    // Nothing more of it is made again below.
    destroyWindow(tooLarge);
    settle();
    const size_t before = log.text().size();

    // The compositor ends while the work holds the display thread, which the work lets go once
    // the connection says so (the compositor's end closed its side).
    bool hungUp = false;
    ASSERT_NE(showTooLargeAfter([&] { ::kill(compositor, SIGKILL); },
                                  [&] {
                                      pollfd fd{connection, 0, 0};
                                      const auto end = std::chrono::steady_clock::now() + kDisplayDeadline;
                                      while (!(hungUp = ::poll(&fd, 1, 10) > 0 && (fd.revents & POLLHUP)) &&
                                             std::chrono::steady_clock::now() < end) {
                                      }
                                  }),
              nullptr);
    EXPECT_TRUE(hungUp) << "the connection to the compositor was not hung up after its end";
    EXPECT_TRUE(until(pumpAndPresent, [&] { return !isWindow(first); })) << "the window outlived its display";
    std::string what;
    EXPECT_TRUE(displayWentAway(&what));
    EXPECT_NE(what.find("compositor"), std::string::npos) << what;
    const std::string said = log.text().substr(before);
    EXPECT_EQ(said.find(kLine), std::string::npos)
        << "beside the display's end a line said that a display window was not made:\n" << said;
}

// An error about a window that is gone (here an event sent to it) leaves the program running.
TEST_F(PresenterSmoke, AnErrorAboutAWindowThatIsGoneDoesNotEndTheProgram)
{
    HWND hwnd = openWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(startPresenter());
    SDL_Window* window = pumpUntilPresented(hwnd);
    ASSERT_NE(window, nullptr);
    XWindow x = xWindowOf(window);
    ASSERT_NE(x.display, nullptr);
    const Window gone = XCreateSimpleWindow(x.display, DefaultRootWindow(x.display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(x.display, gone);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    XSendEvent(x.display, gone, False, NoEventMask, &event);
    XSync(x.display, False);
    settle();
    EXPECT_EQ(presentedWindowOf(hwnd), window);
}

// On a desktop at 200 % the display window is twice the window's size; a window manager's move
// of it (here another client's, with none running) puts the window at the display place over
// the scale, as the program reads its place.
TEST_F(PresenterSmoke, AMoveOnADesktopAt200PercentPutsTheWindowAtHalfThePlace)
{
    // On a connection of its own, which outlives the scale it sets.
    static Display* own = XOpenDisplay(nullptr);
    ASSERT_NE(own, nullptr);
    const HA::SMOKE::DesktopScale dpi(own, 192);
    HWND hwnd = openWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(startPresenter());
    SDL_Window* window = pumpUntilPresented(hwnd);
    ASSERT_NE(window, nullptr);
    XWindow x = xWindowOf(window);
    ASSERT_NE(x.display, nullptr);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(x.display, x.window, &attributes));
    ASSERT_EQ(attributes.width, 2 * kWidth) << "the desktop's scale was not taken";
    RECT before{};
    getWindowRect(hwnd, before);
    POINT origin{0, 0};
    clientToScreen(hwnd, origin);
    const POINT frame{origin.x - before.left, origin.y - before.top};
    XMoveWindow(x.display, x.window, 300, 200);
    XFlush(x.display);
    until(pumpAndPresent, [&] {
        origin = POINT{0, 0};
        clientToScreen(hwnd, origin);
        return origin.x == 150 && origin.y == 100;
    });
    EXPECT_EQ(origin.x, 150);
    EXPECT_EQ(origin.y, 100);
    RECT after{};
    getWindowRect(hwnd, after);
    EXPECT_EQ(after.left, 150 - frame.x);
    EXPECT_EQ(after.top, 100 - frame.y);
}

class PresenterSmokeThreaded : public PresenterSmoke {};

// Other threads wake the display's wait all the time (a worker's messages, the device's hand)
// while windows come and go and at last the presenter stops: a wake-up never reaches a display
// window that is gone, and the process goes on (Xlib's own handler would end it, status 1).
TEST_F(PresenterSmokeThreaded, WindowsEndWhileOtherThreadsWakeTheDisplay)
{
    constexpr int kRounds = 60;
    constexpr int kWakers = 3;
    constexpr long kBacklog = 64;
    ASSERT_TRUE(startPresenter());
    const DWORD thread = currentThreadId();
    // The posting waker stays a few messages ahead of this thread, as a worker does: unbounded,
    // it fills the queue as fast as a slow build takes it, and every pump here drains for
    // seconds. A hidden window (never on the display) counts what was taken.
    static std::atomic<long> taken;
    taken = 0;
    HWND counter = createWindow(0, kClass, u"counter", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(counter, nullptr);
    setWindowProc(counter, [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_APP)
            ++taken;
        return defWindowProc(hwnd, message, wParam, lParam);
    });
    std::atomic<bool> done{false};
    std::atomic<long> wakes{0};
    std::vector<std::thread> wakers;
    for (int i = 0; i < kWakers; ++i)
        wakers.emplace_back([&, i] {
            long posted = 0;
            while (!done.load()) {
                if (i == 0) {
                    if (posted - taken.load() < kBacklog && postThreadMessage(thread, WM_NULL, 0, 0) &&
                        postMessage(counter, WM_APP, 0, 0)) {
                        ++posted;
                        ++wakes;
                    }
                } else {
                    std::lock_guard<std::mutex> lock(Clock::kernelMutex());
                    Clock::notifyAll();
                    ++wakes;
                }
                // A breath between wake-ups: taken back at once, the kernel lock may keep the
                // other threads waiting for it, the stop among them.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        // The newest window is the one the display's wait names for its wake-ups.
        HWND first = openWindow();
        HWND second = openWindow();
        if (!second || !pumpUntilPresented(second)) {
            ADD_FAILURE() << "no window on the display in round " << round;
            break;
        }
        for (HWND hwnd : {second, first}) {
            for (int turn = 0; turn < 10; ++turn)
                pumpMessagesFor(1);
            destroyWindow(hwnd);
        }
    }
    HWND last = openWindow();
    EXPECT_NE(pumpUntilPresented(last), nullptr);
    pumpMessagesFor(1);
    stopPresenter();
    done = true;
    for (std::thread& t : wakers)
        t.join();
    EXPECT_GT(wakes.load(), kRounds);
}

// Two rectangles drawn while the display thread is held (here by a test's work) both show with
// its next turn: the notes keep a rectangle that holds both, not the last alone.
TEST_F(PresenterSmokeThreaded, TwoRectanglesDrawnWhileTheDisplayThreadIsHeldBothShow)
{
    HWND hwnd = openWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(startPresenter());
    SDL_Window* window = pumpUntilPresented(hwnd);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(displayShowsTheWindow(hwnd, window, "PresenterSmokeBeforeTwo"));
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false, releasedInTime = false;
    // runOnDisplayThread waits for the work: on a thread of its own, while this one draws.
    bool ran = false;
    std::thread holder([&] {
        ran = runOnDisplayThread([&] {
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            changed.notify_all();
            releasedInTime = changed.wait_for(lock, kDisplayDeadline, [&] { return released; });
        });
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, kDisplayDeadline, [&] { return held; }))
            << "the display thread did not take the work";
    }
    HDC hdc = getDC(hwnd);
    for (const auto& [rect, colour] : {std::pair{RECT{20, 20, 120, 80}, rgbColour(200, 30, 90)},
                                       std::pair{RECT{400, 200, 520, 300}, rgbColour(30, 160, 90)}}) {
        HBRUSH brush = createSolidBrush(colour);
        fillRect(hdc, rect, brush);
        deleteObject(brush);
    }
    releaseDC(hwnd, hdc);
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(releasedInTime) << "the work was not released within its deadline";
    // The display shows what the window holds, both rectangles in it, once its turn came.
    const Picture expected = heldPicture(hwnd);
    if (XWindow x = xWindowOf(window); x.display) {
        until(pumpAndPresent, [&] {
            return HA::SMOKE::readImage(x.display, x.window, kWidth, kHeight).pixels == expected.pixels;
        });
    }
    EXPECT_TRUE(displayShowsTheWindow(hwnd, window, "PresenterSmokeTwoRectangles"));
}

// The display goes away (its X server ends): the windows go with it, and so does a window
// shown after that, which nobody could see or close.
TEST_F(PresenterSmokeThreaded, AWindowShownAfterTheDisplayWentAwayGoesToo)
{
    HA::SMOKE::XServer server({"-screen", "0", "1024x768x24"});
    ASSERT_TRUE(server.ok()) << server.failure();
    const std::string shared = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", server.name().c_str(), 1);
    HWND first = openWindow();
    ASSERT_NE(first, nullptr);
    const bool started = startPresenter();
    setenv("DISPLAY", shared.c_str(), 1);
    ASSERT_TRUE(started);
    ASSERT_NE(pumpUntilPresented(first), nullptr);
    ASSERT_TRUE(server.end(SIGTERM));
    EXPECT_TRUE(until(pumpAndPresent, [&] { return !isWindow(first); })) << "the window outlived its display";
    std::string what;
    EXPECT_TRUE(displayWentAway(&what));
    EXPECT_NE(what.find(server.name()), std::string::npos) << what;
    HWND later = openWindow();
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(until(pumpAndPresent, [&] { return !isWindow(later); }))
        << "a window shown after the display went away stays";
}

// What another thread does that must end the window thread's wait on the display at once.
struct WakeRow {
    const char* what;
    void (*fromAnotherThread)(HWND hwnd, DWORD thread, WPARAM tag);
};
const WakeRow kWakeRows[] = {
    {"a message posted to the window", [](HWND hwnd, DWORD, WPARAM tag) { postMessage(hwnd, WM_APP, tag, 0); }},
    {"a message posted to the thread",
     [](HWND, DWORD thread, WPARAM tag) { postThreadMessage(thread, WM_APP, tag, 0); }},
    {"a callback put on the clock",
     [](HWND hwnd, DWORD, WPARAM tag) { Clock::scheduleAfter(0, [hwnd, tag] { postMessage(hwnd, WM_APP, tag, 0); }); }},
};

TEST_F(PresenterSmokeThreaded, PostFromAnotherThreadWakesTheWait)
{
    // Without a wake-up the thread sleeps in the display's wait until the watchdog timer; a
    // wake-up that takes a third of it did not come from the other thread.
    constexpr UINT kWatchdogMs = 60000;
    constexpr long long kWakeDeadlineMs = 20000;
    HWND hwnd = openWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(startPresenter());
    ASSERT_NE(pumpUntilPresented(hwnd), nullptr);
    const DWORD thread = currentThreadId();
    WPARAM tag = 0;
    for (const WakeRow& row : kWakeRows) {
        SCOPED_TRACE(row.what);
        ++tag;
        MSG msg;
        while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        ASSERT_TRUE(setTimer(hwnd, 1, kWatchdogMs));
        const auto start = std::chrono::steady_clock::now();
        std::thread other([&] {
            // Long enough for the window's thread to be asleep in the display's wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            row.fromAnotherThread(hwnd, thread, tag);
        });
        // What the display brings meanwhile (the pointer's entry, a focus) is taken on the way.
        bool woken = false, watchdog = false;
        while (!woken && !watchdog && getMessage(msg, nullptr, 0, 0) > 0) {
            woken = msg.message == WM_APP && msg.wParam == tag;
            watchdog = msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == 1;
            if (!woken && !watchdog)
                dispatchMessage(msg);
        }
        const long long waitedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        other.join();
        killTimer(hwnd, 1);
        EXPECT_TRUE(woken) << "the watchdog came first";
        EXPECT_LT(waitedMs, kWakeDeadlineMs) << "the display's wait ended by itself, not woken";
        if (HasFailure())
            break;  // a lost wake-up costs the whole watchdog; once is enough
    }
}

// What the window thread has to come back from its wait in once the quit is posted.
constexpr auto kQuitWithin = std::chrono::seconds(30);

// On the posting thread once it is done: the quit's own post wakes a wait that missed the last
// one; it is posted again while the window thread is not back, and past the deadline the
// process ends with a line that says what went wrong.
void quitTheWaitingThread(DWORD thread, const std::atomic<bool>& quitTaken, const std::string& what)
{
    const auto quit = std::chrono::steady_clock::now();
    while (!quitTaken.load()) {
        if (std::chrono::steady_clock::now() - quit > kQuitWithin) {
            std::fprintf(stderr, "the window thread did not come back from getMessage within %d s of the quit (%s); "
                                 "the test process ends\n",
                         int(kQuitWithin.count()), what.c_str());
            std::_Exit(1);
        }
        postThreadMessage(thread, WM_QUIT, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// On the window thread: takes the posts until the quit, the number of each WM_APP into `taken`.
void takePostsUntilTheQuit(std::atomic<int>& taken, std::atomic<bool>& quitTaken)
{
    MSG msg;
    while (getMessage(msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_APP)
            taken.store(int(msg.wParam));
        else
            dispatchMessage(msg);
    }
    quitTaken = true;
}

// Another thread posts while the window thread waits in getMessage with no timer, each post a
// few microseconds after the window thread took the last one: where its wait turns from the
// queue to the display's wait. Every post must end that wait at once.
TEST_F(PresenterSmokeThreaded, EveryPostCloseToTheLastTakeEndsTheWait)
{
    constexpr int kPosts = 20000;
    // How long after the last take a post comes, at most.
    constexpr int kLatestUs = 30;
    // A post not taken by then was not woken for: without a timer the wait has no end.
    constexpr auto kTakenWithin = std::chrono::seconds(1);
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(startPresenter());
    const DWORD thread = currentThreadId();
    MSG msg;
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    const unsigned seed = std::random_device{}();
    std::atomic<int> taken{0};  // the number of the last post taken
    std::atomic<bool> quitTaken{false};
    int late = 0;  // the first post not taken in time; 0 for none
    long long lateMs = 0, slowestUs = 0;
    std::thread poster([&] {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> delayUs(0, kLatestUs);
        for (int n = 1; n <= kPosts; ++n) {
            const auto at = Clock::now() + std::chrono::microseconds(delayUs(random));
            while (Clock::now() < at) {
            }
            const auto posted = Clock::now();
            postThreadMessage(thread, WM_APP, WPARAM(n), 0);
            while (taken.load() < n && Clock::now() - posted < kTakenWithin) {
            }
            const auto waited = Clock::now() - posted;
            if (taken.load() < n) {
                late = n;
                lateMs = std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
                break;
            }
            slowestUs = std::max<long long>(
                slowestUs, std::chrono::duration_cast<std::chrono::microseconds>(waited).count());
        }
        quitTheWaitingThread(thread, quitTaken, "post " + std::to_string(late) + " was not taken");
    });
    takePostsUntilTheQuit(taken, quitTaken);
    poster.join();
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(late, 0) << "post " << late << " of " << kPosts << " was not taken within "
                       << std::chrono::milliseconds(kTakenWithin).count() << " ms: it waited " << lateMs
                       << " ms and was still not taken (random seed " << seed << ")";
    if (late == 0)
        std::printf("%d posts, each taken within %lld us\n", kPosts, slowestUs);
}

// The window thread held by the wake seam, between taking its wait's wake-up and allowing the
// next, while another thread posts.
struct WakeSeamGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool held = false;    // the window thread is in the seam
    bool posted = false;  // the other thread posted meanwhile
};
WakeSeamGate gWakeGate;

void holdInTheWakeSeam()
{
    std::unique_lock<std::mutex> lock(gWakeGate.mutex);
    if (!gWakeGate.armed)
        return;
    gWakeGate.armed = false;
    gWakeGate.held = true;
    gWakeGate.changed.notify_all();
    if (!gWakeGate.changed.wait_for(lock, kDisplayDeadline, [] { return gWakeGate.posted; }))
        std::fprintf(stderr, "the wake seam: no post from the other thread within %d s; the window thread goes on\n",
                     int(std::chrono::seconds(kDisplayDeadline).count()));
}

// Whether the thread sleeps in poll (its wait on the display), as the kernel says.
bool sleepsInPoll(pid_t tid)
{
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    std::string number;
    return file >> number && number == std::to_string(SYS_poll);
}

// A post that lands while the window thread takes its wait's wake-up is taken, and the posts
// after it still end the wait: a wake-up flag cleared before the descriptor is drained stays
// set when a post lands in between, and no later post writes to the descriptor again.
TEST_F(PresenterSmokeThreaded, APostWhileTheWaitTakesItsWakeUpLeavesLaterPostsWaking)
{
    constexpr int kLaterPosts = 3;
    // A post not taken by then was not woken for: without a timer the wait has no end.
    constexpr auto kTakenWithin = std::chrono::seconds(10);
    using Clock = std::chrono::steady_clock;
    ASSERT_TRUE(startPresenter());
    const DWORD thread = currentThreadId();
    const pid_t tid = ::gettid();
    MSG msg;
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    {
        std::lock_guard<std::mutex> lock(gWakeGate.mutex);
        gWakeGate.armed = true;
        gWakeGate.held = gWakeGate.posted = false;
    }
    setWindowWakeSeam(&holdInTheWakeSeam);
    std::atomic<int> taken{0};  // the number of the last post taken
    std::atomic<bool> quitTaken{false};
    std::string wrong;
    std::thread poster([&] {
        int n = 0;
        const auto takenSoon = [&] {
            const auto posted = Clock::now();
            while (taken.load() < n && Clock::now() - posted < kTakenWithin)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return taken.load() >= n;
        };
        const auto asleep = [&] {
            const auto end = Clock::now() + kDisplayDeadline;
            while (!sleepsInPoll(tid) && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return sleepsInPoll(tid);
        };
        // Posts wake the wait until the window thread stops in the seam; one lands there.
        bool held = false;
        const auto end = Clock::now() + kDisplayDeadline;
        while (!held && Clock::now() < end) {
            postThreadMessage(thread, WM_APP, WPARAM(++n), 0);
            std::unique_lock<std::mutex> lock(gWakeGate.mutex);
            held = gWakeGate.changed.wait_for(lock, std::chrono::milliseconds(200), [] { return gWakeGate.held; });
        }
        if (!held) {
            wrong = "the window thread's wait never ended in the seam";
        } else {
            postThreadMessage(thread, WM_APP, WPARAM(++n), 0);
            {
                std::lock_guard<std::mutex> lock(gWakeGate.mutex);
                gWakeGate.posted = true;
            }
            gWakeGate.changed.notify_all();
            if (!takenSoon())
                wrong = "the post made while the window thread took its wake-up was not taken";
        }
        for (int i = 0; wrong.empty() && i < kLaterPosts; ++i) {
            if (!asleep()) {
                wrong = "the window thread never slept in its wait on the display";
                break;
            }
            postThreadMessage(thread, WM_APP, WPARAM(++n), 0);
            if (!takenSoon())
                wrong = "post " + std::to_string(i + 1) + " of " + std::to_string(kLaterPosts) +
                        " after the one made in the seam was not taken within " +
                        std::to_string(kTakenWithin.count()) + " s: it did not wake the wait";
        }
        quitTheWaitingThread(thread, quitTaken, wrong);
    });
    takePostsUntilTheQuit(taken, quitTaken);
    poster.join();
    setWindowWakeSeam(nullptr);
    while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(wrong, "");
}

}  // namespace
