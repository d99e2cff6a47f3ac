// The presenter's loop and its public calls: the notes that other threads leave through the
// stand-in's hooks (changed windows, changed pixels, raises) and the wake-up that ends the
// display's wait, the idle turn that shows what the notes say, takes the display's events and
// waits, and the start and stop. It speaks neither X nor Wayland and puts no pixels itself:
// the display windows, their pixels, the events, the wait and the choice of the display are the
// other files' (detail/PresenterState.h says which).

#include "os/display/Presenter.h"

#include <SDL.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/display/detail/PresenterState.h"
#include "os/kernel/Clock.h"
#include "os/kernel/Kernel.h"
#include "os/windows/DisplayHooks.h"
#include "os/windows/Message.h"
#include "os/windows/Window.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

thread_local bool tPresenterThread = false;

RECT unite(const RECT& a, const RECT& b)
{
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

}  // namespace

namespace DETAIL {

Presenter& presenter()
{
    static auto* p = new Presenter;
    return *p;
}

bool onPresenterThread()
{
    return tPresenterThread;
}

void noteDirty(Presenter& p, HWND hwnd, const RECT& rect)
{
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    auto it = p.dirty.find(hwnd);
    if (it == p.dirty.end())
        p.dirty.emplace(hwnd, rect);
    else
        it->second = unite(it->second, rect);
}

void markAllDirty(Presenter& p, HWND hwnd)
{
    std::lock_guard<std::mutex> lock(p.notesMutex);
    noteDirty(p, hwnd, kEverything);
}

void markChanged(Presenter& p, HWND hwnd)
{
    std::lock_guard<std::mutex> lock(p.notesMutex);
    p.changed.insert(hwnd);
    noteDirty(p, hwnd, kEverything);
}

}  // namespace DETAIL

namespace {

// Hooks: any thread, often with the kernel lock held; they only take note.
void onWindowChanged(HWND hwnd, eWindowChange change)
{
    Presenter& p = presenter();
    // The display's own focus change makes the window the foreground one: nothing to raise.
    if (change == eWindowChange::Raised && takingEvent())
        return;
    std::lock_guard<std::mutex> lock(p.notesMutex);
    p.changed.insert(hwnd);
    if (change == eWindowChange::Raised)
        p.raise.insert(hwnd);
}

void onPixelsChanged(HWND hwnd, const RECT& rect)
{
    Presenter& p = presenter();
    std::lock_guard<std::mutex> lock(p.notesMutex);
    noteDirty(p, hwnd, rect);
}

// A change from another thread wakes the display's event wait; one wake-up event at most
// waits in the display's queue.
void wake()
{
    if (tPresenterThread)
        return;
    Presenter& p = presenter();
    if (p.wakePending.exchange(true))
        return;
    SDL_Event e{};
    e.type = p.wakeEvent;
    SDL_PushEvent(&e);
    if (p.wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(p.wakeFd, &one, sizeof one);
    }
}

bool idleWait(TimeMs deadline);
bool showsWindows();

// Takes a destroyed window off the display at once, on the presenter's thread.
void onWindowGone(HWND hwnd)
{
    Presenter& p = presenter();
    if (!tPresenterThread || !p.running.load())
        return;
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        p.changed.erase(hwnd);
        p.dirty.erase(hwnd);
    }
    syncWindow(p, hwnd);  // no longer a window: its display window goes
}

const DisplayHooks kHooks{onWindowChanged, onPixelsChanged, idleWait, showsWindows, onWindowGone};

// Shows what changed since the last turn (presenter's thread).
void present(Presenter& p)
{
    std::set<HWND> changed, raise;
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        changed.swap(p.changed);
        raise.swap(p.raise);
    }
    // Not under notesMutex: syncing reads the stand-in, which takes the kernel lock. A display
    // that went away is not touched again (what it holds of a window reads as garbage).
    for (HWND hwnd : changed)
        if (!p.lost.load())
            syncWindow(p, hwnd);
    // After the sync, which has restored a window that is no longer minimised. A window
    // manager's minimise that is not taken yet is older than the raise: the window comes up,
    // and the notice, taken later, no longer matches the display window and is dropped.
    for (HWND hwnd : raise) {
        auto it = p.shown.find(hwnd);
        if (it != p.shown.end() && !it->second.hidden && !it->second.minimized && !p.lost.load()) {
            bringUp(it->second.window);
            SDL_RaiseWindow(it->second.window);
        }
    }
    std::map<HWND, RECT> dirty;
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        dirty.swap(p.dirty);
    }
    for (auto& [hwnd, rect] : dirty) {
        auto it = p.shown.find(hwnd);
        if (it != p.shown.end() && !it->second.hidden && !it->second.minimized && !p.lost.load())
            presentWindow(p, hwnd, it->second, rect);
    }
}

// The display went away: its windows are gone as if closed at once, without a question (there
// is no display to ask on). Nothing touches the display library again; the program ends as
// after its main window's end, letting the work it does without a window (a download) finish.
void loseDisplay(Presenter& p)
{
    Clock::setWakeHook(nullptr);
    setDisplayHooks(nullptr);
    p.running.store(false);
    std::vector<HWND> windows;
    for (auto& [hwnd, s] : p.shown)
        windows.push_back(hwnd);
    p.shown.clear();
    p.retired.clear();
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        p.changed.clear();
        p.dirty.clear();
        p.raise.clear();
    }
    if (p.lostReason.empty())
        p.lostReason = "the connection to its X server broke";
    // Owners first: their owned windows (a message box) go with them.
    std::stable_partition(windows.begin(), windows.end(), [](HWND hwnd) { return getParent(hwnd) == nullptr; });
    for (HWND hwnd : windows)
        if (isWindow(hwnd))
            destroyWindow(hwnd);
    // The thread's loops look at what the windows' end did after their next message.
    postThreadMessage(p.thread, WM_NULL, 0, 0);
}

// One idle turn: present, take the display's events, run the clock's due callbacks, and,
// with `wait`, sleep in the display's event wait until the deadline or the next callback.
void turn(Presenter& p, TimeMs deadline, bool wait)
{
    if (!p.lost.load())
        present(p);
    bool progress = false;
    SDL_Event e;
    while (!p.lost.load() && SDL_PollEvent(&e))
        progress = takeEvent(p, e) || progress;
    if (p.lost.load())
        return loseDisplay(p);
    // The simulated device's delays run here while the thread waits for the display.
    progress = Clock::runDue() > 0 || progress;
    if (!wait || progress)
        return;
    TimeMs now = Clock::now();
    TimeMs until = deadline;
    if (auto due = Clock::nextDue())
        until = std::min(until, *due);
    int timeout = -1;
    if (until != kForever)
        timeout = static_cast<int>(std::clamp<TimeMs>(until - now, 0, INT_MAX));
    if (timeout == 0)
        return;
    if (waitOnDisplay(p, timeout, e))
        takeEvent(p, e);
    if (p.lost.load())
        loseDisplay(p);
}

bool idleWait(TimeMs deadline)
{
    Presenter& p = presenter();
    if (!tPresenterThread || !p.running.load() || Clock::isManual())
        return false;
    turn(p, deadline, true);
    return true;
}

bool showsWindows()
{
    return tPresenterThread && presenter().running.load();
}

}  // namespace

bool displayWanted() { return headlessReason() == nullptr; }

bool startPresenter(std::string* failureOut)
{
    Presenter& p = presenter();
    if (p.running.load())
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
    std::string failure;
    if (!openDisplay(failure)) {
        if (failureOut)
            *failureOut = failure;
        else
            headless(failure.c_str());
        return false;
    }
    // Characters come from translateMessage, not from the display's text input.
    SDL_StopTextInput();
    p.wakeEvent = SDL_RegisterEvents(1);
    p.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    p.wakePending.store(false);
    p.thread = currentThreadId();
    tPresenterThread = true;
    // The windows already there.
    for (HWND hwnd : getTopLevelWindows())
        if (getWindowThreadId(hwnd) == p.thread)
            markChanged(p, hwnd);
    p.running.store(true);
    setDisplayHooks(&kHooks);
    Clock::setWakeHook(&wake);
    return true;
}

void stopPresenter()
{
    Presenter& p = presenter();
    if (p.lost.load() && tPresenterThread) {
        // The display library is not touched again.
        if (p.wakeFd >= 0)
            ::close(p.wakeFd);
        p.wakeFd = -1;
        tPresenterThread = false;
        return;
    }
    if (!p.running.load() || !tPresenterThread)
        return;
    Clock::setWakeHook(nullptr);
    setDisplayHooks(nullptr);
    p.running.store(false);
    for (auto& [hwnd, s] : p.shown)
        destroyShown(p, s);
    p.shown.clear();
    for (SDL_Window* window : p.retired)
        SDL_DestroyWindow(window);
    p.retired.clear();
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        p.changed.clear();
        p.dirty.clear();
    }
    SDL_Quit();
    if (p.wakeFd >= 0)
        ::close(p.wakeFd);
    p.wakeFd = -1;
    tPresenterThread = false;
}

bool presenterRunning()
{
    return presenter().running.load();
}

bool displayWentAway(std::string* what)
{
    Presenter& p = presenter();
    if (!p.lost.load())
        return false;
    if (what)
        *what = "the display " + p.displayName + " went away (" + p.lostReason + ")";
    return true;
}

void presentNow()
{
    Presenter& p = presenter();
    if (tPresenterThread && p.running.load())
        turn(p, kForever, false);
}

SDL_Window* presentedWindowOf(HWND hwnd)
{
    Presenter& p = presenter();
    if (!tPresenterThread)
        return nullptr;
    auto it = p.shown.find(hwnd);
    return it == p.shown.end() ? nullptr : it->second.window;
}

std::uint64_t presentCount()
{
    return presenter().presents.load(std::memory_order_relaxed);
}

}  // namespace HA::OS
