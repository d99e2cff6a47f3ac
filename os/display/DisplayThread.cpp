// The display thread's loop. It owns the display: it opens it, brings the display windows in
// line with the notes that the window thread and other threads leave (changed windows, changed
// pixels, raises), takes the display's events and sleeps in the display's wait, until the stop
// or the display's end. It never waits on the window thread: what it has for it goes into the
// inbox. This file speaks neither X nor Wayland and puts no pixels itself: the display windows,
// their pixels, the events, the wait and the choice of the display are the other files'
// (detail/DisplaySide.h says which).

#include <SDL.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/display/detail/DisplaySide.h"

namespace HA::OS::DETAIL {

namespace {

thread_local DisplaySide* tDisplaySide = nullptr;

// Shows what changed since the last turn.
void present(DisplaySide& d)
{
    Exchange& x = d.shared;
    std::set<HWND> changed, raise;
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(x.notesMutex);
        changed.swap(x.changed);
        raise.swap(x.raise);
        tasks.swap(x.tasks);
    }
    x.stage.store("running a test's work on the display thread");
    for (auto& task : tasks)
        task();
    // Not under notesMutex: syncing reads the stand-in, which takes the kernel lock.
    x.stage.store("bringing the display windows in line (the display library's show, hide or size)");
    for (HWND hwnd : changed)
        if (!x.lost.load())
            syncWindow(d, hwnd);
    // After the sync, which has restored a window that is no longer minimised. A window
    // manager's minimise that is not taken yet is older than the raise: the window comes up,
    // and the notice, taken later, no longer matches the display window and is dropped.
    for (HWND hwnd : raise) {
        if (x.lost.load())
            return;
        auto it = d.shown.find(hwnd);
        if (it != d.shown.end() && !it->second.hidden && !it->second.minimized)
            bringToFront(it->second);
    }
    std::map<HWND, RECT> dirty;
    {
        std::lock_guard<std::mutex> lock(x.notesMutex);
        dirty.swap(x.dirty);
    }
    x.stage.store("putting pixels on the display");
    for (auto& [hwnd, rect] : dirty) {
        if (x.lost.load())
            return;
        auto it = d.shown.find(hwnd);
        if (it != d.shown.end() && !it->second.hidden && !it->second.minimized)
            presentWindow(d, hwnd, it->second, rect);
    }
}

void publish(DisplaySide& d)
{
    std::map<HWND, SDL_Window*> now;
    for (auto& [hwnd, s] : d.shown)
        if (s.window)
            now.emplace(hwnd, s.window);
    std::lock_guard<std::mutex> lock(d.shared.notesMutex);
    d.shared.published.swap(now);
}

bool stopAsked(Exchange& x)
{
    std::lock_guard<std::mutex> lock(x.stateMutex);
    return x.stop;
}

// Until the stop or the display's loss: present, take the display's events, wait.
void displayLoop(DisplaySide& d)
{
    Exchange& x = d.shared;
    for (;;) {
        // Cleared before the notes are read: a note left after this wakes the wait below.
        x.displayWakePending.store(false);
        if (stopAsked(x))
            return;
        present(d);
        x.stage.store("taking the display's events");
        SDL_Event e;
        while (!x.lost.load() && SDL_PollEvent(&e))
            takeOnDisplay(d, e);
        publish(d);
        if (x.lost.load())
            return;
        const int timeout = mapAgainIfUnanswered(d);
        // A note left since the turn began: its wake-up may have been taken above already.
        if (x.displayWakePending.load())
            continue;
        x.stage.store("waiting for the display");
        waitOnDisplay(d, timeout);
        if (x.lost.load())
            return;
    }
}

void closeDisplay(DisplaySide& d)
{
    d.shared.stage.store("closing the display");
    for (auto& [hwnd, s] : d.shown)
        destroyShown(d, s);
    d.shown.clear();
    for (SDL_Window* window : d.retired)
        SDL_DestroyWindow(window);
    d.retired.clear();
    SDL_Quit();
}

}  // namespace

DisplaySide* displaySide()
{
    return tDisplaySide;
}

bool onDisplayThread()
{
    return tDisplaySide != nullptr;
}

void displayThreadMain(Exchange& x)
{
    // Not on the stack's frame alone: a display thread that the display's end stops inside the
    // display library is found by the library's callbacks there, and never frees it.
    auto* d = new DisplaySide(x);
    tDisplaySide = d;
    x.stage.store("opening the display (the display library's start)");
    std::string failure;
    const bool opened = openDisplay(failure);
    // Characters come from translateMessage, not from the display's text input.
    if (opened)
        SDL_StopTextInput();
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> lock(x.stateMutex);
        x.opened = opened;
        x.failure = failure;
        x.started = true;
        abandoned = x.abandoned;
        if (!opened)
            x.ended = true;
    }
    x.stateChanged.notify_all();
    if (!opened) {
        tDisplaySide = nullptr;
        delete d;
        return;
    }
    if (!abandoned)
        displayLoop(*d);
    // A display that went away is not touched again.
    if (!x.lost.load())
        closeDisplay(*d);
    publish(*d);
    x.stage.store("ended");
    tDisplaySide = nullptr;
    delete d;
    {
        std::lock_guard<std::mutex> lock(x.stateMutex);
        x.ended = true;
    }
    x.stateChanged.notify_all();
}

}  // namespace HA::OS::DETAIL
