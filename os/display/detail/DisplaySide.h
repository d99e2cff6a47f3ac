#pragma once
// Private to os/display: the display thread's side of the presenter, the only thread that calls
// the display library or Xlib on the display's connection: its display windows, its connection,
// and what each of the display thread's files offers the others. DisplayThread.cpp holds its
// loop; DisplayWindows.cpp the display windows; DisplayPixels.cpp their pixels; EventIntake.cpp
// the display's events; DisplayWait.cpp its wait and X's errors; LibraryWaits.cpp the display
// library's waits given an end; DisplayChoice.cpp the choice of the display. What it shares
// with the window thread is in Exchange.h, and nothing else.

#include <SDL_events.h>
#include <SDL_video.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os/display/detail/Exchange.h"
#include "os/windows/Window.h"

// Xlib's connection, declared as Xlib declares it: only the files that speak X include Xlib.
typedef struct _XDisplay Display;
struct wl_display;
struct SDL_SysWMmsg;

namespace HA::OS::DETAIL {

// A top-level window on the display. The display thread only.
struct Shown {
    SDL_Window* window = nullptr;
    Uint32 id = 0;
    unsigned long xwindow = 0;  // its X window (X only), to know when another client destroys it
    int width = 0;
    int height = 0;
    // The display library's surface the pixels last went to: a new one starts without them.
    SDL_Surface* surface = nullptr;
    bool hidden = true;
    bool minimized = false;
    // Shown, but the window manager has not mapped it yet: it is asked again until it does
    // (X only).
    bool awaitingMap = false;
    std::chrono::steady_clock::time_point mapAskedAt{};
    // Raised (or restored) before its map: raised once the display library learnt of the map.
    bool raiseWhenMapped = false;
    std::string title;
    HICON icon = nullptr;
    // Where the display window's client area stands on the display (X only), as the window
    // manager last placed it while it showed (where it or the person last put it); none before.
    // When another client destroyed the display window, `window` is null until the next turn
    // makes it again there; the record stays, with `minimized`, so that a minimise the window
    // has not taken yet is not forgotten.
    std::optional<SDL_Point> place;
    // Its X window is in a window manager's frame (X only): its own configure events are then
    // relative to the frame.
    bool framed = false;
    // A minimise of it came when its X window was gone already: a destruction's unmap, unless
    // the window manager set its state after an unmap (a minimise just before the destruction).
    bool unmapUnsure = false;
    // The last map or unmap of its X window that the server told of was an unmap (X only).
    bool unmapped = false;
};

// The display thread's own state; one for each display thread, on its stack.
struct DisplaySide {
    explicit DisplaySide(Exchange& shared) : shared(shared) {}
    DisplaySide(const DisplaySide&) = delete;
    DisplaySide& operator=(const DisplaySide&) = delete;

    // What it shares with the window thread.
    Exchange& shared;
    std::map<HWND, Shown> shown;
    // On Wayland: display windows of gone windows, hidden, destroyed with the display.
    std::vector<SDL_Window*> retired;
    // The display library's connection, learnt when the display opens: X's or Wayland's.
    Display* xConnection = nullptr;
    wl_display* waylandConnection = nullptr;
    // A window manager named itself on the X server when the display opened: without one,
    // nothing gives a mapped window the focus.
    bool xWindowManager = false;
};

// The calling thread's display side; null off a display thread (the display library's own
// callbacks and Xlib's handlers run on any thread that calls them).
DisplaySide* displaySide();
bool onDisplayThread();

// DisplayThread.cpp: the display thread's life.
// The display thread's body: opens the display, then brings the display windows in line with
// the notes and takes the display's events until the stop or the display's end.
void displayThreadMain(Exchange& shared);

// DisplayWindows.cpp: the display windows, display thread.
// Brings the window's display window in line with the window: makes it, sizes, titles,
// minimises, restores or hides it, or takes it off the display when the window is gone.
void syncWindow(DisplaySide& d, HWND hwnd);
// Takes a display window off the display (on Wayland it is hidden and destroyed with the
// display).
void destroyShown(DisplaySide& d, Shown& s);
// Shows a display window restored; on X one that the window manager has not mapped is asked
// again until it does (mapAgainIfUnanswered).
void bringUp(Shown& s);
// Brings a display window up, above the others and with the focus.
void bringToFront(Shown& s);
// Asks the window manager again to map each shown window it has not mapped since it was last
// asked a while ago (X only); the milliseconds until the next such window is due, -1 for none.
int mapAgainIfUnanswered(DisplaySide& d);
// Another X client destroyed a display window: it is shown again as it was (X only; anything
// else is left alone).
void showAgainIfGone(DisplaySide& d, const SDL_SysWMmsg& message);
// The window manager mapped a display window: it is no longer asked to (X only).
void noteMapped(DisplaySide& d, const SDL_SysWMmsg& message);
// Whether the display window still exists on its X server (true off X): a window that another
// client destroyed is unmapped first, which reads as a minimise.
bool stillOnTheXServer(const Shown& s);
// Whether the display window shows on its X server (false off X, or gone, or taken in
// minimised by the window manager, which may map it inside a frame that it keeps unmapped).
bool viewableOnTheXServer(const Shown& s);
// What an X event tells of a display window beyond the display library's own events, in the
// order the server sent it (its window may be gone by the time it is taken).
struct XWindowNews {
    HWND hwnd = nullptr;  // null: no display window's
    // The window manager set the state of a window after its unmap, which was unsure: it
    // minimised it.
    bool minimizedAfterAll = false;
    // The window manager placed the showing display window's client area there on the screen
    // (or another client, without a window manager).
    std::optional<SDL_Point> place;
};
XWindowNews readXEvent(DisplaySide& d, const SDL_SysWMmsg& message);
// The display library's X connection, learnt from a window it makes and destroys at once
// (X only; null elsewhere).
Display* learnXConnection();
// Whether a window manager names itself on the X server.
bool xWindowManagerNamesItself(Display* display);

// EventIntake.cpp: the display's events.
// Takes one display event; what the display thread does itself (a display window destroyed or
// mapped, the compositor's end, an expose) is done, input goes to the window thread's inbox.
void takeOnDisplay(DisplaySide& d, const SDL_Event& e);

// DisplayPixels.cpp: the pixels, display thread.
// Puts a rectangle of the window's pixels on its display window, each enlarged to the
// display's scale; all of them when the display library replaced the window's surface.
void presentWindow(DisplaySide& d, HWND hwnd, Shown& s, RECT rect);

// DisplayWait.cpp: the display thread's wait and X's errors, display thread.
// Puts Xlib's error handlers in, once for the process, before the display library opens its
// connections, so that it keeps them beneath its own and puts them back when it closes them.
void handleXErrors();
// Sleeps until the display has something, a wake-up comes or `timeoutMs` pass (-1: no
// timeout); on Wayland it reads what came, for the display library's next turn to take.
void waitOnDisplay(DisplaySide& d, int timeoutMs);
// The compositor went away: sets `lost` with the connection's reason.
void noteWaylandEnd(DisplaySide& d, wl_display* display);
// Whether the display's connection broke (Wayland: its error or its hang-up), with `lost` set
// then; false on X, whose broken connection never returns to the caller.
bool displayConnectionBroke(DisplaySide& d);

// LibraryWaits.cpp: the display library's waits on Wayland given an end, display thread.
// While it lives, the display library's connection to the compositor is learnt as it connects.
struct LibraryConnecting {
    LibraryConnecting();
    ~LibraryConnecting();
    LibraryConnecting(const LibraryConnecting&) = delete;
    LibraryConnecting& operator=(const LibraryConnecting&) = delete;
};
// The display library's connection to the compositor (null off Wayland).
wl_display* libraryConnection();

// DisplayChoice.cpp: the choice of the display, on the display thread at its start.
// Why the run stays headless without trying a display; null when it asks for one.
const char* headlessReason();
// Says why in one line on standard error.
void headless(const char* why);
// Gives standard error back when the display's start is keeping what others write there; any
// thread.
void endStandardErrorCapture();
// Opens the display the environment names, in the order tried (X first unless the display
// library's own setting names Wayland) and sets the display's facts in the exchange. False with one
// text naming the display and every reason.
bool openDisplay(std::string& failure);

}  // namespace HA::OS::DETAIL
