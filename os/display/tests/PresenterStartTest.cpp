#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <dlfcn.h>
#include <netdb.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "os/display/Presenter.h"
#include "os/display/tests/BreakingXServer.h"
#include "os/display/detail/DisplayChoice.h"
#include "os/display/tests/smoke/XServer.h"
#include "os/kernel/Clock.h"
#include "os/tests/TestFolder.h"

using namespace HA::OS;

namespace {

// Sets an environment variable for the life of the object (null: unset) and restores it.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const char* value) : mName(name)
    {
        if (const char* old = std::getenv(name))
            mOld = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentScope()
    {
        if (mOld)
            setenv(mName.c_str(), mOld->c_str(), 1);
        else
            unsetenv(mName.c_str());
    }

private:
    std::string mName;
    std::optional<std::string> mOld;
};

struct StartRow {
    const char* name;
    bool manualClock;
    const char* presenter;  // HA_OS_PRESENTER
    const char* x;          // DISPLAY
    const char* wayland;    // WAYLAND_DISPLAY
    const char* line;       // what standard error says
};

// Every road that stays headless without touching a display; the one that starts is the
// smoke test's.
TEST(PresenterStart, StaysHeadlessWithOneLineOnStandardError)
{
    const std::vector<StartRow> rows = {
        {"manual clock", true, nullptr, ":0", nullptr, "os: no display under the manual clock; the windows stay headless\n"},
        {"switched off", false, "0", ":0", "wayland-0", "os: HA_OS_PRESENTER is 0; the windows stay headless\n"},
        {"no display", false, "1", nullptr, nullptr,
         "os: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the windows stay headless\n"},
        {"empty display", false, nullptr, "", "", "os: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); the windows stay headless\n"},
    };
    for (const StartRow& row : rows) {
        EnvironmentScope presenter("HA_OS_PRESENTER", row.presenter);
        EnvironmentScope x("DISPLAY", row.x);
        EnvironmentScope wayland("WAYLAND_DISPLAY", row.wayland);
        std::optional<ManualClockScope> clock;
        if (row.manualClock)
            clock.emplace();
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(startPresenter()) << row.name;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.line) << row.name;
        EXPECT_FALSE(presenterRunning()) << row.name;
        EXPECT_FALSE(displayWanted()) << row.name;
    }
}

TEST(PresenterStart, ADisplayIsWantedOnlyWhenNamedUnderTheSteadyClock)
{
    struct Row {
        const char* presenter;
        const char* x;
        const char* wayland;
        bool wanted;
    };
    const std::vector<Row> rows = {
        {nullptr, ":0", nullptr, true},  {"1", nullptr, "wayland-0", true}, {"0", ":0", nullptr, false},
        {nullptr, "", "", false},        {nullptr, nullptr, nullptr, false},
    };
    for (const Row& row : rows) {
        EnvironmentScope presenter("HA_OS_PRESENTER", row.presenter);
        EnvironmentScope x("DISPLAY", row.x);
        EnvironmentScope wayland("WAYLAND_DISPLAY", row.wayland);
        EXPECT_EQ(displayWanted(), row.wanted) << (row.x ? row.x : "-") << " " << (row.wayland ? row.wayland : "-");
        ManualClockScope clock;
        EXPECT_FALSE(displayWanted()) << "never under the manual clock";
    }
}

}  // namespace

namespace {

// An authority file with one cookie for any display, as a display manager gives its X server:
// the server then takes only clients that bring it.
std::string writeCookieFile(const std::string& file)
{
    auto counted = [](const std::string& bytes) {
        return std::string{char(bytes.size() >> 8), char(bytes.size() & 0xFF)} + bytes;
    };
    const std::string anyAddress = "\xFF\xFF";
    std::ofstream(file, std::ios::binary) << anyAddress << counted("") << counted("") << counted("MIT-MAGIC-COOKIE-1")
                                          << counted("0123456789abcdef");
    return file;
}

// What the resolver says of a host it does not find, in its own words.
std::string resolverSays(const char* host)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    errno = 0;
    const int looked = ::getaddrinfo(host, nullptr, &hints, &found);
    if (looked == 0) {
        ::freeaddrinfo(found);
        return "it resolves here";
    }
    return looked == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(looked);
}

// A display that is named but not there: the text names it with the display library's
// reason, and nothing else is said.
TEST(PresenterStart, ANamedDisplayThatDoesNotOpenIsNamedWithItsReason)
{
    struct Row {
        const char* x;
        const char* wayland;
        const char* driver;   // SDL_VIDEODRIVER
        std::string failure;  // how it begins
        bool whole = false;   // ... or all of it
    };
    const HA::OS::Testing::TestFolder own("presenter-start");
    const std::string runtime = own.path();
    // Neither server resets when its last client leaves: a reset drops the connections made
    // meanwhile (and may take one without its cookie), which would give a row another reason
    // on a busy machine.
    // A server that wants a cookie, and a client without one: it says why it refuses.
    HA::SMOKE::XServer wantsACookie({"-noreset", "-auth", writeCookieFile(runtime + "/cookie"),
                                     "-screen", "0", "64x64x24"});
    ASSERT_TRUE(wantsACookie.ok()) << wantsACookie.failure();
    // A server with one screen, named with a screen it lacks.
    HA::SMOKE::XServer oneScreen({"-noreset", "-screen", "0", "64x64x24"});
    ASSERT_TRUE(oneScreen.ok()) << oneScreen.failure();
    const std::string missingScreen = oneScreen.name() + ".5";
    const std::string missingScreenOnUnix = "unix" + oneScreen.name() + ".5";
    const std::string screenOneOfOne = oneScreen.name() + ".1";
    const std::string noCookies = runtime + "/no-cookies";
    const std::vector<Row> rows = {
        {":1999", nullptr, nullptr, "the display DISPLAY=\":1999\" does not open (x11: no connection to its X server: "},
        {"no such display", nullptr, nullptr,
         "the display DISPLAY=\"no such display\" does not open (x11: Xlib cannot read it as a display name)"},
        // Not the errno that the server's answer leaves behind.
        {missingScreen.c_str(), nullptr, nullptr,
         "the display DISPLAY=\"" + missingScreen +
             "\" does not open (x11: its X server has no screen 5 (it has 1 screen))",
         true},
        {missingScreenOnUnix.c_str(), nullptr, nullptr,
         "the display DISPLAY=\"" + missingScreenOnUnix +
             "\" does not open (x11: its X server has no screen 5 (it has 1 screen))",
         true},
        // The first screen past the last.
        {screenOneOfOne.c_str(), nullptr, nullptr,
         "the display DISPLAY=\"" + screenOneOfOne +
             "\" does not open (x11: its X server has no screen 1 (it has 1 screen))",
         true},
        // The resolver's reason, whatever this machine's resolver says.
        {"host.invalid:0", nullptr, nullptr,
         "the display DISPLAY=\"host.invalid:0\" does not open (x11: its host does not resolve: " +
             resolverSays("host.invalid") + ")",
         true},
        {nullptr, "ha-no-such-wayland", nullptr,
         "the display WAYLAND_DISPLAY=\"ha-no-such-wayland\" does not open (wayland: no connection to its "
         "compositor: No such file or directory)"},
        // Both named: X first, unless the display library's driver setting names Wayland.
        {":1999", "ha-no-such-wayland", nullptr,
         "neither display DISPLAY=\":1999\" nor WAYLAND_DISPLAY=\"ha-no-such-wayland\" opens (x11: no connection to "
         "its X server: "},
        {":1999", "ha-no-such-wayland", "x11",
         "neither display DISPLAY=\":1999\" nor WAYLAND_DISPLAY=\"ha-no-such-wayland\" opens (x11: no connection to "
         "its X server: "},
        {":1999", "ha-no-such-wayland", "wayland",
         "neither display WAYLAND_DISPLAY=\"ha-no-such-wayland\" nor DISPLAY=\":1999\" opens (wayland: no connection "
         "to its compositor: No such file or directory; x11: no connection to its X server: "},
        // Its reason, not what the failed read after the refusal leaves in errno, and none
        // of Xlib's own lines.
        {wantsACookie.name().c_str(), nullptr, nullptr,
         "the display DISPLAY=\"" + wantsACookie.name() +
             "\" does not open (x11: its X server refuses the connection: Authorization required, but no "
             "authorization protocol specified)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failure);
        EnvironmentScope presenter("HA_OS_PRESENTER", nullptr);
        EnvironmentScope x("DISPLAY", row.x);
        EnvironmentScope wayland("WAYLAND_DISPLAY", row.wayland);
        EnvironmentScope driver("SDL_VIDEODRIVER", row.driver);
        EnvironmentScope folder("XDG_RUNTIME_DIR", runtime.c_str());
        EnvironmentScope cookies("XAUTHORITY", noCookies.c_str());
        ASSERT_TRUE(displayWanted());
        std::string failure;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(startPresenter(&failure));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        if (row.whole)
            EXPECT_EQ(failure, row.failure);
        else
            EXPECT_EQ(failure.substr(0, row.failure.size()), row.failure) << failure;
        EXPECT_EQ(failure.back(), ')');
        EXPECT_FALSE(presenterRunning());

        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(startPresenter());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "os: " + failure + "; the windows stay headless\n");
    }
}

// The start's own connections to the X server (to learn why the display library did not open
// it, to read the desktop's scale) that break, as when the server resets just after they
// connected: only that probe fails, as one that did not connect; the display did not go away.
// The display library's start makes one connection, two when it opens.
TEST(PresenterStartThreaded, AProbeConnectionThatBreaksFailsOnlyItsProbe)
{
    using eConnection = HA::TEST::BreakingXServer::eConnection;
    constexpr eConnection h = eConnection::HandedThrough, d = eConnection::DroppedBeforeSetUp,
                          b = eConnection::BrokenAfterSetUp;
    struct Row {
        const char* name;
        std::vector<eConnection> script;
        std::string treated;  // how the connections came, one letter each
        bool opens;
        std::string failure;  // with DISPLAY's value in place of %
    };
    const std::string answersButNotOpened =
        "the display DISPLAY=\"%\" does not open (x11: its X server answers, but the display library does not open "
        "it: x11 not available)";
    const std::vector<Row> rows = {
        // A server that reset as the display library connected (its last client had just
        // left) answers the probe: the display library is tried once more.
        {"the reason's probe breaks, then connects", {d, b, h}, "dbhhhh", true, ""},
        {"the reason's probe connects, the library's second try is dropped too", {d, h, d}, "dhd", false,
         answersButNotOpened},
        {"the reason's probe breaks every time", {d, b}, "dbbb", false,
         "the display DISPLAY=\"%\" does not open (x11: no connection to its X server)"},
        {"the scale's probe breaks", {h, h, b, h}, "hhb", true, ""},
    };
    // A server that resets when its last client leaves drops a connection made meanwhile: the
    // only breaks here are the rows' own.
    HA::SMOKE::XServer server({"-noreset", "-screen", "0", "64x64x24"});
    ASSERT_TRUE(server.ok()) << server.failure();
    const HA::OS::Testing::TestFolder own("presenter-start");
    const std::string noCookies = (own / "no-cookies").string();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HA::TEST::BreakingXServer breaking(server.name(), row.script);
        ASSERT_TRUE(breaking.ok()) << breaking.failure();
        EnvironmentScope presenter("HA_OS_PRESENTER", nullptr);
        EnvironmentScope x("DISPLAY", breaking.name().c_str());
        EnvironmentScope wayland("WAYLAND_DISPLAY", nullptr);
        EnvironmentScope driver("SDL_VIDEODRIVER", nullptr);
        EnvironmentScope cookies("XAUTHORITY", noCookies.c_str());
        std::string failure;
        ::testing::internal::CaptureStderr();
        const bool opened = startPresenter(&failure);
        const std::string said = ::testing::internal::GetCapturedStderr();
        std::string what;
        EXPECT_FALSE(displayWentAway(&what)) << what;
        EXPECT_EQ(opened, row.opens);
        EXPECT_EQ(presenterRunning(), row.opens);
        std::string expected = row.failure;
        if (const size_t at = expected.find('%'); at != std::string::npos)
            expected.replace(at, 1, breaking.name());
        EXPECT_EQ(failure, expected);
        EXPECT_EQ(said, "");
        EXPECT_EQ(breaking.treated(), row.treated) << "the display library's start made other connections";
        stopPresenter();
        if (HasFailure())
            break;  // a display taken for gone is gone for the process
    }
}

}  // namespace

namespace {

using HA::OS::DETAIL::readXDisplayName;
using HA::OS::DETAIL::whyNoSeatToUse;

// Which seats make a compositor usable: one with a pointer, a keyboard or touch. No compositor
// here offers a seat without them, so the decision is given the capabilities.
TEST(PresenterStart, ACompositorIsUsableOnlyWithASeatWithAPointerAKeyboardOrTouch)
{
    const std::uint32_t pointer = WL_SEAT_CAPABILITY_POINTER;
    const std::uint32_t keyboard = WL_SEAT_CAPABILITY_KEYBOARD;
    const std::uint32_t touch = WL_SEAT_CAPABILITY_TOUCH;
    // A capability the protocol may add later: not one of the three.
    const std::uint32_t another = 8;
    const std::string noSeat = "its compositor offers no seat (no pointer, no keyboard, no touch), without which the "
                               "display library cannot run";
    const std::string oneUnusable =
        "its compositor's seat has no pointer, no keyboard and no touch, so nobody could use the window";
    const std::string allUnusable =
        "its compositor's seats have no pointer, no keyboard and no touch, so nobody could use the window";
    struct Row {
        std::vector<std::uint32_t> seats;
        std::string why;
    };
    const std::vector<Row> rows = {
        {{}, noSeat},
        {{0}, oneUnusable},
        {{another}, oneUnusable},
        {{0, 0}, allUnusable},
        {{0, another}, allUnusable},
        {{pointer}, ""},
        {{keyboard}, ""},
        {{touch}, ""},
        {{touch | another}, ""},
        {{pointer | keyboard | touch}, ""},
        {{0, pointer}, ""},
        {{0, touch}, ""},
        {{touch, keyboard}, ""},
    };
    for (const Row& row : rows) {
        std::string seats;
        for (std::uint32_t c : row.seats)
            seats += std::to_string(c) + " ";
        EXPECT_EQ(whyNoSeatToUse(row.seats), row.why) << "seats: " << seats;
    }
}

// Display names read as Xlib reads them: what is opened without the screen, which host is
// looked up, which screen is named.
TEST(PresenterStart, AnXDisplayNameIsReadAsXlibReadsIt)
{
    struct Row {
        const char* name;
        bool readable;
        const char* server;
        const char* remoteHost;
        int screen;
    };
    const std::vector<Row> rows = {
        {":0", true, ":0", "", -1},
        {":1.5", true, ":1", "", 5},
        {"host.invalid:0", true, "host.invalid:0", "host.invalid", -1},
        {"localhost:10.0", true, "localhost:10", "localhost", 0},
        {"tcp/remote:2.1", true, "tcp/remote:2", "remote", 1},
        {"[::1]:0", true, "[::1]:0", "::1", -1},
        {"unix:0.1", true, "unix:0", "", 1},
        {"unix/:3", true, "unix/:3", "", -1},
        {"/tmp/.X11-unix/X0", true, "/tmp/.X11-unix/X0", "", -1},
        {"/run/user/display:0.2", true, "/run/user/display:0.2", "", -1},
        {"no such display", false, "", "", -1},
        {"", false, "", "", -1},
        {":", false, "", "", -1},
        {":x", false, "", "", -1},
        {":0.", false, "", "", -1},
        {":0.x", false, "", "", -1},
        {":1x5", false, "", "", -1},
        {"host:0/x", false, "", "", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = readXDisplayName(row.name);
        EXPECT_EQ(read.has_value(), row.readable);
        if (!read || !row.readable)
            continue;
        EXPECT_EQ(read->server, row.server);
        EXPECT_EQ(read->remoteHost, row.remoteHost);
        EXPECT_EQ(read->screen, row.screen);
    }
}

}  // namespace

namespace {

// The library a function that the process calls by name comes from.
std::string libraryOf(const char* function)
{
    void* address = dlsym(RTLD_DEFAULT, function);
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname)
        return "(not found)";
    const std::string path = info.dli_fname;
    return path.substr(path.rfind('/') + 1);
}

// The executable takes over only the Wayland calls whose loops it must give an end, and the
// frame library's map; on X the display library's calls are the X library's own, its waits
// included (the display thread maps and withdraws its windows itself).
TEST(PresenterStart, TakesOverOnlyTheDisplayLibrarysWaylandWaitsAndTheFramesMap)
{
    const std::string executable = libraryOf("main");
    for (const char* function : {"XIfEvent", "XNextEvent", "XPeekIfEvent", "XWindowEvent", "XMaskEvent"}) {
        SCOPED_TRACE(function);
        EXPECT_EQ(libraryOf(function).rfind("libX11.so", 0), 0u) << libraryOf(function);
    }
    for (const char* function :
         {"wl_display_connect", "wl_display_disconnect", "wl_display_dispatch", "wl_display_dispatch_pending",
          "wl_display_dispatch_queue", "wl_display_dispatch_queue_pending", "wl_display_roundtrip",
          "wl_display_roundtrip_queue", "libdecor_frame_map"}) {
        SCOPED_TRACE(function);
        EXPECT_EQ(libraryOf(function), executable);
    }
    EXPECT_EQ(libraryOf("wl_display_read_events").rfind("libwayland-client.so", 0), 0u);
}

}  // namespace
