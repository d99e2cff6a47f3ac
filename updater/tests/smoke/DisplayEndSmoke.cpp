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
//   updater_display_end_smoke busy-window <program> ... <state folder> [row]
//     (under xvfb-run, no window manager) UPDATE clicked, and while the window's thread waits
//     for the device to switch (5 s) the window is covered and uncovered, or destroyed by
//     another client: within 1 s it must show again what it showed.
//
// Exit status 0 when every row held, 1 when not (with lines saying what), 2 when it could not
// run; pixels are written to *-FAILED.png on a mismatch.

#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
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
            if (!SMOKE::waitForWindow(display, pictures.offer.width, pictures.offer.height, kShowMs, updating, last)) {
                SMOKE::writePictures(std::string(row.files) + "-after-click", last, pictures.standBy);
                return fail("the click on UPDATE did not start the update");
            }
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

// The window's place on the screen.
void placeOf(Display* display, Window window, int& x, int& y)
{
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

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
        placeOf(display, window, x, y);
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
    if (argc != 7 && argc != 8) {
        std::fprintf(stderr,
                     "usage: %s server-ends|server-ends-early|busy-window <program> <offer.png> <updating.png> "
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
    if (mode == "busy-window")
        return busyWindow(a);
    std::fprintf(stderr, "unknown check %s\n", argv[1]);
    return 2;
}
