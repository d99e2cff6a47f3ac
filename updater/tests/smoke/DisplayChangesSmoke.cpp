// The real program when its display changes under it, read back from the X server:
//
//   updater_display_changes_smoke destroyed-window <program> <offer.png> <updating.png> <state folder>
//     (under xvfb-run) another client destroys the display window; it must come back, and a
//     second start must end with it on the display; without and with a window manager, and
//     there minimised first: it must come back minimised, and the second start shows it.
//   updater_display_changes_smoke server-ends <program> <offer.png> <updating.png> <state folder>
//     on an X server of its own, ended a few seconds into the download: the program must end
//     with status 2 and one line naming the display, and the device must hold the new firmware.
//   updater_display_changes_smoke compositor-ends <program> <offer.png> <updating.png> <state folder>
//     the same inside a Wayland compositor (InCompositor.sh) whose output the X server shows,
//     the program seeing WAYLAND_DISPLAY alone; the compositor is ended instead.
//   updater_display_changes_smoke scaled <program> <offer.png> <updating.png> <state folder>
//     on an X server of its own at 192 DPI (Xft.dpi 192): the window must show the offer
//     enlarged twice, and a click on UPDATE at its enlarged place must start the update.
//
// Exit status 0 when everything held, 1 when not (with lines saying what), 2 when it could not
// run; the window's pixels are written to *-FAILED.png on a mismatch.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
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

namespace {

// Generous for a busy machine; each is waited for a fact, not slept.
constexpr int kShowMs = 30000;
constexpr int kEndMs = 60000;
// How often a row destroys the display window.
constexpr int kDestructions = 5;
// How many starts' first display windows the row under a window manager destroys first.
constexpr int kFirstWindows = 12;
// UPDATE on the offer.
constexpr int kUpdateX = SMOKE::kActionX;
constexpr int kUpdateY = SMOKE::kActionY;
// The stand-by text of the download screen (without the turning wheel left of it).
constexpr int kStandByLeft = 70;
constexpr int kStandByTop = 205;
constexpr int kStandByWidth = 490;
constexpr int kStandByHeight = 35;
// How long the download screen shows before the X server is ended (it shows once the device
// had its time to settle, a few seconds after the click).
constexpr int kDownloadMs = 3000;

struct Pictures {
    Picture offer;
    Picture standBy;  // the download screen's stand-by text
};

using Run = SMOKE::ProgramRun;
using SMOKE::describe;
using SMOKE::kUpdatedState;
using SMOKE::quietLeakReport;
using SMOKE::parkPointerAway;
using SMOKE::showsAt;
using SMOKE::waitForPicture;
using SMOKE::waitForWindow;
using SMOKE::writePictures;
using SMOKE::writeShown;

// The program's viewable window with the title, at the size given; 0 while there is none.
Window windowOfSize(Display* display, int width, int height)
{
    const Window window = SMOKE::findWindow(display, DefaultRootWindow(display), SMOKE::kTitle, true);
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(display, window, &attributes) || attributes.width != width ||
        attributes.height != height)
        return 0;
    return window;
}

struct DestroyedWindowRow {
    const char* name;
    const char* files;  // how the pictures of a mismatch begin
    bool windowManager;
    // Minimised by the window manager first: each window that comes back must still be.
    bool minimised;
    // Starts before the row's own whose first display window is destroyed once: whether the
    // display library waits for the gone window's unmap depends on what it reads for a
    // question the server cannot answer, and only a start's first window reads as mapped, in
    // some starts only.
    int firstWindows;
};

// The program's display window that came after `gone`, once the window manager manages it (it
// set WM_STATE); 0 when none came within `ms`.
Window managedAgain(Display* display, Window gone, int ms)
{
    Window again = 0;
    SMOKE::within(ms, [&] {
        again = SMOKE::findWindow(display, DefaultRootWindow(display), SMOKE::kTitle, false);
        return again && again != gone && SMOKE::wmState(display, again) >= 0;
    });
    return again != gone && SMOKE::wmState(display, again) >= 0 ? again : 0;
}

// The window's state in words, as a failure names it.
std::string stateOf(Display* display, Window window)
{
    const long state = SMOKE::wmState(display, window);
    return std::string(SMOKE::viewable(display, window) ? "viewable" : "not viewable") + ", WM_STATE " +
           (state == IconicState ? "iconic" : state == NormalState ? "normal" : std::to_string(state));
}

// One row: the offer shown, its display window destroyed by this client, shown again, then a
// second start that hands over to the first and ends, leaving the window on the display.
bool destroyedWindowRow(Display* display, const DestroyedWindowRow& row, const char* program, const Pictures& pictures,
                        const std::string& base)
{
    std::printf("row: %s\n", row.name);
    const std::string folder = SMOKE::makeRunFolder(base);
    if (folder.empty())
        return false;
    bool passed = true;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "FAILED (%s): %s\n", row.name, what.c_str());
        passed = false;
    };
    pid_t manager = -1;
    if (row.windowManager) {
        const std::string path = SMOKE::onPath("openbox");
        if (path.empty()) {
            std::printf("  skipped: the window manager openbox is not installed (scripts/setup.sh installs it)\n");
            return true;
        }
        manager = SMOKE::spawn({path, "--sm-disable"});
        if (manager <= 0 || !SMOKE::waitForWindowManager(display, kShowMs))
            fail("the window manager did not start managing windows");
    }
    parkPointerAway(display);
    for (int start = 1; start <= row.firstWindows && passed; ++start) {
        Run run(program, folder);
        Picture last;
        Window window = run.started() ? waitForPicture(display, pictures.offer, kShowMs, last) : 0;
        if (!window) {
            fail("start " + std::to_string(start) + " showed no window with the update offer; the program " +
                 run.whatItDoes());
            writeShown(display, std::string(row.files) + "-start", last, pictures.offer);
            break;
        }
        XDestroyWindow(display, window);
        XSync(display, False);
        last = Picture{};
        if (!waitForPicture(display, pictures.offer, kShowMs, last)) {
            fail("the first display window of start " + std::to_string(start) +
                 ", destroyed by another client, did not come back with the update offer within " +
                 std::to_string(kShowMs / 1000) + " s; the program " + run.whatItDoes());
            writeShown(display, std::string(row.files) + "-start-again", last, pictures.offer);
        }
    }
    if (passed && row.firstWindows > 0)
        std::printf("  the first display windows of %d starts came back\n", row.firstWindows);
    if (passed) {
        Run first(program, folder);
        Picture last;
        Window window = 0;
        if (!first.started())
            fail(std::string("cannot start ") + program);
        if (passed && !(window = waitForPicture(display, pictures.offer, kShowMs, last))) {
            fail("the first start showed no window with the update offer");
            writeShown(display, std::string(row.files) + "-first", last, pictures.offer);
            const std::string state = first.ended() ? "ended with " + describe(first.status()) : "still runs";
            std::fprintf(stderr, "  the program %s; its standard error:\n%s", state.c_str(), first.errors().c_str());
        }
        if (passed && row.minimised &&
            !(SMOKE::minimizeByWindowManager(display, window, kShowMs) &&
              SMOKE::within(kShowMs, [&] { return SMOKE::wmState(display, window) == IconicState; })))
            fail("the window manager did not minimise the window: it is " + stateOf(display, window));
        if (passed) {
            // Again and again: what the display library does with a gone window depends on
            // what the server still tells it, which varies from one time to the next.
            for (int time = 1; time <= kDestructions && passed; ++time) {
                XDestroyWindow(display, window);
                XSync(display, False);
                last = Picture{};
                if (row.minimised) {
                    // As the person left it: minimised, until they restore it.
                    const Window gone = window;
                    if (!(window = managedAgain(display, gone, kShowMs)))
                        fail("the minimised display window destroyed by another client (time " + std::to_string(time) +
                             ") did not come back within " + std::to_string(kShowMs / 1000) + " s");
                    else if (SMOKE::wmState(display, window) != IconicState || SMOKE::viewable(display, window))
                        fail("the minimised display window destroyed by another client (time " + std::to_string(time) +
                             ") came back " + stateOf(display, window) + ", not minimised");
                } else if (!(window = waitForPicture(display, pictures.offer, kShowMs, last))) {
                    fail("the display window destroyed by another client (time " + std::to_string(time) +
                         ") did not come back with the update offer within " + std::to_string(kShowMs / 1000) +
                         " s");
                    writeShown(display, std::string(row.files) + "-again", last, pictures.offer);
                }
            }
            // Either way a later start must end with a window on the display.
            Run second(program, folder);
            if (!second.started())
                fail(std::string("cannot start ") + program + " again");
            else if (!SMOKE::within(kEndMs, [&] { return second.ended(); }))
                fail("the second start did not end");
            else if (!WIFEXITED(second.status()) || WEXITSTATUS(second.status()) != 0)
                fail("the second start ended with " + describe(second.status()) + ": " + second.errors());
            last = Picture{};
            if (!waitForPicture(display, pictures.offer, kShowMs, last)) {
                fail("after the second start no window shows the update offer");
                writeShown(display, std::string(row.files) + "-second-start", last, pictures.offer);
            }
            if (first.ended())
                fail("the first run ended with " + describe(first.status()) + ": " + first.errors());
            else if (first.errors().find("X Error") != std::string::npos)
                fail("the first run says on standard error: " + first.errors());
        }
    }
    if (manager > 0)
        SMOKE::stop(manager);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (passed)
        std::printf("  the window came back, and the second start ended with it on the display\n");
    return passed;
}

int destroyedWindow(const char* program, const Pictures& pictures, const std::string& base)
{
    Display* display = SMOKE::openDisplay();
    if (!display)
        return 2;
    const DestroyedWindowRow rows[] = {
        {"without a window manager", "destroyed-window-alone", false, false, 0},
        {"under a window manager", "destroyed-window-managed", true, false, kFirstWindows},
        {"under a window manager, minimised first", "destroyed-window-minimised", true, true, 0},
    };
    int failures = 0;
    for (const DestroyedWindowRow& row : rows)
        failures += !destroyedWindowRow(display, row, program, pictures, base);
    XCloseDisplay(display);
    return failures == 0 ? 0 : 1;
}

// Starts the program on an X server of its own, waits for the offer (enlarged `scale` times),
// clicks UPDATE at its place and waits for the download screen; then `during` checks what it
// checks with the display (which it may close, leaving null), the run, the server and the
// run's state folder, and its result is the result.
int throughUpdate(const char* program, const Pictures& pictures, const std::string& base, int scale,
                  const std::vector<std::string>& serverArguments,
                  const std::function<int(Display*&, Run&, SMOKE::XServer&, const std::string&)>& during)
{
    SMOKE::XServer server(serverArguments);
    if (!server.ok()) {
        std::fprintf(stderr, "no X server of its own: %s\n", server.failure().c_str());
        return 2;
    }
    setenv("DISPLAY", server.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    Display* display = SMOKE::openDisplay();
    if (!display)
        return 2;
    if (scale > 1) {
        // What a desktop sets for its scale: the resource in the root window's resources.
        const std::string resources = "Xft.dpi:\t" + std::to_string(96 * scale) + "\n";
        XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
        XSync(display, False);
    }
    const std::string folder = SMOKE::makeRunFolder(base);
    if (folder.empty())
        return 2;
    quietLeakReport();
    parkPointerAway(display);
    int result = 1;
    {
        Run run(program, folder);
        if (!run.started()) {
            std::fprintf(stderr, "cannot start %s\n", program);
            return 2;
        }
        const Picture offer = SMOKE::enlarged(pictures.offer, scale);
        const Picture standBy = SMOKE::enlarged(pictures.standBy, scale);
        Picture last;
        const Window window = waitForPicture(display, offer, kShowMs, last);
        if (!window) {
            std::fprintf(stderr, "FAILED: no window showed the update offer%s within %d s\n",
                         scale > 1 ? " enlarged twice" : "", kShowMs / 1000);
            const Window small = windowOfSize(display, pictures.offer.width, pictures.offer.height);
            if (last.pixels.empty() && small && scale > 1) {
                std::fprintf(stderr, "  it is %d x %d, not enlarged\n", pictures.offer.width, pictures.offer.height);
                last = SMOKE::readBack(display, small, pictures.offer.width, pictures.offer.height);
            }
            writeShown(display, scale > 1 ? "scaled-offer" : "server-ends-offer", last, offer);
        } else {
            SMOKE::click(display, window, kUpdateX * scale, kUpdateY * scale);
            const auto updating = [&](const Picture& now) {
                return showsAt(now, standBy, kStandByLeft * scale, kStandByTop * scale);
            };
            if (!waitForWindow(display, offer.width, offer.height, kShowMs, updating, last)) {
                std::fprintf(stderr, "FAILED: the click on UPDATE did not start the update\n");
                writePictures(scale > 1 ? "scaled-after-click" : "server-ends-after-click", last, standBy);
            } else {
                result = during(display, run, server, folder);
            }
        }
    }
    if (display)
        XCloseDisplay(display);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

// Lets the download run a while, then ends the display with `endDisplay`: the program must
// end after the download with status 2 and one line naming the display (`named`), never on a
// signal, and the device must hold 0.3.6.
int endsAfterTheDownload(Run& run, const std::string& named, const std::string& folder, const char* display,
                         const std::function<void()>& endDisplay)
{
    // The download runs a while first: the scenario's timing, not a wait for a fact.
    std::this_thread::sleep_for(std::chrono::milliseconds(kDownloadMs));
    if (run.ended()) {
        std::fprintf(stderr, "FAILED: the program ended with %s during the download, before its display\n",
                     describe(run.status()).c_str());
        return 1;
    }
    endDisplay();
    if (!SMOKE::within(kEndMs, [&] { return run.ended(); })) {
        std::fprintf(stderr, "FAILED: the program did not end within %d s of its %s's end\n", kEndMs / 1000, display);
        return 1;
    }
    int failures = 0;
    const std::string said = run.errors();
    if (!WIFEXITED(run.status()) || WEXITSTATUS(run.status()) != 2) {
        std::fprintf(stderr, "FAILED: the program ended with %s, not status 2\n", describe(run.status()).c_str());
        ++failures;
    }
    if (said.empty() || said.find('\n') != said.size() - 1 || said.find(named) == std::string::npos) {
        std::fprintf(stderr, "FAILED: not one line naming %s on standard error\n", named.c_str());
        ++failures;
    }
    std::printf("its standard error:\n%s", said.c_str());
    const std::string state = SMOKE::deviceState(folder);
    if (state != kUpdatedState) {
        std::fprintf(stderr, "FAILED: the simulated device's state file holds \"%s\", not \"%s\"\n", state.c_str(),
                     kUpdatedState);
        ++failures;
    }
    if (failures == 0)
        std::printf("the program ended after the download with status 2 and one line; the device holds 0.3.6\n");
    return failures == 0 ? 0 : 1;
}

// The X server ends a few seconds into the download.
int serverEnds(const char* program, const Pictures& pictures, const std::string& base)
{
    const auto check = [](Display*& display, Run& run, SMOKE::XServer& server, const std::string& folder) {
        return endsAfterTheDownload(run, "DISPLAY=\"" + server.name() + "\"", folder, "X server", [&] {
            // This client's connection would break too: it goes first.
            XCloseDisplay(display);
            display = nullptr;
            server.end(SIGTERM);
        });
    };
    return throughUpdate(program, pictures, base, 1, {"-screen", "0", "1280x1024x24"}, check);
}

// Inside a compositor (InCompositor.sh, whose output the X server shows), the program seeing
// WAYLAND_DISPLAY alone: the compositor ends a few seconds into the download.
int compositorEnds(const char* program, const Pictures& pictures, const std::string& base)
{
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    const char* compositorPid = std::getenv("HA_COMPOSITOR_PID");
    const pid_t compositor = compositorPid ? pid_t(std::atoi(compositorPid)) : 0;
    if (!socket || compositor <= 0) {
        std::fprintf(stderr, "run inside a compositor that names its process (InCompositor.sh)\n");
        return 2;
    }
    Display* display = SMOKE::openDisplay();
    if (!display)
        return 2;
    const std::string folder = SMOKE::makeRunFolder(base);
    if (folder.empty())
        return 2;
    unsetenv("DISPLAY");
    quietLeakReport();
    SMOKE::parkPointer(display);
    int result = 1;
    {
        Run run(program, folder);
        if (!run.started()) {
            std::fprintf(stderr, "cannot start %s\n", program);
            return 2;
        }
        // Where the picture stands on the screen once it does (at most kShowMs).
        Picture screen;
        const auto waitFor = [&](const Picture& picture) {
            std::optional<SMOKE::Place> place;
            SMOKE::within(kShowMs, [&] {
                screen = SMOKE::readScreen(display);
                place = SMOKE::findPicture(screen, picture);
                return place.has_value() || run.ended();
            });
            return place;
        };
        const auto offer = waitFor(pictures.offer);
        if (!offer) {
            std::fprintf(stderr, "FAILED: the compositor's output did not show the update offer within %d s\n",
                         kShowMs / 1000);
            writePictures("compositor-ends-offer", screen, pictures.offer);
        } else {
            SMOKE::clickOnScreen(display, offer->x + kUpdateX, offer->y + kUpdateY);
            if (!waitFor(pictures.standBy)) {
                std::fprintf(stderr, "FAILED: the click on UPDATE did not start the update\n");
                writePictures("compositor-ends-after-click", screen, pictures.standBy);
            } else {
                result = endsAfterTheDownload(run, std::string("WAYLAND_DISPLAY=\"") + socket + "\"", folder,
                                              "compositor", [&] { kill(compositor, SIGTERM); });
            }
        }
    }
    XCloseDisplay(display);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

// At 192 DPI the window shows the offer enlarged twice and takes the click at its enlarged
// place (checked on the way by throughUpdate).
int scaled(const char* program, const Pictures& pictures, const std::string& base)
{
    const auto check = [](Display*&, Run&, SMOKE::XServer&, const std::string&) {
        std::printf("the offer showed enlarged twice, and the click on UPDATE at its enlarged place started the "
                    "update\n");
        return 0;
    };
    return throughUpdate(program, pictures, base, 2, {"-screen", "0", "1280x1024x24", "-dpi", "192"}, check);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: %s destroyed-window|server-ends|compositor-ends|scaled <program> <offer.png> <updating.png> "
                     "<state folder>\n",
                     argv[0]);
        return 2;
    }
    Pictures pictures;
    Picture updating;
    if (!SMOKE::readPng(argv[3], pictures.offer) || !SMOKE::readPng(argv[4], updating)) {
        std::fprintf(stderr, "cannot read the pictures\n");
        return 2;
    }
    pictures.standBy = SMOKE::crop(updating, kStandByLeft, kStandByTop, kStandByWidth, kStandByHeight);
    const std::string mode = argv[1];
    if (mode == "destroyed-window")
        return destroyedWindow(argv[2], pictures, argv[5]);
    if (mode == "server-ends")
        return serverEnds(argv[2], pictures, argv[5]);
    if (mode == "compositor-ends")
        return compositorEnds(argv[2], pictures, argv[5]);
    if (mode == "scaled")
        return scaled(argv[2], pictures, argv[5]);
    std::fprintf(stderr, "unknown check %s\n", argv[1]);
    return 2;
}
