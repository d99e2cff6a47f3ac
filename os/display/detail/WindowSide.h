#pragma once
// Private to os/display: the window thread's side of the presenter, the thread that started it
// and whose windows are shown: what the input translation keeps between a window's events, and
// what each of its files offers the others. WindowThread.cpp holds its turn (the inbox, the
// display's loss, the clock's callbacks, its wait); EventIntake.cpp hands it the display's input.
// What it shares with the display thread is in Exchange.h, and nothing else.

#include <map>

#include "os/display/InputTranslation.h"
#include "os/display/detail/Exchange.h"
#include "os/kernel/Clock.h"
#include "os/windows/Window.h"

namespace HA::OS::DETAIL {

// The window thread's own state; one for the process, touched by the window thread alone.
struct WindowSide {
    explicit WindowSide(Exchange& shared) : shared(shared) {}
    WindowSide(const WindowSide&) = delete;
    WindowSide& operator=(const WindowSide&) = delete;

    // What it shares with the display thread.
    Exchange& shared;
    // What the translation keeps between a window's events.
    std::map<HWND, InputState> inputs;
    bool lossTaken = false;  // the windows were taken off after the display went away
};

WindowSide& windowSide();
// Whether the calling thread is the window thread; set and cleared by the start and the stop.
bool onWindowThread();
void setWindowThread(bool is);

// WindowThread.cpp: the window thread's turn.
// Takes what the display thread handed over (input, or the display's loss), runs the clock's
// due callbacks, and, with `wait`, sleeps until something comes, the deadline or the next
// callback. True when it took or ran something.
bool windowTurn(WindowSide& w, TimeMs deadline, bool wait);
// The stand-in's hooks that run on the window thread: its idle wait in getMessage, whether it
// shows windows, a window destroyed.
bool idleWait(TimeMs deadline);
bool showsWindows();
void onWindowGone(HWND hwnd);

// EventIntake.cpp: the display's input on the window thread.
// Takes one input of the display into the thread's queue; true when it queued, posted or sent a
// message.
bool takeDisplayInput(WindowSide& w, const DisplayInput& input);
// True on the window thread while it takes display input: what that changes in the stand-in
// the display did itself.
bool takingEvent();

}  // namespace HA::OS::DETAIL
