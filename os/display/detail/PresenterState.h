#pragma once
// Private to os/display: the presenter's state, one for the process, and what each of the
// presenter's files offers the others. Which thread may touch a field is said once, at its
// group. Presenter.cpp holds the loop, the notes and the public calls; DisplayWindows.cpp the
// display windows; DisplayPixels.cpp their pixels; EventIntake.cpp the display's events;
// DisplayWait.cpp the display thread's wait and X's errors; DisplayChoice.cpp the choice of
// the display.

#include <SDL_events.h>
#include <SDL_video.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/display/DisplayScale.h"
#include "os/display/InputTranslation.h"
#include "os/windows/Window.h"

// Xlib's connection, declared as Xlib declares it: only the files that speak X include Xlib.
typedef struct _XDisplay Display;
struct wl_display;

namespace HA::OS::DETAIL {

// A top-level window on the display. The presenter's thread only.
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
    bool minimizedByDisplay = false;  // the last minimise came from the display (its unmap)
    std::string title;
    HICON icon = nullptr;
    InputState input;
};

struct Presenter {
    // Any thread.
    std::atomic<bool> running{false};
    std::atomic<bool> wakePending{false};  // a wake-up event waits in the display's queue
    std::atomic<std::uint64_t> presents{0};
    // The display went away (its connection broke); from then on nothing touches the display
    // library. Set on the presenter's thread, read by the process entry after the run.
    std::atomic<bool> lost{false};

    // Set by startPresenter before the hooks go in, reset by stopPresenter after they are out;
    // read by any thread in between.
    DWORD thread = 0;
    Uint32 wakeEvent = 0;
    // Readable after a wake-up: the display thread's wait on X watches it beside the X
    // connection.
    int wakeFd = -1;

    // Notes from any thread, under notesMutex. The stand-in's lock comes before notesMutex,
    // never inside it.
    std::mutex notesMutex;
    std::set<HWND> changed;
    std::map<HWND, RECT> dirty;
    std::set<HWND> raise;

    // Presenter's thread only.
    std::map<HWND, Shown> shown;
    // The display library runs its Wayland driver (else its X11 one).
    bool wayland = false;
    // On Wayland: display windows of gone windows, hidden, destroyed with the display.
    std::vector<SDL_Window*> retired;
    // Display pixels per window pixel: on X the desktop's scale, as the platform enlarges a
    // program that is not aware of the display's scale; on Wayland 1 (the compositor enlarges a
    // window that asks for no scale itself).
    DisplayScale scale;
    // The connection of the display library's X windows, once there is one; Xlib's IO error
    // handler reads it too, on the thread of any connection that broke.
    Display* xConnection = nullptr;

    // Written on the presenter's thread; read by the process entry once `lost` is set.
    // The display as the environment names it (DISPLAY=":1"), for the line when it goes away.
    std::string displayName;
    std::string lostReason;
};

// The one presenter, never destroyed: hooks may run during exit.
Presenter& presenter();

// A dirty rectangle that holds all of any window's pixels.
constexpr RECT kEverything{0, 0, INT_MAX / 2, INT_MAX / 2};

// Presenter.cpp: whose thread it is, and the notes; any thread.
// True on the thread that started the presenter, until it stops it.
bool onPresenterThread();
// Adds a rectangle of the window's pixels to put on the display again (notesMutex held).
void noteDirty(Presenter& p, HWND hwnd, const RECT& rect);
// The same for all of the window's pixels; takes notesMutex.
void markAllDirty(Presenter& p, HWND hwnd);
// The window's display window is brought in line with it and shows all its pixels again on
// the next turn; takes notesMutex.
void markChanged(Presenter& p, HWND hwnd);

// DisplayWindows.cpp: the display windows, presenter's thread.
// Brings the window's display window in line with the window: makes it, sizes, titles,
// minimises, restores or hides it, or takes it off the display when the window is gone.
void syncWindow(Presenter& p, HWND hwnd);
// Takes a display window off the display (on Wayland it is hidden and destroyed with the
// display).
void destroyShown(Presenter& p, Shown& s);
// Shows a display window restored, in the display library's record too.
void bringUp(SDL_Window* window);
// Another X client destroyed a display window: it is shown again (X only; anything else is
// left alone).
void showAgainIfGone(Presenter& p, const SDL_SysWMmsg& message);
// The display windows' connections: X's (null when there is no display window on X) and
// Wayland's (null when there is none on Wayland).
Display* xDisplayOf(Presenter& p);
wl_display* waylandConnectionOf(Presenter& p);

// EventIntake.cpp: the display's events, presenter's thread.
// Takes one display event into the thread's queue; true when it queued, posted or sent a
// message.
bool takeEvent(Presenter& p, const SDL_Event& e);
// True on this thread while it takes a display event: what that changes in the stand-in the
// display did itself.
bool takingEvent();

// DisplayPixels.cpp: the pixels, presenter's thread.
// Puts a rectangle of the window's pixels on its display window, each enlarged to the
// display's scale; all of them when the display library replaced the window's surface.
void presentWindow(Presenter& p, HWND hwnd, Shown& s, RECT rect);

// DisplayWait.cpp: the display thread's wait and X's errors, presenter's thread.
// Puts Xlib's error handlers in, once for the process, before the display library opens its
// connections, so that it keeps them beneath its own and puts them back when it closes them.
void handleXErrors();
// Takes the end of the display windows' X connection as the display going away (`lost`)
// instead of Xlib's end of the process. Called for each new display window on X.
void watchXConnection(Presenter& p, Display* display);
// Sleeps until the display has something, a wake-up comes or `timeout` ms pass (-1: no
// limit); what comes on the X connection is taken on the next turn. True with `e` when the
// display library's own wait took an event, for the caller to take.
bool waitOnDisplay(Presenter& p, int timeout, SDL_Event& e);
// The compositor went away: sets `lost` with the connection's reason.
void noteWaylandEnd(Presenter& p);

// DisplayChoice.cpp: the choice of the display, on the thread that starts the presenter.
// Why the run stays headless without trying a display; null when it asks for one.
const char* headlessReason();
// Says why in one line on standard error.
void headless(const char* why);
// Opens the display the environment names, in the order tried (X first unless the display
// library's own setting names Wayland) and sets the presenter's facts about it. False with one
// text naming the display and every reason.
bool openDisplay(std::string& failure);

}  // namespace HA::OS::DETAIL
