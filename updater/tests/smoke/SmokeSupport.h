#pragma once
// What the smoke programs share: they start the real updater on a virtual X server and read
// its window back from the server.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "os/display/tests/smoke/ScreenPicture.h"

namespace HA::SMOKE {

// The main window's title on the display.
constexpr const char* kTitle = "Vireo Updater";
// The middle of the wizard's action button in its window (UPDATE on the offer, RESCAN on the
// connect screen).
constexpr int kActionX = 545;
constexpr int kActionY = 297;

// A window's UTF-8 title (_NET_WM_NAME); empty when it has none.
std::string titleOf(Display* display, Window window);
bool viewable(Display* display, Window window);
// A window's children, bottom to top of the stacking order.
std::vector<Window> childrenOf(Display* display, Window window);
// A window's parent; 0 for the root or when it is gone.
Window parentOf(Display* display, Window window);
// The first window with the title below `under`, searched from it down; with `viewableOnly`
// only a viewable one counts.
Window findWindow(Display* display, Window under, const std::string& title, bool viewableOnly);

// Sends a 32-bit client message about `window` (type and its first two items) to `to` with
// the event mask given, and flushes.
void sendClientMessage(Display* display, Window to, long mask, Window window, const char* type, long first,
                       long second);

// The window's pixels, or an empty picture while it is not there at that size.
Picture readBack(Display* display, Window window, int width, int height);
// A left click at a point of the window: the pointer moved there (the server sends the
// motion), then the press and the release sent to it; the pointer then goes off the window
// (to 1200, 1000 of the screen), so that nothing stays drawn hovered.
void click(Display* display, Window window, int x, int y);

// A left click at a point of the screen as the X server's own input (a compositor takes no
// sent events), then the pointer parked off the compositor's windows (parkPointer).
void clickOnScreen(Display* display, int x, int y);

// Asks for the window to be closed as a window manager's close button does.
void closeWindow(Display* display, Window window);

// The part of a picture inside a rectangle.
Picture crop(const Picture& picture, int left, int top, int width, int height);
// The picture enlarged `scale` times, each pixel a square of scale x scale.
Picture enlarged(const Picture& picture, int scale);
// A PNG file as 0x00RRGGBB pixels; false when it cannot be read.
bool readPng(const char* file, Picture& out);
void writePng(const std::string& file, const Picture& picture);

// A file's content; empty when it cannot be read.
std::string readFile(const std::string& file);

// Polls `done` every 20 ms for at most `ms`.
bool within(int ms, const std::function<bool()>& done);
// The program's path in PATH; empty when it is not there.
std::string onPath(const char* program);
// Whether a window manager that says so on the root window (_NET_SUPPORTING_WM_CHECK) runs.
bool windowManagerRuns(Display* display);
// Waits at most `ms` for a window manager that runs and manages a window mapped now (a probe
// of its own, destroyed again): one that has just said so may still be starting, and a map
// request made then can be lost, leaving the window unmapped for good.
bool waitForWindowManager(Display* display, int ms);

// Opens the display that DISPLAY names and ignores the errors of windows that go while they
// are looked at; null (with a line) without one.
Display* openDisplay();

// A new folder of this run's own inside `base` (made when missing), holding the simulated
// device's state (a fresh device at 0.3.5) and, in its sub-folder "run", the single-instance
// key, so that an updater of the user's is never met; the environment the updaters started
// from here inherit names them. Empty (with a line) when it cannot be made.
std::string makeRunFolder(const std::string& base);

// Starts args[0] with the arguments after it and this process's environment, its standard
// error written to `errorFile` when one is named; -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& args, const std::string& errorFile = std::string());
// Asks the process to end, and kills it when it has not within 5 s.
void stop(pid_t pid);

}  // namespace HA::SMOKE
