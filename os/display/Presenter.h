#pragma once
// The presenter: shows the top-level windows of one thread on the user's display through
// SDL2, on top of the headless windows. Each visible top-level window gets a display window
// of its client size, title and large icon that shows the window's pixels; the display's
// mouse, keyboard, focus and close events enter the thread's queue as the platform's
// messages. A display thread of the presenter's own is the only one that calls the display
// library: it shows what the windows' threads changed and answers the display (an expose, a
// display window destroyed by another client) whatever the window's thread is doing, as the
// platform's composition does. getMessage's idle wait takes the display's input, runs the
// clock's due callbacks and sleeps until either comes. Message boxes without a script are
// shown on the display.
//
// On X a window is shown at the desktop's scale (its Xft.dpi resource over 96), its pixels
// enlarged (DisplayScale.h) and the pointer's positions mapped back, as the platform stretches
// a program that is not aware of the display's scale; what the program sees stays at scale 1.
// A display window that another client destroys is shown again, as it was. When the display
// goes away (its connection breaks), the display thread stops for good where the break found
// it, the windows of the thread are destroyed and the program ends as after its main window's
// end; displayWentAway then says so.
//
// Linked only by executables and the presenter's own tests; the stand-in itself never
// links SDL.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "os/windows/Window.h"

struct SDL_Window;
union SDL_Event;

namespace HA::OS {

// Starts presenting the calling thread's windows when the clock is steady, HA_OS_PRESENTER
// is not "0", DISPLAY or WAYLAND_DISPLAY is set and the display opens (X before Wayland when
// both are named, Wayland first with SDL_VIDEODRIVER=wayland; a compositor without a seat
// does not open, nor one the display thread has not opened by the start's deadline); otherwise
// writes one line on standard error saying why and the run stays headless. True when it runs.
// With
// `failure`, a named display that does not open is not said: the text naming it and the
// display library's reason goes there, for the caller's own line.
bool startPresenter(std::string* failure = nullptr);
// Whether the run asks for a display: the clock is steady, HA_OS_PRESENTER is not "0" and
// DISPLAY or WAYLAND_DISPLAY is set. startPresenter failing while this holds means the
// named display did not open.
bool displayWanted();
// Closes the display windows and the display, and waits for the display thread to end (not
// for one that the display's loss left behind, nor past a deadline). Call on the thread that
// started it.
void stopPresenter();
bool presenterRunning();

// Whether the display went away during the run; `what` names it and how.
bool displayWentAway(std::string* what = nullptr);

// One idle turn without waiting: takes what the display thread handed over into the queue
// (or the display's loss). The thread that started the presenter only.
void presentNow();

// For tests and benchmarks: the display window that shows a window (null when none; only the
// display thread may call the display library with it), how many rectangles have been put on
// the display, and an event put into the display's queue as if the display sent it.
SDL_Window* presentedWindowOf(HWND hwnd);
std::uint64_t presentCount();
bool pushDisplayEvent(const SDL_Event& e);
// Runs `work` on the display thread before its next turn and waits for it: what a test does
// with the display library itself. False when the presenter does not run, or when the work has
// not ended by the deadline (then a line on standard error says where the display thread
// stalled; work not begun by then never runs).
bool runOnDisplayThread(const std::function<void()>& work);
// How long the window thread waits for the display thread: its start (past it the display does
// not open), its end at the stop (past it the stop leaves it behind), a test's work on it; each
// past its deadline says in one line where the display thread stalled. Tests shorten them
// (null: the program's own).
struct DisplayThreadDeadlines {
    std::chrono::milliseconds start;
    std::chrono::milliseconds stop;
    std::chrono::milliseconds task;
};
void setDisplayThreadDeadlines(const DisplayThreadDeadlines* shorter);
// For tests: the display library's connection to a compositor is not learnt as it connects, as
// with a display library that does not reach the presenter's own Wayland calls.
void hideLibraryConnection(bool hidden);
// Whether the last display thread has ended, waiting for it at most `within`: one that a start
// or a stop left behind too.
bool displayThreadEnded(std::chrono::milliseconds within);
// For tests: `seam` runs on the window thread each time its wait on the display ends, between
// taking the wake-up that ended it and allowing the next one; null for none (the program's).
void setWindowWakeSeam(void (*seam)());

}  // namespace HA::OS
