#pragma once
// Private to os/display: the presenter's state, one for the process, and what each of the
// presenter's files offers the others. Two threads share it: the window thread (the one that
// started the presenter, whose windows are shown) and the display thread, the only one that
// ever calls the display library or Xlib. Neither waits on the other: the window thread leaves
// notes (what changed) and the display thread leaves the display's input in an inbox. Which
// thread may touch a field is said once, at its group. Presenter.cpp holds the two threads'
// loops, the notes and the public calls; DisplayWindows.cpp the display windows;
// DisplayPixels.cpp their pixels; EventIntake.cpp the display's events; DisplayWait.cpp the
// display thread's wait and X's errors; DisplayChoice.cpp the choice of the display.

#include <SDL_events.h>
#include <SDL_video.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/display/DisplayScale.h"
#include "os/display/InputTranslation.h"
#include "os/windows/Window.h"

// Xlib's connection, declared as Xlib declares it: only the files that speak X include Xlib.
typedef struct _XDisplay Display;
struct wl_display;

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

// A display event for the window thread, with what only the display thread can read.
struct DisplayInput {
    enum class eKind {
        Event,      // input or a focus, crossing or close event, to translate
        Minimized,  // the window manager minimised the display window
        Restored,   // ... restored it
        Moved,      // ... moved it (X only): `event` is the display library's move
    };
    eKind kind = eKind::Event;
    HWND hwnd = nullptr;
    SDL_Event event{};
    std::uint16_t modifiers = 0;  // the display's modifier state (KMOD_ bits) when it was taken
};

struct Presenter {
    // Any thread.
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> presents{0};
    // The display went away (its connection broke); from then on nothing touches the display
    // library. Set on the display thread, acted on by the window thread.
    std::atomic<bool> lost{false};

    // Set by startPresenter before the display thread starts, reset by stopPresenter after it
    // ended or was left behind; read by any thread in between.
    DWORD thread = 0;  // the window thread
    Uint32 wakeEvent = 0;
    // Readable when the display thread has something to do (a note, the stop); its wait on X
    // watches it beside the X connection. On Wayland a wake-up event is pushed instead.
    int displayWakeFd = -1;
    std::atomic<bool> displayWakePending{false};
    // Readable when the window thread has something to take (display input, the loss, a
    // message or callback from another thread).
    int windowWakeFd = -1;
    std::atomic<bool> windowWakePending{false};

    // The display thread's life, under stateMutex: the window thread waits for its start and,
    // at the stop, for its end, unless the display went away (then it never ends).
    std::mutex stateMutex;
    std::condition_variable stateChanged;
    bool opened = false;   // the display opened
    bool started = false;  // the display thread is past its start, opened or not
    bool stop = false;     // asked to close the display windows and the display
    bool ended = false;    // the display thread is done
    // Whether the display library may be woken from another thread (it is up and not lost).
    bool wakeable = false;
    std::string failure;  // why the display did not open
    std::thread displayThread;

    // Notes from any thread to the display thread, under notesMutex. The stand-in's lock comes
    // before notesMutex, never inside it.
    std::mutex notesMutex;
    std::set<HWND> changed;
    std::map<HWND, RECT> dirty;
    std::set<HWND> raise;
    // Minimises and restores by the window manager handed to the window thread and not yet
    // taken there: until then the window's own state is older than its display window's.
    std::map<HWND, int> displayStateInFlight;
    // What is on the display, for tests: each window's display window.
    std::map<HWND, SDL_Window*> published;
    // Work of a test's for the display thread, run before its next turn.
    std::vector<std::function<void()>> tasks;

    // The display thread's input for the window thread, under inboxMutex.
    std::mutex inboxMutex;
    std::deque<DisplayInput> inbox;

    // Display thread only.
    std::map<HWND, Shown> shown;
    // On Wayland: display windows of gone windows, hidden, destroyed with the display.
    std::vector<SDL_Window*> retired;
    // The display library's X connection (X only), learnt when the display opens.
    Display* xConnection = nullptr;

    // Window thread only: what the translation keeps between a window's events.
    std::map<HWND, InputState> inputs;
    bool lossTaken = false;  // the windows were taken off after the display went away

    // Written on the display thread before the window thread learns that it opened.
    // The display library runs its Wayland driver (else its X11 one).
    bool wayland = false;
    // Display pixels per window pixel: on X the desktop's scale, as the platform enlarges a
    // program that is not aware of the display's scale; on Wayland 1 (the compositor enlarges a
    // window that asks for no scale itself).
    DisplayScale scale;
    // The display as the environment names it (DISPLAY=":1"), for the line when it goes away.
    std::string displayName;
    // Written on the display thread before `lost` is set; read once `lost` is seen.
    std::string lostReason;
};

// The one presenter, never destroyed: hooks may run during exit, and a display thread that
// the display left behind never ends.
Presenter& presenter();

// A dirty rectangle that holds all of any window's pixels.
constexpr RECT kEverything{0, 0, INT_MAX / 2, INT_MAX / 2};

// Presenter.cpp: whose thread it is, the notes and the wake-ups; any thread.
bool onDisplayThread();
bool onWindowThread();
// Adds a rectangle of the window's pixels to put on the display again (notesMutex held).
void noteDirty(Presenter& p, HWND hwnd, const RECT& rect);
// The same for all of the window's pixels; takes notesMutex and wakes the display thread.
void markAllDirty(Presenter& p, HWND hwnd);
// The window's display window is brought in line with it and shows all its pixels again on
// the display thread's next turn; takes notesMutex and wakes the display thread.
void markChanged(Presenter& p, HWND hwnd);
// Wakes the display thread's wait; at most one wake-up waits there.
void wakeDisplay(Presenter& p);
// Hands display input to the window thread and wakes it.
void handToWindowThread(Presenter& p, DisplayInput input);
// The display went away: says so to the window thread and to a start or stop that waits for
// the display thread. Takes no lock but stateMutex, which the display thread never holds while
// it calls the display library.
void noteLost(Presenter& p);
// Whether a minimise or restore by the window manager is on its way to the window.
bool displayStateInFlight(Presenter& p, HWND hwnd);

// DisplayWindows.cpp: the display windows, display thread.
// Brings the window's display window in line with the window: makes it, sizes, titles,
// minimises, restores or hides it, or takes it off the display when the window is gone.
void syncWindow(Presenter& p, HWND hwnd);
// Takes a display window off the display (on Wayland it is hidden and destroyed with the
// display).
void destroyShown(Presenter& p, Shown& s);
// Shows a display window restored, in the display library's record too.
void bringUp(SDL_Window* window);
// Another X client destroyed a display window: it is shown again as it was (X only; anything
// else is left alone).
void showAgainIfGone(Presenter& p, const SDL_SysWMmsg& message);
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
XWindowNews readXEvent(Presenter& p, const SDL_SysWMmsg& message);
// The display library's X connection, learnt from a window it makes and destroys at once
// (X only; null elsewhere).
Display* learnXConnection();
// The Wayland connection (null when there is no display window on Wayland).
wl_display* waylandConnectionOf(Presenter& p);

// EventIntake.cpp: the display's events.
// Display thread: takes one display event; what the display thread does itself (a wake-up, a
// destroyed display window, the compositor's end, an expose) is done, input goes to the window
// thread's inbox.
void takeOnDisplay(Presenter& p, const SDL_Event& e);
// Window thread: takes one input of the display into the thread's queue; true when it
// queued, posted or sent a message.
bool takeDisplayInput(Presenter& p, const DisplayInput& input);
// True on the window thread while it takes display input: what that changes in the stand-in
// the display did itself.
bool takingEvent();

// DisplayPixels.cpp: the pixels, display thread.
// Puts a rectangle of the window's pixels on its display window, each enlarged to the
// display's scale; all of them when the display library replaced the window's surface.
void presentWindow(Presenter& p, HWND hwnd, Shown& s, RECT rect);

// DisplayWait.cpp: the display thread's wait and X's errors, display thread.
// Puts Xlib's error handlers in, once for the process, before the display library opens its
// connections, so that it keeps them beneath its own and puts them back when it closes them.
void handleXErrors();
// Sleeps until the display has something or a wake-up comes. True with `e` when the display
// library's own wait took an event, for the caller to take.
bool waitOnDisplay(Presenter& p, SDL_Event& e);
// The compositor went away: sets `lost` with the connection's reason.
void noteWaylandEnd(Presenter& p);

// DisplayChoice.cpp: the choice of the display, on the display thread at its start.
// Why the run stays headless without trying a display; null when it asks for one.
const char* headlessReason();
// Says why in one line on standard error.
void headless(const char* why);
// Gives standard error back when this thread is keeping what others write there.
void endStandardErrorCapture();
// Opens the display the environment names, in the order tried (X first unless the display
// library's own setting names Wayland) and sets the presenter's facts about it. False with one
// text naming the display and every reason.
bool openDisplay(std::string& failure);

}  // namespace HA::OS::DETAIL
