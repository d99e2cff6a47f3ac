// The real program when its X server ends at a given moment, or while its window's thread is
// busy, read back from the X server:
//
//   updater_display_end_smoke server-ends <program> <offer.png> <updating.png> <quit question.png>
//                             <state folder> [row]
//     on an X server of its own, ended at the row's moment: while a slow window manager holds
//     the map of the first window, as soon as the program's first connection is set up, while
//     the offer shows, while the quit box shows during the download. The program must end
//     within 60 s with status 2 and one line naming the display (just after it connected, while
//     the display library is still starting, status 1 with the line of a display that does not
//     open is right too), never on a signal; where a download ran, the device must hold the new
//     firmware.
//   updater_display_end_smoke server-ends-early <program> ... <state folder>
//     starts at ten moments of the first half second (under openbox when installed), the X
//     server ended then: each must end with status 2 and the line of a display that went away,
//     or with status 1 and the line of one that does not open; nothing from Xlib, no signal.
//   updater_display_end_smoke compositor-ends <program> ... <state folder> [row]
//     (under xvfb-run) on a Wayland compositor of each start's own (weston, X11 backend, pixman),
//     the program seeing WAYLAND_DISPLAY alone. Row first-configure: the program reaches the
//     compositor through a hold of the test's, which stops the compositor (SIGSTOP) as the
//     program asks for its first toplevel and passes nothing more of it; once the program has
//     committed the toplevel's surface and waits for its first configure, the compositor is
//     killed and the hold hangs up (three starts). Row first-second: the compositor killed at
//     twenty moments of the program's first second. Each start must end within 20 s with
//     status 2 and one line naming the display (or, in the first second, status 1 with the
//     line of a display that does not open), never on a signal. Skipped (77) without weston.
//   updater_display_end_smoke first-map-dropped <program> ... <state folder> [row]
//     (under xvfb-run) a window manager of the test's own drops the first four map requests of
//     the program's window and answers the later ones. Row alone: the window must show the offer
//     within 30 s with nothing else done. Row second-start: a second start must end with
//     status 0 and no window of its own, and the first window must show the offer. In both the
//     program must have asked for the map no more than once each 2 s beyond two.
//   updater_display_end_smoke busy-window <program> ... <state folder> [row]
//     (under xvfb-run, no window manager) UPDATE clicked, and while the window's thread waits
//     for the device to switch (5 s) the window is covered and uncovered, or destroyed by
//     another client: within 1 s it must show again what it showed.
//
// Exit status 0 when every row held, 1 when not (with lines saying what), 2 when it could not
// run; pixels are written to *-FAILED.png on a mismatch.

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/display/tests/smoke/XServer.h"
#include "updater/tests/smoke/SmokeSupport.h"

using namespace HA;
using SMOKE::Picture;
using SMOKE::ProgramRun;

namespace {

// Generous for a busy machine; each is waited for a fact, not slept.
constexpr int kShowMs = 30000;
constexpr int kEndMs = 60000;
// How long the slow window manager holds a map request.
constexpr int kMapDelayMs = 3000;
// What a busy window has to show itself again in: the display answers while the window's
// thread is busy, not once it is free again.
constexpr int kAgainMs = 1000;
// How long the wizard's thread waits after the click on UPDATE for the device to come back in
// its update mode (the device layer's switch wait), before the download screen shows.
constexpr int kSwitchWaitMs = 5000;
// How far into that wait a busy-window row makes its change.
constexpr int kIntoTheWaitMs = 1000;
// How often a busy-window row tries to land its change inside that wait.
constexpr int kBusyTries = 3;
// UPDATE on the offer.
constexpr int kUpdateX = SMOKE::kActionX;
constexpr int kUpdateY = SMOKE::kActionY;
using SMOKE::kStandByHeight;
using SMOKE::kStandByLeft;
using SMOKE::kStandByTop;
using SMOKE::kStandByWidth;
using SMOKE::kQuestionHeight;
using SMOKE::kQuestionLeft;
using SMOKE::kQuestionTop;
using SMOKE::kQuestionWidth;
// The starts of server-ends-early: spread over the first half second.
constexpr int kEarlyStarts = 10;
constexpr int kEarlySpanMs = 500;
// What the program has to end in once its compositor ended: a machine twice as busy as CI.
constexpr int kCompositorEndMs = 20000;
// How long a compositor of its own has to take connections.
constexpr int kCompositorStartMs = 60000;
// The starts of the compositor's end while the first configure is awaited.
constexpr int kFirstConfigureStarts = 3;
// The starts of the compositor's end in the first second, spread over it.
constexpr int kFirstSecondStarts = 20;
constexpr int kFirstSecondSpanMs = 1000;
// What a window whose first map was dropped has to show in.
constexpr int kDroppedMapShowMs = 30000;
// The map requests of its window that the test's window manager drops. The program asks again
// every 2 s while its window is not mapped: over the time the window manager held it unmapped,
// at most one request each 2 s beyond its first show and a raise. Four, as the first request's
// own wait (2 s) would hide a cadence too quick over fewer.
constexpr int kDroppedMaps = 4;
constexpr int kAskAgainMs = 2000;

using Clock = std::chrono::steady_clock;

int msSince(Clock::time_point start)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

struct Pictures {
    Picture offer;
    Picture standBy;   // the download screen's stand-by text
    Picture question;  // the quit box's question
};

struct Arguments {
    const char* program;
    Pictures pictures;
    std::string base;  // the state folder
    std::string row;   // empty: every row
};

// Where a run lives: the folder and the device of its own, removed at the end.
struct RunFolder {
    std::string path;
    explicit RunFolder(const std::string& base) : path(SMOKE::makeRunFolder(base)) {}
    ~RunFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

// The window other than `except` that shows the picture somewhere in its pixels; 0 for none.
Window windowShowing(Display* display, Window under, Window except, const Picture& picture)
{
    for (Window child : SMOKE::childrenOf(display, under)) {
        XWindowAttributes attributes;
        if (child != except && XGetWindowAttributes(display, child, &attributes) &&
            attributes.map_state == IsViewable && attributes.c_class == InputOutput &&
            attributes.width >= picture.width && attributes.height >= picture.height) {
            const Picture shown = SMOKE::readImage(display, child, attributes.width, attributes.height);
            if (!shown.pixels.empty() && SMOKE::findPicture(shown, picture))
                return child;
        }
        if (Window found = windowShowing(display, child, except, picture))
            return found;
    }
    return 0;
}

// ---- server-ends ----------------------------------------------------------------------------

enum class eMoment {
    FirstMapWaits,  // the window manager holds the map of the first window
    Connected,      // the program's first connection was just set up
    IdleOnOffer,    // the offer shows, nothing runs
    QuitBoxShows,   // during the download, the quit box asks
};

struct EndRow {
    const char* name;
    const char* files;  // how the pictures of a mismatch begin
    eMoment moment;
    bool download;  // a download ran: the device must hold the new firmware
    // The program may still be opening its display (the display library's start): ending as
    // a display that does not open is right too.
    bool mayNotOpen;
};

const EndRow kEndRows[] = {
    {"first-map", "first-map", eMoment::FirstMapWaits, false, false},
    {"connected", "connected", eMoment::Connected, false, true},
    {"offer", "idle-offer", eMoment::IdleOnOffer, false, false},
    {"quit-box", "quit-box", eMoment::QuitBoxShows, true, false},
};

// Brings the run to the row's moment on the display; false (with a line) when it did not get
// there. What it no longer needs of the test's own connection is closed (display null).
bool reachMoment(const EndRow& row, Display*& display, ProgramRun& run, const Arguments& a,
                 SMOKE::SlowWindowManager* manager, SMOKE::ClientWatch* watch)
{
    const Pictures& pictures = a.pictures;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "FAILED (%s): %s; the program %s\n", row.name, what.c_str(), run.whatItDoes().c_str());
        return false;
    };
    switch (row.moment) {
    case eMoment::FirstMapWaits: {
        Window held = 0;
        SMOKE::within(kShowMs, [&] {
            for (Window w : manager->waiting())
                if (SMOKE::titleOf(display, w) == SMOKE::kTitle)
                    held = w;
            return held != 0 || run.ended();
        });
        if (!held)
            return fail("the window manager got no map request for a window \"" + std::string(SMOKE::kTitle) + "\"");
        // Its connection would break with the server: it goes first, with the map unanswered.
        const std::vector<Window> left = manager->stop();
        if (std::find(left.begin(), left.end(), held) == left.end())
            return fail("the window manager had mapped the window before the server was to end (the test was too "
                        "slow)");
        std::printf("  the map of the first window is held; the X server ends\n");
        XCloseDisplay(display);
        display = nullptr;
        return true;
    }
    case eMoment::Connected: {
        if (!watch->waitForConnections(1, kShowMs))
            return fail("no connection of the program reached the X server");
        // Nothing else of the program is heard from now on: no window of its can come.
        const int windows = watch->holdServer();
        if (windows != 0)
            return fail("the server already had " + std::to_string(windows) + " windows when the program connected");
        std::printf("  the program's first connection is set up and no window is there; the X server ends\n");
        return true;
    }
    case eMoment::IdleOnOffer:
    case eMoment::QuitBoxShows: {
        Picture last;
        const Window window = SMOKE::waitForPicture(display, pictures.offer, kShowMs, last);
        if (!window) {
            SMOKE::writeShown(display, std::string(row.files) + "-offer", last, pictures.offer);
            return fail("no window showed the update offer within " + std::to_string(kShowMs / 1000) + " s");
        }
        if (row.moment == eMoment::QuitBoxShows) {
            SMOKE::click(display, window, kUpdateX, kUpdateY);
            const auto updating = [&](const Picture& now) {
                return SMOKE::showsAt(now, pictures.standBy, kStandByLeft, kStandByTop);
            };
            if (!SMOKE::waitForWindow(display, pictures.offer.width, pictures.offer.height, kShowMs, updating, last))
                return fail(SMOKE::updateDidNotStart(display, pictures.offer.width, pictures.offer.height,
                                                     std::string(row.files) + "-after-click", pictures.standBy));
            SMOKE::closeWindow(display, window);
            Window box = 0;
            SMOKE::within(kShowMs, [&] {
                box = windowShowing(display, DefaultRootWindow(display), window, pictures.question);
                return box != 0;
            });
            if (!box) {
                SMOKE::writePictures(std::string(row.files) + "-question", SMOKE::readScreen(display),
                                     pictures.question);
                return fail("the close request during the download showed no quit box");
            }
            std::printf("  the quit box asks during the download; the X server ends\n");
        } else {
            std::printf("  the offer shows; the X server ends\n");
        }
        XCloseDisplay(display);
        display = nullptr;
        return true;
    }
    }
    return false;
}

bool serverEndsRow(const EndRow& row, const Arguments& a)
{
    std::printf("row: %s\n", row.name);
    // Without a reset when the test's own connection goes: connections made while the server
    // resets are dropped, the watch's among them.
    SMOKE::XServer server({"-screen", "0", "1280x1024x24", "-noreset"});
    if (!server.ok()) {
        std::fprintf(stderr, "FAILED (%s): no X server of its own: %s\n", row.name, server.failure().c_str());
        return false;
    }
    setenv("DISPLAY", server.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    Display* display = SMOKE::openDisplay();
    if (!display)
        return false;
    RunFolder folder(a.base);
    if (folder.path.empty())
        return false;
    std::optional<SMOKE::SlowWindowManager> manager;
    std::optional<SMOKE::ClientWatch> watch;
    if (row.moment == eMoment::FirstMapWaits) {
        manager.emplace(kMapDelayMs);
        if (!manager->ok()) {
            std::fprintf(stderr, "FAILED (%s): the test's window manager did not take the screen\n", row.name);
            return false;
        }
    }
    SMOKE::parkPointerAway(display);
    if (row.moment == eMoment::Connected) {
        // The watch sees every connection from here on; the test's own goes first.
        XCloseDisplay(display);
        display = nullptr;
        watch.emplace();
        if (!watch->ok()) {
            std::fprintf(stderr, "FAILED (%s): the X server records no connections for the test\n", row.name);
            return false;
        }
    }
    ProgramRun run(a.program, folder.path);
    if (!run.started()) {
        std::fprintf(stderr, "FAILED (%s): cannot start %s\n", row.name, a.program);
        return false;
    }
    const bool reached = reachMoment(row, display, run, a, manager ? &*manager : nullptr, watch ? &*watch : nullptr);
    if (display)
        XCloseDisplay(display);
    if (manager)
        manager->stop();
    if (watch)
        watch->close();
    if (!reached)
        return false;
    server.end(SIGTERM);
    const auto ended = Clock::now();
    if (!SMOKE::within(kEndMs, [&] { return run.ended(); })) {
        std::fprintf(stderr, "FAILED (%s): the program did not end within %d s of its X server's end; it %s\n",
                     row.name, kEndMs / 1000, run.whatItDoes().c_str());
        std::fprintf(stderr, "  its standard error:\n%s", run.errors().c_str());
        return false;
    }
    bool passed = true;
    const std::string named = "DISPLAY=\"" + server.name() + "\"";
    if (const std::string wrong = SMOKE::notEndedAsItsDisplayWentAway(run, named, row.mayNotOpen); !wrong.empty()) {
        std::fprintf(stderr, "FAILED (%s): %s", row.name, wrong.c_str());
        passed = false;
    }
    if (row.download) {
        const std::string state = SMOKE::deviceState(folder.path);
        if (state != SMOKE::kUpdatedState) {
            std::fprintf(stderr, "FAILED (%s): the simulated device's state file holds \"%s\", not \"%s\"\n", row.name,
                         state.c_str(), SMOKE::kUpdatedState);
            passed = false;
        }
    }
    if (passed)
        std::printf("  the program ended %d ms after its X server with %s and one line%s\n", msSince(ended),
                    SMOKE::describe(run.status()).c_str(), row.download ? "; the device holds 0.3.6" : "");
    return passed;
}

int serverEnds(const Arguments& a)
{
    int failures = 0, rows = 0;
    for (const EndRow& row : kEndRows) {
        if (!a.row.empty() && a.row != row.name)
            continue;
        ++rows;
        failures += !serverEndsRow(row, a);
    }
    if (rows == 0) {
        std::fprintf(stderr, "no row %s\n", a.row.c_str());
        return 2;
    }
    return failures == 0 ? 0 : 1;
}

// ---- server-ends-early ----------------------------------------------------------------------

// One start whose X server ends `delayMs` after it; what went wrong, empty when nothing did.
std::string earlyEnd(const Arguments& a, int delayMs, const std::string& windowManager)
{
    SMOKE::XServer server({"-screen", "0", "1280x1024x24"});
    if (!server.ok())
        return "no X server of its own: " + server.failure();
    setenv("DISPLAY", server.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    RunFolder folder(a.base);
    if (folder.path.empty())
        return "no run folder";
    pid_t manager = -1;
    if (!windowManager.empty()) {
        Display* display = SMOKE::openDisplay();
        if (!display)
            return "no connection to its own X server";
        manager = SMOKE::spawn({windowManager, "--sm-disable"}, folder.path + "/window-manager.txt");
        const bool managing = manager > 0 && SMOKE::waitForWindowManager(display, kShowMs);
        XCloseDisplay(display);
        if (!managing) {
            SMOKE::stop(manager);
            return "the window manager did not start managing windows";
        }
    }
    std::string wrong;
    {
        ProgramRun run(a.program, folder.path);
        if (!run.started())
            return std::string("cannot start ") + a.program;
        // The moment itself is the row's: a delay, not a wait for a fact.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        server.end(SIGTERM);
        if (!SMOKE::within(kEndMs, [&] { return run.ended(); })) {
            wrong = "it did not end within " + std::to_string(kEndMs / 1000) + " s; it " + run.whatItDoes() +
                    "; its standard error:\n" + run.errors();
        } else {
            wrong = SMOKE::notEndedAsItsDisplayWentAway(run, "DISPLAY=\"" + server.name() + "\"", true);
            if (wrong.empty())
                std::printf("  %3d ms: %s\n", delayMs,
                            WEXITSTATUS(run.status()) == 2 ? "status 2, the display went away"
                                                           : "status 1, the display does not open");
        }
    }
    SMOKE::stop(manager);
    return wrong;
}

int serverEndsEarly(const Arguments& a)
{
    std::string windowManager = SMOKE::onPath("openbox");
    std::printf("row: the X server ends in the first %d ms, %s\n", kEarlySpanMs,
                windowManager.empty() ? "without a window manager (openbox is not installed)" : "under openbox");
    int failures = 0;
    for (int start = 0; start < kEarlyStarts; ++start) {
        // Closer together at first, where the program opens its display and makes its window
        // (some 50 ms into the start on an idle machine).
        const int delayMs = start * start * kEarlySpanMs / ((kEarlyStarts - 1) * (kEarlyStarts - 1));
        if (const std::string wrong = earlyEnd(a, delayMs, windowManager); !wrong.empty()) {
            std::fprintf(stderr, "FAILED: the X server ended %d ms after the start: %s\n", delayMs, wrong.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

// ---- compositor-ends ------------------------------------------------------------------------

// A Wayland compositor of one start's own: weston with its X11 backend on the X server that
// DISPLAY names, drawing with pixman, its socket in a folder of its own.
class Compositor {
public:
    Compositor(const std::string& weston, const std::string& folder)
        : mFolder(folder + "/compositor"), mSocket(mFolder + "/wayland-end")
    {
        ::mkdir(mFolder.c_str(), 0700);
        mPid = SMOKE::spawn({SMOKE::onPath("env"), "-u", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR=" + mFolder, weston,
                             "--no-config", "--backend=x11-backend.so", "--use-pixman", "--idle-time=0",
                             "--socket=wayland-end"},
                            mFolder + "/weston.log");
    }
    ~Compositor() { end(SIGKILL); }
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Its socket is there within `ms`; false at once when it ended.
    bool ready(int ms)
    {
        SMOKE::within(ms, [&] {
            struct stat st {};
            return (::stat(mSocket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) || !running();
        });
        struct stat st {};
        return running() && ::stat(mSocket.c_str(), &st) == 0;
    }
    bool running()
    {
        if (mPid > 0 && waitpid(mPid, nullptr, WNOHANG) == mPid)
            mPid = -1;
        return mPid > 0;
    }
    // Ends it with the signal, a stopped one too, and waits for its end (killed after 10 s).
    void end(int signal)
    {
        if (!running())
            return;
        kill(mPid, signal);
        kill(mPid, SIGCONT);
        if (!SMOKE::within(10000, [&] { return !running(); })) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
            mPid = -1;
        }
    }
    pid_t pid() const { return mPid; }
    const std::string& socket() const { return mSocket; }
    std::string log() const { return SMOKE::readFile(mFolder + "/weston.log"); }

private:
    std::string mFolder;
    std::string mSocket;
    pid_t mPid = -1;
};

// Reads the requests a client sends its compositor for the few that lead to its first
// toplevel. Each request is its object's id, a word of its size (high half) and opcode (low
// half), then its arguments in words, a string as its length and its bytes padded to a word.
class RequestReader {
public:
    // Takes what the client sent next; `toplevel` when it asked for its first toplevel,
    // `commit` when it then committed that toplevel's surface.
    void take(const std::uint8_t* data, std::size_t size, bool& toplevel, bool& commit)
    {
        mBuffer.insert(mBuffer.end(), data, data + size);
        std::size_t at = 0;
        while (!mBroken && mBuffer.size() - at >= 8) {
            const std::uint32_t sizeAndOpcode = word(at + 4);
            const std::size_t length = sizeAndOpcode >> 16;
            if (length < 8 || length % 4 != 0) {
                mBroken = true;
                break;
            }
            if (mBuffer.size() - at < length)
                break;
            request(word(at), sizeAndOpcode & 0xFFFF, at + 8, at + length, toplevel, commit);
            at += length;
        }
        mBuffer.erase(mBuffer.begin(), mBuffer.begin() + std::ptrdiff_t(at));
    }

private:
    std::uint32_t word(std::size_t at) const
    {
        std::uint32_t w = 0;
        std::memcpy(&w, &mBuffer[at], sizeof w);
        return w;
    }

    void request(std::uint32_t id, std::uint32_t opcode, std::size_t begin, std::size_t end, bool& toplevel,
                 bool& commit)
    {
        const auto argument = [&](std::size_t i) { return begin + 4 * i + 4 <= end ? word(begin + 4 * i) : 0u; };
        if (id == 1 && opcode == 1) {
            // wl_display.get_registry(new id)
            mRegistries.insert(argument(0));
        } else if (mRegistries.count(id) && opcode == 0) {
            // wl_registry.bind(name, interface, version, new id)
            const std::size_t length = argument(1), text = begin + 8, padded = (length + 3) & ~std::size_t(3);
            if (length > 0 && text + padded + 8 <= end &&
                std::string(reinterpret_cast<const char*>(&mBuffer[text]), length - 1) == "xdg_wm_base")
                mShells.insert(word(text + padded + 4));
        } else if (mShells.count(id) && opcode == 2) {
            // xdg_wm_base.get_xdg_surface(new id, surface)
            mShellSurfaces[argument(0)] = argument(1);
        } else if (mShellSurfaces.count(id) && opcode == 1 && mToplevelSurface == 0) {
            // xdg_surface.get_toplevel(new id)
            mToplevelSurface = mShellSurfaces[id];
            toplevel = true;
        } else if (mToplevelSurface != 0 && id == mToplevelSurface && opcode == 6) {
            // wl_surface.commit()
            commit = true;
        }
    }

    std::vector<std::uint8_t> mBuffer;
    bool mBroken = false;
    std::set<std::uint32_t> mRegistries, mShells;
    std::map<std::uint32_t, std::uint32_t> mShellSurfaces;  // to its wl_surface
    std::uint32_t mToplevelSurface = 0;
};

// Stands between the program and its compositor: the program's WAYLAND_DISPLAY names the
// hold's socket, and each connection made there is passed on to the compositor's, both ways,
// descriptors included, on a thread of the hold's own. When the program asks for its first
// toplevel the compositor is stopped (SIGSTOP) before that request reaches it, and nothing
// more of the compositor reaches the program; the program's commit of the toplevel's surface
// that follows is where it waits for its first configure.
class FirstConfigureHold {
public:
    FirstConfigureHold(const std::string& socket, const std::string& compositorSocket, pid_t compositor)
        : mSocket(socket), mCompositorSocket(compositorSocket), mCompositor(compositor)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socket.size() >= sizeof address.sun_path || compositorSocket.size() >= sizeof address.sun_path) {
            note("the socket's path is too long for a socket address");
            return;
        }
        std::memcpy(address.sun_path, socket.c_str(), socket.size() + 1);
        mListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (mListen < 0 || ::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(mListen, 16) != 0) {
            note(std::string("its socket cannot be made: ") + std::strerror(errno));
            if (mListen >= 0)
                ::close(mListen);
            mListen = -1;
            return;
        }
        mThread = std::thread([this] { run(); });
    }
    ~FirstConfigureHold() { hangUp(); }
    FirstConfigureHold(const FirstConfigureHold&) = delete;
    FirstConfigureHold& operator=(const FirstConfigureHold&) = delete;

    bool ok() const { return mListen >= 0; }
    const std::string& socket() const { return mSocket; }
    // The program asked for its first toplevel and committed its surface.
    bool committed() const { return mCommitted.load(); }
    // What the hold saw, for a failure's line.
    std::string seen()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::string said = mCommitted.load() ? "the program committed its first toplevel's surface"
                           : mHeld.load()     ? "the program asked for its first toplevel, but committed no surface"
                           : mConnections > 0 ? "the program connected " + std::to_string(mConnections) +
                                                    " times, but asked for no toplevel"
                                              : "the program did not connect";
        return mTrouble.empty() ? said : said + "; " + mTrouble;
    }
    // Ends the passing and closes the program's connections and the socket, as the
    // compositor's end does.
    void hangUp()
    {
        mStop.store(true);
        if (mThread.joinable())
            mThread.join();
        for (Link& link : mLinks) {
            ::close(link.program);
            ::close(link.compositor);
        }
        mLinks.clear();
        if (mListen >= 0) {
            ::close(mListen);
            ::unlink(mSocket.c_str());
        }
        mListen = -1;
    }

private:
    // One connection of the program's and the one it is passed on through.
    struct Link {
        int program;
        int compositor;
        RequestReader requests;
    };
    // A send that does not go through in this time fails (and its connection is closed).
    static constexpr int kSendMs = 2000;
    static constexpr std::size_t kMostDescriptors = 64;

    void note(const std::string& trouble)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mTrouble.empty())
            mTrouble = "the hold: " + trouble;
    }

    static void sendTimeout(int fd)
    {
        const timeval limit{kSendMs / 1000, (kSendMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }

    void accept()
    {
        const int program = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (program < 0)
            return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, mCompositorSocket.c_str(), mCompositorSocket.size() + 1);
        const int compositor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (compositor < 0 ||
            ::connect(compositor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            note(std::string("no connection to the compositor: ") + std::strerror(errno));
            ::close(program);
            if (compositor >= 0)
                ::close(compositor);
            return;
        }
        sendTimeout(program);
        sendTimeout(compositor);
        mLinks.push_back(Link{program, compositor, RequestReader{}});
        std::lock_guard<std::mutex> lock(mMutex);
        ++mConnections;
    }

    static bool sendAll(int to, const std::uint8_t* data, std::size_t size, const std::vector<int>& descriptors)
    {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)];
        for (std::size_t done = 0; done < size;) {
            iovec part{const_cast<std::uint8_t*>(data + done), size - done};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            if (done == 0 && !descriptors.empty()) {
                const std::size_t bytes = sizeof(int) * descriptors.size();
                message.msg_control = control;
                message.msg_controllen = CMSG_SPACE(bytes);
                cmsghdr* header = CMSG_FIRSTHDR(&message);
                header->cmsg_level = SOL_SOCKET;
                header->cmsg_type = SCM_RIGHTS;
                header->cmsg_len = CMSG_LEN(bytes);
                std::memcpy(CMSG_DATA(header), descriptors.data(), bytes);
            }
            const ssize_t sent = ::sendmsg(to, &message, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            done += std::size_t(sent);
        }
        return true;
    }

    // Passes on what one side of the link sent; false when the link ends.
    bool pass(Link& link, bool fromProgram)
    {
        std::uint8_t bytes[1 << 16];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMostDescriptors)];
        iovec part{bytes, sizeof bytes};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fromProgram ? link.program : link.compositor, &message,
                                      MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0)
            return errno == EAGAIN || errno == EINTR;
        if (got == 0)
            return false;
        std::vector<int> descriptors;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
                const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                const std::size_t first = descriptors.size();
                descriptors.resize(first + count);
                std::memcpy(descriptors.data() + first, CMSG_DATA(header), count * sizeof(int));
            }
        bool toplevel = false, commit = false, forward = true;
        if (fromProgram) {
            link.requests.take(bytes, std::size_t(got), toplevel, commit);
            // Stopped before it reads the request.
            if (toplevel && !mHeld.exchange(true))
                kill(mCompositor, SIGSTOP);
        } else {
            forward = !mHeld.load();
        }
        const bool sent = !forward || sendAll(fromProgram ? link.compositor : link.program, bytes, std::size_t(got),
                                               descriptors);
        for (int fd : descriptors)
            ::close(fd);
        if (!sent)
            note(std::string("a send to the ") + (fromProgram ? "compositor" : "program") + " failed: " +
                 std::strerror(errno));
        if (commit)
            mCommitted.store(true);
        return sent;
    }

    void run()
    {
        while (!mStop.load()) {
            std::vector<pollfd> watched{{mListen, POLLIN, 0}};
            for (const Link& link : mLinks) {
                watched.push_back({link.program, POLLIN, 0});
                watched.push_back({link.compositor, POLLIN, 0});
            }
            if (::poll(watched.data(), watched.size(), 50) <= 0)
                continue;
            std::vector<bool> ended(mLinks.size(), false);
            for (std::size_t i = 0; i < mLinks.size(); ++i)
                for (int side = 0; side < 2 && !ended[i]; ++side)
                    if (watched[1 + 2 * i + std::size_t(side)].revents != 0)
                        ended[i] = !pass(mLinks[i], side == 0);
            for (std::size_t i = ended.size(); i-- > 0;)
                if (ended[i]) {
                    ::close(mLinks[i].program);
                    ::close(mLinks[i].compositor);
                    mLinks.erase(mLinks.begin() + std::ptrdiff_t(i));
                }
            if (watched[0].revents & POLLIN)
                accept();
        }
    }

    std::string mSocket;
    std::string mCompositorSocket;
    pid_t mCompositor;
    int mListen = -1;
    std::vector<Link> mLinks;  // the thread's while it runs
    std::atomic<bool> mStop{false};
    std::atomic<bool> mHeld{false};
    std::atomic<bool> mCommitted{false};
    std::mutex mMutex;
    int mConnections = 0;
    std::string mTrouble;
    std::thread mThread;
};

// The compositors are started on the X server that xvfb-run gave; the program sees only
// WAYLAND_DISPLAY.
struct Session {
    std::string weston;
    std::string xDisplay;
};

void forTheCompositor(const Session& session)
{
    setenv("DISPLAY", session.xDisplay.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
}

void forTheProgram(const std::string& socket)
{
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    unsetenv("DISPLAY");
}

// Waits for the program's end after its compositor's end and checks it; what went wrong,
// empty when nothing did.
std::string endedAfterTheCompositor(ProgramRun& run, const std::string& socket, bool mayNotOpen, int& endedMs)
{
    const auto ended = Clock::now();
    if (!SMOKE::within(kCompositorEndMs, [&] { return run.ended(); })) {
        const std::string said = run.errors();
        return "it did not end within " + std::to_string(kCompositorEndMs / 1000) + " s of the compositor's end; it " +
               run.whatItDoes() + (said.empty() ? "; nothing on its standard error" : "; its standard error:\n" + said);
    }
    endedMs = msSince(ended);
    return SMOKE::notEndedAsItsDisplayWentAway(run, "WAYLAND_DISPLAY=\"" + socket + "\"", mayNotOpen);
}

// One start whose compositor is stopped as the program asks for its first toplevel and killed
// once the program waits for its first configure; what went wrong, empty when nothing did.
std::string endWhileTheFirstConfigureIsAwaited(const Arguments& a, const Session& session, int start)
{
    RunFolder folder(a.base);
    if (folder.path.empty())
        return "no run folder";
    forTheCompositor(session);
    Compositor compositor(session.weston, folder.path);
    if (!compositor.ready(kCompositorStartMs))
        return "the compositor did not start; its log:\n" + compositor.log();
    FirstConfigureHold hold(folder.path + "/hold", compositor.socket(), compositor.pid());
    if (!hold.ok())
        return hold.seen();
    forTheProgram(hold.socket());
    ProgramRun run(a.program, folder.path);
    if (!run.started())
        return std::string("cannot start ") + a.program;
    const auto started = Clock::now();
    SMOKE::within(kShowMs, [&] { return hold.committed() || run.ended(); });
    if (!hold.committed())
        return "the program did not come to wait for its first configure within " + std::to_string(kShowMs / 1000) +
               " s (" + hold.seen() + "); it " + run.whatItDoes() + "; its standard error:\n" + run.errors();
    const int waitingMs = msSince(started);
    compositor.end(SIGKILL);
    hold.hangUp();
    int endedMs = 0;
    if (std::string wrong = endedAfterTheCompositor(run, hold.socket(), false, endedMs); !wrong.empty())
        return "the compositor, stopped " + std::to_string(waitingMs) +
               " ms after the start as the program waited for its first configure, was killed: " + wrong;
    std::printf("  start %d: waiting for its first configure %d ms after its start; it ended %d ms after the "
                "compositor's end with status 2 and one line\n",
                start, waitingMs, endedMs);
    return std::string();
}

// One start whose compositor is killed `delayMs` after it; what went wrong, empty when
// nothing did.
std::string endInTheFirstSecond(const Arguments& a, const Session& session, int delayMs)
{
    RunFolder folder(a.base);
    if (folder.path.empty())
        return "no run folder";
    forTheCompositor(session);
    Compositor compositor(session.weston, folder.path);
    if (!compositor.ready(kCompositorStartMs))
        return "the compositor did not start; its log:\n" + compositor.log();
    forTheProgram(compositor.socket());
    ProgramRun run(a.program, folder.path);
    if (!run.started())
        return std::string("cannot start ") + a.program;
    // The moment itself is the row's: a delay, not a wait for a fact.
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    compositor.end(SIGKILL);
    int endedMs = 0;
    if (std::string wrong = endedAfterTheCompositor(run, compositor.socket(), true, endedMs); !wrong.empty())
        return wrong;
    std::printf("  %4d ms: %s, %d ms after the compositor's end\n", delayMs,
                WEXITSTATUS(run.status()) == 2 ? "status 2, the display went away"
                                               : "status 1, the display does not open",
                endedMs);
    return std::string();
}

int compositorEnds(const Arguments& a)
{
    Session session;
    session.weston = SMOKE::onPath("weston");
    if (session.weston.empty()) {
        std::printf("skipped: weston is not installed (scripts/packages.txt names it)\n");
        return 77;
    }
    const char* x = std::getenv("DISPLAY");
    if (!x) {
        std::fprintf(stderr, "run on an X server (xvfb-run), where the compositors show their output\n");
        return 2;
    }
    session.xDisplay = x;
    int failures = 0, rows = 0;
    if (a.row.empty() || a.row == "first-configure") {
        ++rows;
        std::printf("row: first-configure: the compositor stopped as the program asks for its first toplevel, "
                    "killed once it waits for its first configure\n");
        for (int start = 1; start <= kFirstConfigureStarts; ++start) {
            std::fflush(stdout);
            if (const std::string wrong = endWhileTheFirstConfigureIsAwaited(a, session, start); !wrong.empty()) {
                std::fprintf(stderr, "FAILED (first-configure), start %d: %s\n", start, wrong.c_str());
                ++failures;
            }
        }
    }
    if (a.row.empty() || a.row == "first-second") {
        ++rows;
        std::printf("row: first-second: the compositor killed at %d moments of the program's first second\n",
                    kFirstSecondStarts);
        for (int start = 0; start < kFirstSecondStarts; ++start) {
            // Closer together at first, where the program connects and makes its window.
            const int last = kFirstSecondStarts - 1;
            const int delayMs = start * start * kFirstSecondSpanMs / (last * last);
            std::fflush(stdout);
            if (const std::string wrong = endInTheFirstSecond(a, session, delayMs); !wrong.empty()) {
                std::fprintf(stderr, "FAILED (first-second): the compositor killed %d ms after the start: %s\n",
                             delayMs, wrong.c_str());
                ++failures;
            }
        }
    }
    if (rows == 0) {
        std::fprintf(stderr, "no row %s\n", a.row.c_str());
        return 2;
    }
    return failures == 0 ? 0 : 1;
}

// ---- first-map-dropped ----------------------------------------------------------------------

// How many windows below `under` have the title.
int windowsTitled(Display* display, Window under, const std::string& title)
{
    int count = 0;
    for (Window child : SMOKE::childrenOf(display, under))
        count += (SMOKE::titleOf(display, child) == title) + windowsTitled(display, child, title);
    return count;
}

// A start under a window manager that drops the first map requests of its window: the window
// must show the offer by itself, or (`secondStart`) after a second start that hands over to
// it and ends with status 0 and no window of its own, and must not have been asked for more
// often than the program's 2 s. What went wrong, empty when nothing did.
std::string dropFirstMap(const Arguments& a, bool secondStart)
{
    Display* display = SMOKE::openDisplay();
    if (!display)
        return "no X display";
    RunFolder folder(a.base);
    if (folder.path.empty()) {
        XCloseDisplay(display);
        return "no run folder";
    }
    SMOKE::SlowWindowManager manager(0, SMOKE::kTitle, kDroppedMaps);
    if (!manager.ok()) {
        XCloseDisplay(display);
        return "the test's window manager did not take the screen";
    }
    SMOKE::parkPointerAway(display);
    std::string wrong;
    {
        ProgramRun run(a.program, folder.path);
        if (!run.started())
            wrong = std::string("cannot start ") + a.program;
        else if (!SMOKE::within(kShowMs, [&] { return manager.dropped() != 0 || run.ended(); }) || !manager.dropped())
            wrong = "the window manager got no map request for a window \"" + std::string(SMOKE::kTitle) +
                    "\" within " + std::to_string(kShowMs / 1000) + " s; the program " + run.whatItDoes();
        auto from = Clock::now();
        const char* after = "the drop";
        if (wrong.empty())
            std::printf("  the window manager dropped the first map request of the program's window\n");
        if (wrong.empty() && secondStart) {
            ProgramRun second(a.program, folder.path, "second-standard-error.txt");
            if (!second.started())
                wrong = std::string("cannot start ") + a.program + " again";
            else if (!SMOKE::within(kShowMs, [&] { return second.ended(); }))
                wrong = "the second start did not end within " + std::to_string(kShowMs / 1000) + " s; it " +
                        second.whatItDoes();
            else if (!WIFEXITED(second.status()) || WEXITSTATUS(second.status()) != 0)
                wrong = "the second start ended with " + SMOKE::describe(second.status()) +
                        ", not status 0; its standard error:\n" + second.errors();
            else if (const int windows = windowsTitled(display, DefaultRootWindow(display), SMOKE::kTitle); windows != 1)
                wrong = "after the second start there are " + std::to_string(windows) + " windows \"" +
                        SMOKE::kTitle + "\", not the first start's alone";
            else
                std::printf("  the second start handed over and ended with status 0, %d ms after the drop\n",
                            msSince(from));
            from = Clock::now();
            after = "the second start's end";
        }
        if (wrong.empty()) {
            Picture last;
            if (SMOKE::waitForPicture(display, a.pictures.offer, kDroppedMapShowMs, last)) {
                std::printf("  the window showed the offer %d ms after %s\n", msSince(from), after);
                const SMOKE::SlowWindowManager::HeldMap held = manager.heldMap();
                const std::string asked = std::to_string(held.requests) + " map requests for the window over the " +
                                          std::to_string(held.heldMs) + " ms it held it unmapped";
                if (held.requests > held.heldMs / kAskAgainMs + 2)
                    wrong = "the window manager got " + asked + ": more than one each " +
                            std::to_string(kAskAgainMs / 1000) + " s";
                else
                    std::printf("  the window manager got %s\n", asked.c_str());
            } else {
                wrong = "the window whose first map request the window manager dropped did not show the offer within " +
                        std::to_string(kDroppedMapShowMs / 1000) + " s of " + after + "; the program " +
                        run.whatItDoes();
                SMOKE::writeShown(display, secondStart ? "first-map-dropped-second-start" : "first-map-dropped", last,
                                  a.pictures.offer);
            }
        }
    }
    manager.stop();
    XCloseDisplay(display);
    return wrong;
}

int firstMapDropped(const Arguments& a)
{
    int failures = 0, rows = 0;
    for (const bool secondStart : {false, true}) {
        const char* name = secondStart ? "second-start" : "alone";
        if (!a.row.empty() && a.row != name)
            continue;
        ++rows;
        std::printf("row: %s\n", name);
        std::fflush(stdout);
        if (const std::string wrong = dropFirstMap(a, secondStart); !wrong.empty()) {
            std::fprintf(stderr, "FAILED (%s): %s\n", name, wrong.c_str());
            ++failures;
        }
    }
    if (rows == 0) {
        std::fprintf(stderr, "no row %s\n", a.row.c_str());
        return 2;
    }
    return failures == 0 ? 0 : 1;
}

// ---- busy-window ----------------------------------------------------------------------------

enum class eChange {
    CoveredAndUncovered,  // another window over it, unmapped again
    Destroyed,            // its display window destroyed by another client
};

struct BusyRow {
    const char* name;
    const char* files;
    eChange change;
};

const BusyRow kBusyRows[] = {
    {"covered", "busy-covered", eChange::CoveredAndUncovered},
    {"destroyed", "busy-destroyed", eChange::Destroyed},
};

enum class eTry { Passed, Failed, Missed };

// One try: UPDATE clicked, the change made while the wizard's thread waits, the window read
// back until it shows again what it showed before.
eTry busyTry(Display* display, const BusyRow& row, const Arguments& a, int attempt)
{
    const Pictures& pictures = a.pictures;
    RunFolder folder(a.base);
    if (folder.path.empty())
        return eTry::Failed;
    SMOKE::parkPointerAway(display);
    ProgramRun run(a.program, folder.path);
    Picture last;
    Window window = run.started() ? SMOKE::waitForPicture(display, pictures.offer, kShowMs, last) : 0;
    if (!window) {
        std::fprintf(stderr, "FAILED (%s): no window showed the update offer; the program %s\n", row.name,
                     run.whatItDoes().c_str());
        SMOKE::writeShown(display, std::string(row.files) + "-offer", last, pictures.offer);
        return eTry::Failed;
    }
    SMOKE::click(display, window, kUpdateX, kUpdateY);
    // Well inside the wait, so that the click was taken (checked below): the scenario's
    // timing, not a wait for a fact.
    std::this_thread::sleep_for(std::chrono::milliseconds(kIntoTheWaitMs));
    // What it shows now is what it must show again (the button may be drawn pressed).
    const auto before = Clock::now();
    const Picture shown = SMOKE::readBack(display, window, pictures.offer.width, pictures.offer.height);
    Clock::time_point changed;
    if (row.change == eChange::CoveredAndUncovered) {
        int x = 0, y = 0;
        SMOKE::placeOf(display, window, x, y);
        const Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y,
                                                 unsigned(pictures.offer.width), unsigned(pictures.offer.height), 0, 0,
                                                 0xFF00FF);
        XMapRaised(display, cover);
        XSync(display, False);
        XUnmapWindow(display, cover);
        XSync(display, False);
        changed = Clock::now();
        XDestroyWindow(display, cover);
        XSync(display, False);
    } else {
        XDestroyWindow(display, window);
        XSync(display, False);
        changed = Clock::now();
    }
    // Read back until it shows the same again, or the download screen (the wait is over).
    bool again = false, downloading = false;
    int againMs = -1;
    Picture atTheDeadline;  // what showed when it should have been back
    last = Picture{};
    SMOKE::within(kShowMs, [&] {
        const Window now = SMOKE::findWindow(display, DefaultRootWindow(display), SMOKE::kTitle, true);
        const Picture pixels =
            now ? SMOKE::readBack(display, now, pictures.offer.width, pictures.offer.height) : Picture{};
        if (msSince(changed) <= kAgainMs || atTheDeadline.pixels.empty())
            atTheDeadline = pixels.pixels.empty() ? SMOKE::readScreen(display) : pixels;
        if (pixels.pixels.empty())
            return false;
        last = pixels;
        if (!again && pixels.pixels == shown.pixels) {
            again = true;
            againMs = msSince(changed);
        }
        downloading = SMOKE::showsAt(pixels, pictures.standBy, kStandByLeft, kStandByTop);
        return downloading;
    });
    const int downloadMs = msSince(before);
    if (!downloading) {
        std::fprintf(stderr, "FAILED (%s): the download screen did not show; the program %s\n", row.name,
                     run.whatItDoes().c_str());
        SMOKE::writePictures(std::string(row.files) + "-download", last, pictures.standBy);
        return eTry::Failed;
    }
    // The change counts only when it came while the thread waited: the download screen shows
    // the switch wait after the thread began to wait, or later; it came less than that after
    // the pixels were read, so the wait had begun by then.
    if (downloadMs > kSwitchWaitMs) {
        std::printf("  try %d: the download screen showed %d ms after the pixels were read, more than the wait: "
                    "the click may not have been taken by then; again\n",
                    attempt, downloadMs);
        return eTry::Missed;
    }
    const char* what = row.change == eChange::Destroyed ? "destroyed by another client" : "covered and uncovered";
    if (again && againMs <= kAgainMs) {
        std::printf("  the window %s while its thread waited showed its pixels again after %d ms\n", what, againMs);
        return eTry::Passed;
    }
    if (again)
        std::fprintf(stderr, "FAILED (%s): the window %s while its thread waited showed its pixels again only after %d ms "
                             "(at most %d ms)\n",
                     row.name, what, againMs, kAgainMs);
    else
        std::fprintf(stderr, "FAILED (%s): the window %s while its thread waited did not show its pixels again before "
                             "the download screen came, %d ms after the change\n",
                     row.name, what, msSince(changed));
    SMOKE::writePictures(std::string(row.files), atTheDeadline, shown);
    return eTry::Failed;
}

int busyWindow(const Arguments& a)
{
    Display* display = SMOKE::openDisplay();
    if (!display)
        return 2;
    int failures = 0, rows = 0;
    for (const BusyRow& row : kBusyRows) {
        if (!a.row.empty() && a.row != row.name)
            continue;
        ++rows;
        std::printf("row: %s\n", row.name);
        eTry result = eTry::Missed;
        for (int attempt = 1; attempt <= kBusyTries && result == eTry::Missed; ++attempt)
            result = busyTry(display, row, a, attempt);
        if (result == eTry::Missed)
            std::fprintf(stderr, "FAILED (%s): in %d tries the change never came while the thread waited\n", row.name,
                         kBusyTries);
        failures += result != eTry::Passed;
    }
    XCloseDisplay(display);
    if (rows == 0) {
        std::fprintf(stderr, "no row %s\n", a.row.c_str());
        return 2;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // The slow window manager speaks X on a thread of its own.
    XInitThreads();
    // Its lines in order with the failures' on standard error.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr,
                     "usage: %s server-ends|server-ends-early|compositor-ends|first-map-dropped|busy-window <program> "
                     "<offer.png> <updating.png> "
                     "<quit question.png> <state folder> [row]\n",
                     argv[0]);
        return 2;
    }
    Arguments a;
    a.program = argv[2];
    a.base = argv[6];
    a.row = argc == 8 ? argv[7] : "";
    Picture updating, quitQuestion;
    if (!SMOKE::readPng(argv[3], a.pictures.offer) || !SMOKE::readPng(argv[4], updating) ||
        !SMOKE::readPng(argv[5], quitQuestion)) {
        std::fprintf(stderr, "cannot read the pictures\n");
        return 2;
    }
    a.pictures.standBy = SMOKE::crop(updating, kStandByLeft, kStandByTop, kStandByWidth, kStandByHeight);
    a.pictures.question = SMOKE::crop(quitQuestion, kQuestionLeft, kQuestionTop, kQuestionWidth, kQuestionHeight);
    SMOKE::quietLeakReport();
    const std::string mode = argv[1];
    if (mode == "server-ends")
        return serverEnds(a);
    if (mode == "server-ends-early")
        return serverEndsEarly(a);
    if (mode == "compositor-ends")
        return compositorEnds(a);
    if (mode == "first-map-dropped")
        return firstMapDropped(a);
    if (mode == "busy-window")
        return busyWindow(a);
    std::fprintf(stderr, "unknown check %s\n", argv[1]);
    return 2;
}
