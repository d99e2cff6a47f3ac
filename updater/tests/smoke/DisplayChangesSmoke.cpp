// The real program when its display changes under it, read back from the X server:
//
//   updater_display_changes_smoke destroyed-window <program> <offer.png> <updating.png> <state folder> [rows]
//     (under xvfb-run) another client destroys the display window; it must come back at its
//     size and place, and a second start must end with it on the display; without and with a
//     window manager, and there minimised first (it must come back minimised and, restored by
//     the window manager, at its size and place; at 96 and 144 DPI), moved first (back where it
//     was moved to), and minimised and destroyed while the wizard's thread waits after UPDATE
//     (back minimised, never shown before the window manager restores it). `rows`: only those
//     whose pictures' names begin so.
//   updater_display_changes_smoke server-ends <program> <offer.png> <updating.png> <state folder>
//     on an X server of its own, ended a few seconds into the download: the program must end
//     with status 2 and one line naming the display, and the device must hold the new firmware.
//   updater_display_changes_smoke compositor-ends <program> <offer.png> <updating.png> <state folder>
//     the same inside a Wayland compositor (InCompositor.sh) whose output the X server shows,
//     the program seeing WAYLAND_DISPLAY alone; the compositor is ended instead.
//   updater_display_changes_smoke scaled <program> <offer.png> <updating.png> <state folder>
//     on an X server of its own for each row, its desktop at a scale (Xft.dpi 192 without a
//     window manager; 120, 144, 192 and 288 under one): the window must be of the enlarged size,
//     hold that size in its size hints, show the offer enlarged (each pixel repeated at a whole
//     number, else by the resampler's bilinear filter), and a click on UPDATE at its enlarged
//     place must start the update.
//
// Exit status 0 when everything held, 1 when not (with lines saying what), 2 when it could not
// run; the window's pixels are written to *-FAILED.png on a mismatch.

// Before Xlib, whose macro Status would rewrite the resampler's type of that name.
#include "resample/Resample.h"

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

#include "os/display/tests/smoke/DesktopScale.h"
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
using SMOKE::kStandByHeight;
using SMOKE::kStandByLeft;
using SMOKE::kStandByTop;
using SMOKE::kStandByWidth;
// How long the download screen shows before the X server is ended (it shows once the device
// had its time to settle, a few seconds after the click).
constexpr int kDownloadMs = 3000;
// How long the wizard's thread waits after the click on UPDATE for the device to come back in
// its update mode, before the download screen shows; the display thread alone serves the
// display meanwhile.
constexpr int kSwitchWaitMs = 5000;
// How far into that wait the busy row minimises the window.
constexpr int kIntoTheWaitMs = 1000;
// How often the busy row tries to make its change inside the wait.
constexpr int kBusyTries = 3;
struct Pictures {
    Picture offer;
    Picture updating;  // the download screen
    Picture standBy;   // its stand-by text
};

using Run = SMOKE::ProgramRun;
using SMOKE::describe;
using SMOKE::kUpdatedState;
using SMOKE::quietLeakReport;
using SMOKE::parkPointerAway;
using SMOKE::showsAt;
using SMOKE::updateDidNotStart;
using SMOKE::waitForPicture;
using SMOKE::waitForWindow;
using SMOKE::writePictures;
using SMOKE::writeShown;

struct DestroyedWindowRow {
    const char* name;
    const char* files;  // how the pictures of a mismatch begin
    bool windowManager;
    // Minimised by the window manager first: each window that comes back must still be, and
    // restored so by the window manager at the end it must show at its size, where it stood.
    bool minimised;
    // Starts before the row's own whose first display window is destroyed once: whether the
    // display library waits for the gone window's unmap depends on what it reads for a
    // question the server cannot answer, and only a start's first window reads as mapped, in
    // some starts only.
    int firstWindows;
    // The desktop's Xft.dpi (0: none) while the row runs.
    int dpi = 0;
    // How the window manager restores a minimised window.
    SMOKE::eRestore restore = SMOKE::eRestore::Activate;
    // Moved by the window manager first: each window that comes back must stand there.
    bool moved = false;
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

// Where a moved row moves the window's top-left corner to.
constexpr int kMovedX = 101;
constexpr int kMovedY = 126;

Picture shownAt(const Picture& picture, int dpi);
std::string sizeHintsOf(Display* display, Window window, int& minWidth, int& minHeight, int& maxWidth, int& maxHeight);

// The window's place in words.
std::string placeInWords(Display* display, Window window)
{
    int x = 0, y = 0;
    return SMOKE::placeOf(display, window, x, y) ? std::to_string(x) + "," + std::to_string(y) : "gone";
}

// What is wrong with the size of a window that must be of the offer's size (the offer at the
// desktop's scale), shown or not, and hold it in its size hints; empty when nothing is.
std::string notSizedAsItWas(Display* display, Window window, const Picture& offer)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    const std::string size = std::to_string(offer.width) + " x " + std::to_string(offer.height);
    if (attributes.width != offer.width || attributes.height != offer.height)
        return "it is " + std::to_string(attributes.width) + " x " + std::to_string(attributes.height) + ", not " +
               size;
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    const std::string hints = sizeHintsOf(display, window, minWidth, minHeight, maxWidth, maxHeight);
    if (minWidth != offer.width || maxWidth != offer.width || minHeight != offer.height || maxHeight != offer.height)
        return "its size hints say " + (hints.empty() ? std::string("nothing") : hints) + ", not its size " + size;
    return std::string();
}

// What is wrong with a window that must show `offer` (the offer at the desktop's scale) at
// (x, y) and hold its size in its size hints; empty when nothing is. It is waited for at most
// `ms` to be of that size, stand there and show it.
std::string notShownAsItWas(Display* display, Window window, const Picture& offer, int x, int y, int ms,
                            Picture& last)
{
    const auto as = [&] {
        int nowX = 0, nowY = 0;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
            attributes.width != offer.width || attributes.height != offer.height ||
            !SMOKE::placeOf(display, window, nowX, nowY) || nowX != x || nowY != y)
            return false;
        last = SMOKE::readBack(display, window, offer.width, offer.height);
        return last.pixels == offer.pixels;
    };
    if (!SMOKE::within(ms, as)) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        return "it is " + stateOf(display, window) + ", " + std::to_string(attributes.width) + " x " +
               std::to_string(attributes.height) + " at " + placeInWords(display, window) + ", not " +
               std::to_string(offer.width) + " x " + std::to_string(offer.height) + " at " + std::to_string(x) + "," +
               std::to_string(y) + " with the update offer";
    }
    return notSizedAsItWas(display, window, offer);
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
    const SMOKE::DesktopScale scale(display, row.dpi);
    const Picture offer = shownAt(pictures.offer, row.dpi);
    for (int start = 1; start <= row.firstWindows && passed; ++start) {
        Run run(program, folder);
        Picture last;
        Window window = run.started() ? waitForPicture(display, offer, kShowMs, last) : 0;
        if (!window) {
            fail("start " + std::to_string(start) + " showed no window with the update offer; the program " +
                 run.whatItDoes());
            writeShown(display, std::string(row.files) + "-start", last, offer);
            break;
        }
        XDestroyWindow(display, window);
        XSync(display, False);
        last = Picture{};
        if (!waitForPicture(display, offer, kShowMs, last)) {
            fail("the first display window of start " + std::to_string(start) +
                 ", destroyed by another client, did not come back with the update offer within " +
                 std::to_string(kShowMs / 1000) + " s; the program " + run.whatItDoes());
            writeShown(display, std::string(row.files) + "-start-again", last, offer);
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
        if (passed && !(window = waitForPicture(display, offer, kShowMs, last))) {
            fail("the first start showed no window with the update offer");
            writeShown(display, std::string(row.files) + "-first", last, offer);
            const std::string state = first.ended() ? "ended with " + describe(first.status()) : "still runs";
            std::fprintf(stderr, "  the program %s; its standard error:\n%s", state.c_str(), first.errors().c_str());
        }
        // Where it stands, moved there by the window manager in a moved row: where each
        // window that comes back must stand.
        int x = 0, y = 0;
        if (passed && row.moved && !SMOKE::moveByWindowManager(display, window, kMovedX, kMovedY, kShowMs))
            fail("the window manager did not move the window: it stands at " + placeInWords(display, window));
        if (passed && !SMOKE::placeOf(display, window, x, y))
            fail("the window is gone");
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
                    else if (const std::string wrong = notSizedAsItWas(display, window, offer); !wrong.empty())
                        fail("the minimised display window destroyed by another client (time " + std::to_string(time) +
                             ") came back minimised, but " + wrong);
                } else if (!(window = waitForPicture(display, offer, kShowMs, last))) {
                    fail("the display window destroyed by another client (time " + std::to_string(time) +
                         ") did not come back with the update offer within " + std::to_string(kShowMs / 1000) +
                         " s");
                    writeShown(display, std::string(row.files) + "-again", last, offer);
                } else if (const std::string wrong = notShownAsItWas(display, window, offer, x, y, kShowMs, last);
                           !wrong.empty()) {
                    fail("the display window destroyed by another client (time " + std::to_string(time) +
                         ") came back, but " + wrong);
                    writeShown(display, std::string(row.files) + "-again", last, offer);
                }
            }
            // Restored by the window manager, it is as it was before its minimise.
            if (passed && row.minimised) {
                if (!SMOKE::restoreByWindowManager(display, window, row.restore, kShowMs))
                    fail("the window manager did not restore the minimised window that came back: it is " +
                         stateOf(display, window));
                else if (const std::string wrong = notShownAsItWas(display, window, offer, x, y, kShowMs, last);
                         !wrong.empty()) {
                    fail("the minimised window that came back, restored by the window manager: " + wrong);
                    writeShown(display, std::string(row.files) + "-restored", last, offer);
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
            if (!(window = waitForPicture(display, offer, kShowMs, last))) {
                fail("after the second start no window shows the update offer");
                writeShown(display, std::string(row.files) + "-second-start", last, offer);
            } else if (const std::string wrong = notShownAsItWas(display, window, offer, x, y, kShowMs, last);
                       !wrong.empty()) {
                fail("after the second start the window shows, but " + wrong);
                writeShown(display, std::string(row.files) + "-second-start", last, offer);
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

enum class eTry { Passed, Failed, Missed };

int msSince(std::chrono::steady_clock::time_point start)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// One try of the busy row: UPDATE clicked, the window minimised by the window manager and
// destroyed by another client while the wizard's thread waits; it must come back minimised,
// never viewable, and restored by the window manager show the download screen at its size
// where it stood, the download screen coming less than the wait after the change began (so
// that the change came inside the wait).
eTry destroyedWhileBusyTry(Display* display, const char* program, const Pictures& pictures, const std::string& folder,
                           int attempt)
{
    const char* files = "destroyed-window-busy";
    const auto failed = [](const std::string& what) {
        std::fprintf(stderr, "FAILED (minimised and destroyed while busy): %s\n", what.c_str());
        return eTry::Failed;
    };
    parkPointerAway(display);
    Run run(program, folder);
    Picture last;
    Window window = run.started() ? waitForPicture(display, pictures.offer, kShowMs, last) : 0;
    if (!window) {
        writeShown(display, std::string(files) + "-offer", last, pictures.offer);
        return failed("no window showed the update offer; the program " + run.whatItDoes());
    }
    int x = 0, y = 0;
    SMOKE::placeOf(display, window, x, y);
    SMOKE::click(display, window, kUpdateX, kUpdateY);
    // Well inside the wait, so that the click was taken (checked below): the scenario's
    // timing, not a wait for a fact.
    std::this_thread::sleep_for(std::chrono::milliseconds(kIntoTheWaitMs));
    const auto before = std::chrono::steady_clock::now();
    if (!(SMOKE::minimizeByWindowManager(display, window, kShowMs) &&
          SMOKE::within(kShowMs, [&] { return SMOKE::wmState(display, window) == IconicState; })))
        return failed("the window manager did not minimise the window: it is " + stateOf(display, window));
    XDestroyWindow(display, window);
    XSync(display, False);
    const Window gone = window;
    if (!(window = managedAgain(display, gone, kShowMs)))
        return failed("the minimised display window destroyed by another client did not come back within " +
                      std::to_string(kShowMs / 1000) + " s");
    if (SMOKE::wmState(display, window) != IconicState || SMOKE::viewable(display, window))
        return failed("the minimised display window destroyed by another client while the wizard's thread waited "
                      "came back " +
                      stateOf(display, window) + ", not minimised");
    if (!SMOKE::restoreByWindowManager(display, window, SMOKE::eRestore::Activate, kShowMs))
        return failed("the window manager did not restore the window that came back: it is " +
                      stateOf(display, window));
    // Restored, it shows the download screen once the wait is over, at its size where it stood.
    const Picture& offer = pictures.offer;
    const bool downloading = SMOKE::within(kShowMs, [&] {
        int nowX = 0, nowY = 0;
        if (!SMOKE::placeOf(display, window, nowX, nowY) || nowX != x || nowY != y)
            return false;
        const Picture now = SMOKE::readBack(display, window, offer.width, offer.height);
        if (now.pixels.empty())
            return false;
        last = now;
        return showsAt(now, pictures.standBy, kStandByLeft, kStandByTop);
    });
    const int downloadMs = msSince(before);
    if (!downloading) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, window, &attributes);
        writeShown(display, std::string(files) + "-download", last, pictures.standBy);
        return failed("restored by the window manager, the window did not show the download screen at " +
                      std::to_string(x) + "," + std::to_string(y) + ": it is " + stateOf(display, window) + ", " +
                      std::to_string(attributes.width) + " x " + std::to_string(attributes.height) + " at " +
                      placeInWords(display, window) + "; the program " + run.whatItDoes());
    }
    // The change counts only when it came while the thread waited: the download screen shows
    // the wait after the thread began to wait, or later.
    if (downloadMs > kSwitchWaitMs) {
        std::printf("  try %d: the download screen showed %d ms after the minimise began, more than the wait: the "
                    "click may not have been taken by then; again\n",
                    attempt, downloadMs);
        return eTry::Missed;
    }
    return eTry::Passed;
}

bool destroyedWhileBusyRow(Display* display, const char* program, const Pictures& pictures, const std::string& base)
{
    std::printf("row: under a window manager, minimised and destroyed while the wizard's thread waits\n");
    const std::string path = SMOKE::onPath("openbox");
    if (path.empty()) {
        std::printf("  skipped: the window manager openbox is not installed (scripts/setup.sh installs it)\n");
        return true;
    }
    const pid_t manager = SMOKE::spawn({path, "--sm-disable"});
    eTry result = eTry::Failed;
    if (manager <= 0 || !SMOKE::waitForWindowManager(display, kShowMs)) {
        std::fprintf(stderr, "FAILED (minimised and destroyed while busy): the window manager did not start managing "
                             "windows\n");
    } else {
        result = eTry::Missed;
        for (int attempt = 1; attempt <= kBusyTries && result == eTry::Missed; ++attempt) {
            const std::string folder = SMOKE::makeRunFolder(base);
            if (folder.empty()) {
                result = eTry::Failed;
                break;
            }
            result = destroyedWhileBusyTry(display, program, pictures, folder, attempt);
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        if (result == eTry::Missed)
            std::fprintf(stderr, "FAILED (minimised and destroyed while busy): in %d tries the change never came "
                                 "while the thread waited\n",
                         kBusyTries);
    }
    if (manager > 0)
        SMOKE::stop(manager);
    if (result == eTry::Passed)
        std::printf("  the window came back minimised, and restored it showed the download screen where it stood\n");
    return result == eTry::Passed;
}

// The rows whose pictures begin with `only` (all when it is empty).
int destroyedWindow(const char* program, const Pictures& pictures, const std::string& base, const std::string& only)
{
    Display* display = SMOKE::openDisplay();
    if (!display)
        return 2;
    const DestroyedWindowRow rows[] = {
        {"without a window manager", "destroyed-window-alone", false, false, 0},
        {"under a window manager", "destroyed-window-managed", true, false, kFirstWindows},
        {"under a window manager, minimised first", "destroyed-window-minimised", true, true, 0},
        {"under a window manager, minimised first, 144 DPI", "destroyed-window-minimised-144", true, true, 0, 144,
         SMOKE::eRestore::Map},
        {"under a window manager, moved first", "destroyed-window-moved", true, false, 0, 0,
         SMOKE::eRestore::Activate, true},
        {"under a window manager, moved first, 144 DPI", "destroyed-window-moved-144", true, false, 0, 144,
         SMOKE::eRestore::Activate, true},
    };
    int failures = 0;
    for (const DestroyedWindowRow& row : rows)
        if (std::string(row.files).rfind(only, 0) == 0)
            failures += !destroyedWindowRow(display, row, program, pictures, base);
    if (std::string("destroyed-window-busy").rfind(only, 0) == 0)
        failures += !destroyedWhileBusyRow(display, program, pictures, base);
    XCloseDisplay(display);
    return failures == 0 ? 0 : 1;
}

// How the desktop shows the program: its Xft.dpi (0: none, scale 1) and whether a window
// manager runs; the pictures of a mismatch begin with `files`.
struct Desktop {
    const char* name;
    const char* files;
    int dpi;
    bool windowManager;
};

// The display length of a window length at the desktop's scale, rounded half up.
int displayLength(int length, int dpi)
{
    return dpi == 0 ? length : (length * dpi + 48) / 96;
}

// The picture as the desktop shows the window: each pixel repeated at a whole-number scale,
// else enlarged to its display size by the resampler's bilinear filter.
Picture shownAt(const Picture& picture, int dpi)
{
    if (dpi == 0 || dpi % 96 == 0)
        return SMOKE::enlarged(picture, dpi == 0 ? 1 : dpi / 96);
    Picture out;
    out.width = displayLength(picture.width, dpi);
    out.height = displayLength(picture.height, dpi);
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    std::int32_t specSize = 0, initSize = 0, workSize = 0;
    if (Resample::getSize(picture.width, picture.height, out.width, out.height, Resample::kLinear, 0, &specSize,
                          &initSize) != Resample::kOk)
        return out;
    std::vector<std::uint8_t> spec(static_cast<size_t>(specSize));
    if (Resample::initLinear(picture.width, picture.height, out.width, out.height, spec.data()) != Resample::kOk ||
        Resample::getBufferSize(spec.data(), out.width, out.height, 4, &workSize) != Resample::kOk)
        return out;
    std::vector<std::uint8_t> work(static_cast<size_t>(workSize));
    Resample::resizeLinear4x8(picture.pixels.data(), picture.width * 4, out.pixels.data(), out.width * 4, 0, 0,
                              out.width, out.height, Resample::kBorderReplicate, nullptr, spec.data(), work.data());
    return out;
}

// What the window shows of the download screen's stand-by text, and where: at a whole-number
// scale all of it; at any other the display pixels that blend only pixels of the text, one
// window pixel in from its sides (the turning wheel beside it moves).
struct StandBy {
    Picture picture;
    int left = 0;
    int top = 0;
};

StandBy standByAt(const Pictures& pictures, int dpi)
{
    if (dpi == 0 || dpi % 96 == 0) {
        const int scale = dpi == 0 ? 1 : dpi / 96;
        return StandBy{SMOKE::enlarged(pictures.standBy, scale), kStandByLeft * scale, kStandByTop * scale};
    }
    const Picture shown = shownAt(pictures.updating, dpi);
    const auto from = [](int at, int length, int shownLength) {
        return int((std::int64_t(at + 1) * shownLength + length - 1) / length);
    };
    const auto to = [](int at, int length, int shownLength) { return int(std::int64_t(at - 1) * shownLength / length); };
    const int w = pictures.updating.width, h = pictures.updating.height;
    const int left = from(kStandByLeft, w, shown.width), top = from(kStandByTop, h, shown.height);
    const int right = to(kStandByLeft + kStandByWidth, w, shown.width);
    const int bottom = to(kStandByTop + kStandByHeight, h, shown.height);
    return StandBy{SMOKE::crop(shown, left, top, right - left, bottom - top), left, top};
}

// The display pixel whose centre lies in a window pixel's middle.
int displayPoint(int at, int length, int dpi)
{
    return int((2 * std::int64_t(at) + 1) * displayLength(length, dpi) / (2 * std::int64_t(length)));
}

// The window's size hints; empty when it has none.
std::string sizeHintsOf(Display* display, Window window, int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)
{
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    std::string said;
    if (hints && XGetWMNormalHints(display, window, hints, &supplied)) {
        minWidth = (hints->flags & PMinSize) ? hints->min_width : -1;
        minHeight = (hints->flags & PMinSize) ? hints->min_height : -1;
        maxWidth = (hints->flags & PMaxSize) ? hints->max_width : -1;
        maxHeight = (hints->flags & PMaxSize) ? hints->max_height : -1;
        said = "smallest " + std::to_string(minWidth) + " x " + std::to_string(minHeight) + ", largest " +
               std::to_string(maxWidth) + " x " + std::to_string(maxHeight);
    }
    if (hints)
        XFree(hints);
    return said;
}

// A window manager for the life of the object (none when `path` is empty).
class WindowManager {
public:
    explicit WindowManager(const std::string& path)
    {
        if (!path.empty())
            mPid = SMOKE::spawn({path, "--sm-disable"});
    }
    ~WindowManager()
    {
        if (mPid > 0)
            SMOKE::stop(mPid);
    }
    bool started() const { return mPid > 0; }

private:
    pid_t mPid = -1;
};

// Starts the program on an X server of its own, as the desktop shows it, waits for the offer
// (enlarged at the desktop's scale, in a window of that size whose size hints hold it), clicks
// UPDATE at its place and waits for the download screen; then `during` checks what it checks
// with the display (which it may close, leaving null), the run, the server and the run's state
// folder, and its result is the result. Without the window manager it asks for: 0 with a line.
int throughUpdate(const char* program, const Pictures& pictures, const std::string& base, const Desktop& desktop,
                  const std::vector<std::string>& serverArguments,
                  const std::function<int(Display*&, Run&, SMOKE::XServer&, const std::string&)>& during)
{
    std::string managerPath;
    if (desktop.windowManager && (managerPath = SMOKE::onPath("openbox")).empty()) {
        std::printf("  skipped: the window manager openbox is not installed (scripts/setup.sh installs it)\n");
        return 0;
    }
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
    const int dpi = desktop.dpi;
    if (dpi > 0) {
        // What a desktop sets for its scale: the resource in the root window's resources.
        const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
        XSync(display, False);
    }
    WindowManager manager(managerPath);
    if (desktop.windowManager && (!manager.started() || !SMOKE::waitForWindowManager(display, kShowMs))) {
        std::fprintf(stderr, "FAILED: the window manager did not start managing windows\n");
        XCloseDisplay(display);
        return 1;
    }
    const std::string folder = SMOKE::makeRunFolder(base);
    if (folder.empty())
        return 2;
    quietLeakReport();
    parkPointerAway(display);
    const std::string files = desktop.files;
    int result = 1;
    {
        Run run(program, folder);
        if (!run.started()) {
            std::fprintf(stderr, "cannot start %s\n", program);
            return 2;
        }
        const Picture offer = shownAt(pictures.offer, dpi);
        const StandBy standBy = standByAt(pictures, dpi);
        Picture last;
        const Window window = waitForPicture(display, offer, kShowMs, last);
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
        if (window)
            sizeHintsOf(display, window, minWidth, minHeight, maxWidth, maxHeight);
        if (!window) {
            std::fprintf(stderr, "FAILED: no window of %d x %d showed the update offer%s within %d s\n", offer.width,
                         offer.height, dpi > 0 ? " enlarged" : "", kShowMs / 1000);
            const Window any = SMOKE::findWindow(display, DefaultRootWindow(display), SMOKE::kTitle, true);
            XWindowAttributes attributes;
            if (any && XGetWindowAttributes(display, any, &attributes)) {
                const std::string hints = sizeHintsOf(display, any, minWidth, minHeight, maxWidth, maxHeight);
                std::fprintf(stderr, "  it is %d x %d; its size hints: %s\n", attributes.width, attributes.height,
                             hints.empty() ? "none" : hints.c_str());
                if (last.pixels.empty())
                    last = SMOKE::readBack(display, any, attributes.width, attributes.height);
            }
            writeShown(display, files + "-offer", last, offer);
        } else if (minWidth != offer.width || maxWidth != offer.width || minHeight != offer.height ||
                   maxHeight != offer.height) {
            std::fprintf(stderr,
                         "FAILED: the window's size hints say smallest %d x %d, largest %d x %d, not its size %d x "
                         "%d\n",
                         minWidth, minHeight, maxWidth, maxHeight, offer.width, offer.height);
        } else {
            const int w = pictures.offer.width, h = pictures.offer.height;
            SMOKE::click(display, window, displayPoint(kUpdateX, w, dpi), displayPoint(kUpdateY, h, dpi));
            parkPointerAway(display);
            const auto updating = [&](const Picture& now) {
                return showsAt(now, standBy.picture, standBy.left, standBy.top);
            };
            if (!waitForWindow(display, offer.width, offer.height, kShowMs, updating, last)) {
                const std::string wrong =
                    updateDidNotStart(display, offer.width, offer.height, files + "-after-click", standBy.picture);
                std::fprintf(stderr, "FAILED: %s\n", wrong.c_str());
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
    return throughUpdate(program, pictures, base, Desktop{"no scale", "server-ends", 0, false},
                         {"-screen", "0", "1280x1024x24"}, check);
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
                const std::string wrong = updateDidNotStart(display, pictures.offer.width, pictures.offer.height,
                                                            "compositor-ends-after-click", pictures.standBy);
                std::fprintf(stderr, "FAILED: %s\n", wrong.c_str());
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

// At each desktop's scale the window is of the enlarged size, holds it in its size hints,
// shows the offer enlarged and takes the click at its enlarged place (checked on the way by
// throughUpdate). The largest window (288 DPI: 1881 x 1005) needs a larger screen.
int scaled(const char* program, const Pictures& pictures, const std::string& base)
{
    const Desktop rows[] = {
        {"192 DPI (200 %) without a window manager", "scaled-192-alone", 192, false},
        {"120 DPI (125 %) under a window manager", "scaled-120", 120, true},
        {"144 DPI (150 %) under a window manager", "scaled-144", 144, true},
        {"192 DPI (200 %) under a window manager", "scaled-192", 192, true},
        {"288 DPI (300 %) under a window manager", "scaled-288", 288, true},
    };
    int failures = 0;
    for (const Desktop& row : rows) {
        std::printf("row: %s\n", row.name);
        std::fflush(stdout);
        const auto check = [](Display*&, Run&, SMOKE::XServer&, const std::string&) {
            std::printf("  the window showed the offer enlarged at its size and size hints, and the click on UPDATE "
                        "at its enlarged place started the update\n");
            return 0;
        };
        const int result = throughUpdate(program, pictures, base, row,
                                         {"-screen", "0", "2048x1536x24", "-dpi", std::to_string(row.dpi)}, check);
        if (result == 2)
            return 2;
        failures += result != 0;
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6 && !(argc == 7 && std::string(argv[1]) == "destroyed-window")) {
        std::fprintf(stderr,
                     "usage: %s destroyed-window|server-ends|compositor-ends|scaled <program> <offer.png> <updating.png> "
                     "<state folder> [the destroyed-window rows whose pictures' names begin so]\n",
                     argv[0]);
        return 2;
    }
    Pictures pictures;
    if (!SMOKE::readPng(argv[3], pictures.offer) || !SMOKE::readPng(argv[4], pictures.updating)) {
        std::fprintf(stderr, "cannot read the pictures\n");
        return 2;
    }
    pictures.standBy = SMOKE::crop(pictures.updating, kStandByLeft, kStandByTop, kStandByWidth, kStandByHeight);
    const std::string mode = argv[1];
    if (mode == "destroyed-window")
        return destroyedWindow(argv[2], pictures, argv[5], argc == 7 ? argv[6] : "");
    if (mode == "server-ends")
        return serverEnds(argv[2], pictures, argv[5]);
    if (mode == "compositor-ends")
        return compositorEnds(argv[2], pictures, argv[5]);
    if (mode == "scaled")
        return scaled(argv[2], pictures, argv[5]);
    std::fprintf(stderr, "unknown check %s\n", argv[1]);
    return 2;
}
