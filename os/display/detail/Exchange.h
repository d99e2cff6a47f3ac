#pragma once
// Private to os/display: what the presenter's two threads share, and the only thing they share.
// The window thread (the one that started the presenter, whose windows are shown) and the
// display thread (the only one that ever calls the display library or Xlib on the display's
// connection) each keep their own state in a type of their own (WindowSide.h, DisplaySide.h);
// between them lie the notes (what changed, for the display thread), the inbox (the display's
// input, for the window thread), the wake-ups, the display thread's life and the facts about the
// display it opened. Neither thread waits for good on the other. Which thread may touch a field,
// and under which mutex, is said once, at its group. Exchange.cpp holds the functions below.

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
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "os/display/DisplayScale.h"
#include "os/display/Presenter.h"
#include "os/windows/Window.h"

struct wl_display;

namespace HA::OS::DETAIL {

class StandardErrorCapture;

// How long the window thread waits for the display thread, fit for a machine twice as busy as
// any the program was tried on: its start (the display library's start, a session bus's
// included), its end (the display windows' and the display's close) and a test's work on it.
inline const DisplayThreadDeadlines kDisplayThreadDeadlines{std::chrono::seconds(20), std::chrono::seconds(10),
                                                            std::chrono::seconds(20)};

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

struct Exchange {
    // Any thread.
    std::atomic<bool> running{false};
    std::atomic<std::uint64_t> presents{0};
    // The display went away (its connection broke); from then on nothing touches the display
    // library. Set on the display thread, acted on by the window thread.
    std::atomic<bool> lost{false};
    // What the display thread is doing, for the line when a wait for it runs out of time.
    std::atomic<const char*> stage{"starting"};

    // Set by startPresenter before the display thread starts, reset by stopPresenter after it
    // ended or was left behind; read by any thread in between.
    DWORD thread = 0;  // the window thread
    // Readable when the display thread has something to do (a note, the stop); its wait
    // watches it beside the display's connection.
    int displayWakeFd = -1;
    std::atomic<bool> displayWakePending{false};
    // Readable when the window thread has something to take (display input, the loss, a
    // message or callback from another thread).
    int windowWakeFd = -1;
    std::atomic<bool> windowWakePending{false};

    // The display thread's life, under stateMutex: the window thread waits for its start and,
    // at the stop, for its end, each for a bounded time, and not for a thread the display's end
    // left behind.
    std::mutex stateMutex;
    std::condition_variable stateChanged;
    bool opened = false;   // the display opened
    bool started = false;  // the display thread is past its start, opened or not
    bool stop = false;     // asked to close the display windows and the display
    bool ended = false;    // the display thread is done
    // The window thread no longer waits for this display thread (its start ran out of time):
    // a display it opens after all is closed again at once.
    bool abandoned = false;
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

    // The display's facts, written on the display thread before the window thread learns that
    // it opened (under stateMutex), read by both after.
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

    // What the display library and Xlib write on standard error while the display opens is
    // kept (DisplayChoice.cpp); any thread may end the capture (a start that gives up on the
    // display thread, a display that breaks meanwhile). Under captureMutex.
    std::mutex captureMutex;
    StandardErrorCapture* capture = nullptr;

    // The display library's connection to the compositor, learnt on the display thread as it
    // connects (LibraryWaits.cpp); read by the library's calls on any thread. A test hides it,
    // as a library that does not reach the executable's Wayland calls would.
    std::atomic<wl_display*> libraryConnection{nullptr};
    std::atomic<bool> libraryConnectionHidden{false};

    // How long the window thread waits for the display thread; tests shorten them. Under
    // deadlinesMutex.
    std::mutex deadlinesMutex;
    DisplayThreadDeadlines deadlines = kDisplayThreadDeadlines;
};

// The one exchange, never destroyed: hooks may run during exit, and a display thread that the
// display left behind never ends.
Exchange& exchange();

// A dirty rectangle that holds all of any window's pixels.
constexpr RECT kEverything{0, 0, INT_MAX / 2, INT_MAX / 2};

// Adds a rectangle of the window's pixels to put on the display again (notesMutex held).
void noteDirty(Exchange& x, HWND hwnd, const RECT& rect);
// The same for all of the window's pixels; takes notesMutex and wakes the display thread.
void markAllDirty(Exchange& x, HWND hwnd);
// The window's display window is brought in line with it and shows all its pixels again on
// the display thread's next turn; takes notesMutex and wakes the display thread.
void markChanged(Exchange& x, HWND hwnd);
// Wakes the display thread's wait; at most one wake-up waits there.
void wakeDisplay(Exchange& x);
// Wakes the window thread's wait; at most one wake-up waits there.
void wakeWindow(Exchange& x);
// Hands display input to the window thread and wakes it.
void handToWindowThread(Exchange& x, DisplayInput input);
// The display went away: says so to the window thread and to a start or stop that waits for
// the display thread. Takes no lock but stateMutex, which the display thread never holds while
// it calls the display library.
void noteLost(Exchange& x);
// Whether a minimise or restore by the window manager is on its way to the window.
bool displayStateInFlight(Exchange& x, HWND hwnd);

}  // namespace HA::OS::DETAIL
