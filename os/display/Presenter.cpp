// The presenter's public calls and the stand-in's hooks: the start and the stop, which start
// the display thread and wait for it, each for a bounded time; the notes that the hooks leave
// for the display thread from any thread. The two threads' own loops are DisplayThread.cpp's
// and WindowThread.cpp's; what they share is the exchange (detail/Exchange.h), and nothing else.

#include "os/display/Presenter.h"

#include <SDL.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "os/display/detail/DisplaySide.h"
#include "os/display/detail/Exchange.h"
#include "os/display/detail/WindowSide.h"
#include "os/kernel/Clock.h"
#include "os/kernel/Kernel.h"
#include "os/windows/DisplayHooks.h"
#include "os/windows/Window.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

DisplayThreadDeadlines deadlines()
{
    Exchange& x = exchange();
    std::lock_guard<std::mutex> lock(x.deadlinesMutex);
    return x.deadlines;
}

std::string seconds(std::chrono::milliseconds ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000.0);
    return text;
}

// The displays the environment names, as the line that names a display that does not open
// names them.
std::string namedDisplays()
{
    std::string names;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        names += std::string(names.empty() ? "" : " or ") + variable + "=\"" + value + "\"";
    }
    return names;
}

// ---- Hooks: any thread, often with the kernel lock held; they only take note ----------------

void onWindowChanged(HWND hwnd, eWindowChange change)
{
    Exchange& x = exchange();
    // The display's own focus change makes the window the foreground one: nothing to raise.
    if (change == eWindowChange::Raised && takingEvent())
        return;
    {
        std::lock_guard<std::mutex> lock(x.notesMutex);
        x.changed.insert(hwnd);
        if (change == eWindowChange::Raised)
            x.raise.insert(hwnd);
    }
    wakeDisplay(x);
}

void onPixelsChanged(HWND hwnd, const RECT& rect)
{
    Exchange& x = exchange();
    {
        std::lock_guard<std::mutex> lock(x.notesMutex);
        noteDirty(x, hwnd, rect);
    }
    wakeDisplay(x);
}

// A change from another thread (a post, a callback put on the clock) ends the window thread's
// wait; its own changes it sees before it waits.
void onClockChange()
{
    if (!onWindowThread())
        wakeWindow(exchange());
}

const DisplayHooks kHooks{onWindowChanged, onPixelsChanged, idleWait, showsWindows, onWindowGone};

}  // namespace

bool displayWanted() { return headlessReason() == nullptr; }

bool startPresenter(std::string* failureOut)
{
    Exchange& x = exchange();
    if (x.running.load() || onWindowThread())
        return true;
    if (const char* why = headlessReason()) {
        headless(why);
        return false;
    }
    // The process keeps its own signal handling; pixels go through the window surface.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A quit from the display library then means only that the Wayland connection ended.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Every window on Wayland goes through the frame library, whose map gives a fixed window its
    // size limits first (libdecor_frame_map, in DisplayWindows.cpp); it leaves the title bar to
    // a compositor that draws it.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_PREFER_LIBDECOR, "1");
    // A display connection that breaks is an error the presenter takes, not a signal that ends
    // the process (the platform has no such signal).
    std::signal(SIGPIPE, SIG_IGN);
    handleXErrors();
    // Made once and kept: a hook that runs late on another thread never writes to a
    // descriptor that was closed and reused.
    if (x.displayWakeFd < 0)
        x.displayWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (x.windowWakeFd < 0)
        x.windowWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    x.displayWakePending.store(false);
    x.windowWakePending.store(false);
    x.thread = currentThreadId();
    {
        std::lock_guard<std::mutex> lock(x.stateMutex);
        x.opened = x.started = x.stop = x.ended = x.abandoned = false;
        x.failure.clear();
    }
    x.stage.store("starting");
    x.displayThread = std::thread([&x] { displayThreadMain(x); });
    bool opened = false;
    bool started = false;
    std::string failure;
    {
        std::unique_lock<std::mutex> lock(x.stateMutex);
        started = x.stateChanged.wait_for(lock, deadlines().start, [&] { return x.started || x.lost.load(); });
        opened = x.opened;
        failure = x.failure;
        // A display thread that has not opened the display by now is left to itself; it closes
        // what it opens after all.
        if (!started)
            x.abandoned = true;
    }
    if (!started) {
        x.displayThread.detach();
        x.thread = 0;
        // The stalled start may be keeping standard error, where the caller says why.
        endStandardErrorCapture();
        failure = "the display " + namedDisplays() + " does not open (the display thread stalled " +
                  x.stage.load() + " for " + seconds(deadlines().start) + ")";
        if (failureOut)
            *failureOut = failure;
        else
            headless(failure.c_str());
        return false;
    }
    if (!opened && !x.lost.load()) {
        x.displayThread.join();
        x.thread = 0;
        if (failureOut)
            *failureOut = failure;
        else
            headless(failure.c_str());
        return false;
    }
    // Opened, or broken while it opened: then the windows go as soon as the thread waits.
    setWindowThread(true);
    windowSide().lossTaken = false;
    for (HWND hwnd : getTopLevelWindows())
        if (getWindowThreadId(hwnd) == x.thread)
            markChanged(x, hwnd);
    x.running.store(!x.lost.load());
    setDisplayHooks(&kHooks);
    Clock::setWakeHook(&onClockChange);
    wakeWindow(x);
    return true;
}

void stopPresenter()
{
    Exchange& x = exchange();
    if (!onWindowThread())
        return;
    Clock::setWakeHook(nullptr);
    setDisplayHooks(nullptr);
    x.running.store(false);
    {
        std::lock_guard<std::mutex> lock(x.stateMutex);
        x.stop = true;
    }
    wakeDisplay(x);
    bool ended = false;
    bool gone = false;
    {
        std::unique_lock<std::mutex> lock(x.stateMutex);
        gone = x.stateChanged.wait_for(lock, deadlines().stop, [&] { return x.ended || x.lost.load(); });
        ended = x.ended;
    }
    // A display thread that the display left inside the display library never comes back; one
    // that stalls in it is left behind, and the process ends without it.
    if (!gone)
        std::fprintf(stderr, "os: presenter: the display thread did not end within %s: it stalled %s\n",
                     seconds(deadlines().stop).c_str(), x.stage.load());
    if (ended)
        x.displayThread.join();
    else
        x.displayThread.detach();
    {
        std::lock_guard<std::mutex> lock(x.notesMutex);
        x.changed.clear();
        x.dirty.clear();
        x.raise.clear();
        x.displayStateInFlight.clear();
    }
    {
        std::lock_guard<std::mutex> lock(x.inboxMutex);
        x.inbox.clear();
    }
    windowSide().inputs.clear();
    setWindowThread(false);
}

bool presenterRunning()
{
    return exchange().running.load();
}

bool displayWentAway(std::string* what)
{
    Exchange& x = exchange();
    if (!x.lost.load())
        return false;
    if (what)
        *what = "the display " + x.displayName + " went away (" +
                (x.lostReason.empty() ? std::string("the connection to its X server broke") : x.lostReason) + ")";
    return true;
}

void presentNow()
{
    Exchange& x = exchange();
    if (onWindowThread() && (x.running.load() || x.lost.load()))
        windowTurn(windowSide(), kForever, false);
}

SDL_Window* presentedWindowOf(HWND hwnd)
{
    Exchange& x = exchange();
    std::lock_guard<std::mutex> lock(x.notesMutex);
    auto it = x.published.find(hwnd);
    return it == x.published.end() ? nullptr : it->second;
}

std::uint64_t presentCount()
{
    return exchange().presents.load(std::memory_order_relaxed);
}

bool runOnDisplayThread(const std::function<void()>& work)
{
    Exchange& x = exchange();
    if (!x.running.load())
        return false;
    // Shared with the display thread, which may take the task after this wait ran out: it then
    // finds it dropped and leaves its work alone. Work begun by then ends on its own, with its
    // own copy of the function.
    struct Task {
        std::mutex mutex;
        std::condition_variable changed;
        bool dropped = false;
        bool begun = false;
        bool done = false;
    };
    auto task = std::make_shared<Task>();
    {
        std::lock_guard<std::mutex> lock(x.notesMutex);
        x.tasks.push_back([task, work] {
            {
                std::lock_guard<std::mutex> taskLock(task->mutex);
                if (task->dropped)
                    return;
                task->begun = true;
            }
            work();
            {
                std::lock_guard<std::mutex> taskLock(task->mutex);
                task->done = true;
            }
            task->changed.notify_all();
        });
    }
    wakeDisplay(x);
    std::unique_lock<std::mutex> lock(task->mutex);
    if (task->changed.wait_for(lock, deadlines().task, [&] { return task->done; }))
        return true;
    task->dropped = true;
    std::fprintf(stderr, "os: presenter: work on the display thread did not end within %s: %s %s\n",
                 seconds(deadlines().task).c_str(), task->begun ? "it stalled" : "the display thread stalled",
                 task->begun ? "in that work" : x.stage.load());
    return false;
}

bool displayThreadEnded(std::chrono::milliseconds within)
{
    Exchange& x = exchange();
    std::unique_lock<std::mutex> lock(x.stateMutex);
    return x.stateChanged.wait_for(lock, within, [&] { return x.ended; });
}

void setDisplayThreadDeadlines(const DisplayThreadDeadlines* shorter)
{
    Exchange& x = exchange();
    std::lock_guard<std::mutex> lock(x.deadlinesMutex);
    x.deadlines = shorter ? *shorter : kDisplayThreadDeadlines;
}

// Pushed on the display thread: no other thread calls the display library, which a display
// thread stopped inside it may hold. The work has its own copy of the event and its own
// result: work begun before the deadline may end after this call returned.
bool pushDisplayEvent(const SDL_Event& e)
{
    auto pushed = std::make_shared<std::atomic<bool>>(false);
    return runOnDisplayThread([pushed, event = e]() mutable { pushed->store(SDL_PushEvent(&event) == 1); }) &&
           pushed->load();
}

}  // namespace HA::OS
