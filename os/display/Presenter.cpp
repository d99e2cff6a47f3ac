// The presenter's two loops and its public calls. The display thread owns the display: it
// opens it, brings the display windows in line with the notes that the window thread and
// other threads leave through the stand-in's hooks (changed windows, changed pixels, raises),
// takes the display's events and sleeps in the display's wait. The window thread, in its
// message wait, takes what the display thread hands it (input, the display's loss) and runs
// the clock's due callbacks. Neither waits on the other, so a window thread that sleeps leaves
// its window shown and answered, and a display that breaks inside the display library stops
// only the display thread. This file speaks neither X nor Wayland and puts no pixels itself:
// the display windows, their pixels, the events, the wait and the choice of the display are the
// other files' (detail/PresenterState.h says which).

#include "os/display/Presenter.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

thread_local bool tDisplayThread = false;
thread_local bool tWindowThread = false;

RECT unite(const RECT& a, const RECT& b)
{
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Marks an event descriptor readable; at most one write while `pending` holds.
void signalOnce(int fd, std::atomic<bool>& pending)
{
    if (fd < 0 || pending.exchange(true))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
}

void drain(int fd)
{
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t taken = ::read(fd, &count, sizeof count);
}

void wakeWindow(Presenter& p)
{
    signalOnce(p.windowWakeFd, p.windowWakePending);
}

// How long the window thread waits for the display thread, fit for a machine twice as busy as
// any the program was tried on: its start (the display library's start, a session bus's
// included), its end (the display windows' and the display's close) and a test's work on it.
constexpr DisplayThreadDeadlines kDeadlines{std::chrono::seconds(20), std::chrono::seconds(10),
                                           std::chrono::seconds(20)};
// Tests shorten them.
std::mutex gDeadlinesMutex;
DisplayThreadDeadlines gDeadlines = kDeadlines;

DisplayThreadDeadlines deadlines()
{
    std::lock_guard<std::mutex> lock(gDeadlinesMutex);
    return gDeadlines;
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

}  // namespace

namespace DETAIL {

Presenter& presenter()
{
    static auto* p = new Presenter;
    return *p;
}

bool onDisplayThread()
{
    return tDisplayThread;
}

bool onWindowThread()
{
    return tWindowThread;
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
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        noteDirty(p, hwnd, kEverything);
    }
    wakeDisplay(p);
}

void markChanged(Presenter& p, HWND hwnd)
{
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        p.changed.insert(hwnd);
        noteDirty(p, hwnd, kEverything);
    }
    wakeDisplay(p);
}

// The display thread's own wait watches the descriptor, on X and on Wayland: no other thread
// calls the display library to wake it.
void wakeDisplay(Presenter& p)
{
    signalOnce(p.displayWakeFd, p.displayWakePending);
}

void handToWindowThread(Presenter& p, DisplayInput input)
{
    {
        std::lock_guard<std::mutex> lock(p.inboxMutex);
        p.inbox.push_back(std::move(input));
    }
    wakeWindow(p);
}

void noteLost(Presenter& p)
{
    p.lost.store(true);
    {
        // Taken so that a waiter cannot miss the notification between its look and its wait.
        std::lock_guard<std::mutex> lock(p.stateMutex);
    }
    p.stateChanged.notify_all();
    wakeWindow(p);
}

bool displayStateInFlight(Presenter& p, HWND hwnd)
{
    std::lock_guard<std::mutex> lock(p.notesMutex);
    auto it = p.displayStateInFlight.find(hwnd);
    return it != p.displayStateInFlight.end() && it->second > 0;
}

}  // namespace DETAIL

namespace {

// ---- Hooks: any thread, often with the kernel lock held; they only take note ----------------

void onWindowChanged(HWND hwnd, eWindowChange change)
{
    Presenter& p = presenter();
    // The display's own focus change makes the window the foreground one: nothing to raise.
    if (change == eWindowChange::Raised && takingEvent())
        return;
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        p.changed.insert(hwnd);
        if (change == eWindowChange::Raised)
            p.raise.insert(hwnd);
    }
    wakeDisplay(p);
}

void onPixelsChanged(HWND hwnd, const RECT& rect)
{
    Presenter& p = presenter();
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        noteDirty(p, hwnd, rect);
    }
    wakeDisplay(p);
}

// A change from another thread (a post, a callback put on the clock) ends the window thread's
// wait; its own changes it sees before it waits.
void onClockChange()
{
    if (!tWindowThread)
        wakeWindow(presenter());
}

bool idleWait(TimeMs deadline);
bool showsWindows();

// A destroyed window leaves the display at once, whatever its thread goes on to do.
void onWindowGone(HWND hwnd)
{
    Presenter& p = presenter();
    if (!tWindowThread)
        return;
    p.inputs.erase(hwnd);
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        p.dirty.erase(hwnd);
        p.changed.insert(hwnd);
    }
    wakeDisplay(p);
}

const DisplayHooks kHooks{onWindowChanged, onPixelsChanged, idleWait, showsWindows, onWindowGone};

// ---- The display thread -----------------------------------------------------------------------

// Shows what changed since the last turn.
void present(Presenter& p)
{
    std::set<HWND> changed, raise;
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        changed.swap(p.changed);
        raise.swap(p.raise);
        tasks.swap(p.tasks);
    }
    p.stage.store("running a test's work on the display thread");
    for (auto& task : tasks)
        task();
    // Not under notesMutex: syncing reads the stand-in, which takes the kernel lock.
    p.stage.store("bringing the display windows in line (the display library's show, hide or size)");
    for (HWND hwnd : changed)
        if (!p.lost.load())
            syncWindow(p, hwnd);
    // After the sync, which has restored a window that is no longer minimised. A window
    // manager's minimise that is not taken yet is older than the raise: the window comes up,
    // and the notice, taken later, no longer matches the display window and is dropped.
    for (HWND hwnd : raise) {
        if (p.lost.load())
            return;
        auto it = p.shown.find(hwnd);
        if (it != p.shown.end() && !it->second.hidden && !it->second.minimized) {
            bringUp(it->second);
            SDL_RaiseWindow(it->second.window);
        }
    }
    std::map<HWND, RECT> dirty;
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        dirty.swap(p.dirty);
    }
    p.stage.store("putting pixels on the display");
    for (auto& [hwnd, rect] : dirty) {
        if (p.lost.load())
            return;
        auto it = p.shown.find(hwnd);
        if (it != p.shown.end() && !it->second.hidden && !it->second.minimized)
            presentWindow(p, hwnd, it->second, rect);
    }
}

void publish(Presenter& p)
{
    std::map<HWND, SDL_Window*> now;
    for (auto& [hwnd, s] : p.shown)
        if (s.window)
            now.emplace(hwnd, s.window);
    std::lock_guard<std::mutex> lock(p.notesMutex);
    p.published.swap(now);
}

bool stopAsked(Presenter& p)
{
    std::lock_guard<std::mutex> lock(p.stateMutex);
    return p.stop;
}

// Until the stop or the display's loss: present, take the display's events, wait.
void displayLoop(Presenter& p)
{
    for (;;) {
        // Cleared before the notes are read: a note left after this wakes the wait below.
        p.displayWakePending.store(false);
        if (stopAsked(p))
            return;
        present(p);
        p.stage.store("taking the display's events");
        SDL_Event e;
        while (!p.lost.load() && SDL_PollEvent(&e))
            takeOnDisplay(p, e);
        publish(p);
        if (p.lost.load())
            return;
        const int timeout = mapAgainIfUnanswered(p);
        // A note left since the turn began: its wake-up may have been taken above already.
        if (p.displayWakePending.load())
            continue;
        p.stage.store("waiting for the display");
        waitOnDisplay(p, timeout);
        if (p.lost.load())
            return;
    }
}

void closeDisplay(Presenter& p)
{
    p.stage.store("closing the display");
    for (auto& [hwnd, s] : p.shown)
        destroyShown(p, s);
    p.shown.clear();
    for (SDL_Window* window : p.retired)
        SDL_DestroyWindow(window);
    p.retired.clear();
    SDL_Quit();
}

void displayThreadMain(Presenter& p)
{
    tDisplayThread = true;
    p.stage.store("opening the display (the display library's start)");
    std::string failure;
    const bool opened = openDisplay(failure);
    if (opened) {
        // Characters come from translateMessage, not from the display's text input.
        SDL_StopTextInput();
        if (p.wayland)
            p.waylandConnection = libraryConnection();
        else
            p.xConnection = learnXConnection();
    }
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> lock(p.stateMutex);
        p.opened = opened;
        p.failure = failure;
        p.started = true;
        abandoned = p.abandoned;
        if (!opened)
            p.ended = true;
    }
    p.stateChanged.notify_all();
    if (!opened)
        return;
    if (!abandoned)
        displayLoop(p);
    // A display that went away is not touched again.
    if (!p.lost.load())
        closeDisplay(p);
    publish(p);
    p.stage.store("ended");
    {
        std::lock_guard<std::mutex> lock(p.stateMutex);
        p.ended = true;
    }
    p.stateChanged.notify_all();
}

// ---- The window thread ------------------------------------------------------------------------

// The display went away: its windows are gone as if closed at once, without a question (there
// is no display to ask on), and so is any window shown later. The program ends as after its
// main window's end, letting the work it does without a window (a download) finish.
bool takeLoss(Presenter& p)
{
    if (!p.lossTaken) {
        p.lossTaken = true;
        p.running.store(false);
        std::lock_guard<std::mutex> lock(p.inboxMutex);
        p.inbox.clear();
    }
    std::vector<HWND> windows;
    for (HWND hwnd : getTopLevelWindows())
        if (getWindowThreadId(hwnd) == p.thread && isWindowVisible(hwnd))
            windows.push_back(hwnd);
    if (windows.empty())
        return false;
    // Owners first: their owned windows (a message box) go with them.
    std::stable_partition(windows.begin(), windows.end(), [](HWND hwnd) { return getParent(hwnd) == nullptr; });
    for (HWND hwnd : windows)
        if (isWindow(hwnd))
            destroyWindow(hwnd);
    // The thread's loops look at what the windows' end did after their next message.
    postThreadMessage(p.thread, WM_NULL, 0, 0);
    return true;
}

// One turn of the window thread: takes the display's input (or its loss), runs the clock's
// due callbacks, and, with `wait`, sleeps until something comes, the deadline or the next
// callback. True when it took or ran something.
bool windowTurn(Presenter& p, TimeMs deadline, bool wait)
{
    bool progress = false;
    if (p.lost.load()) {
        progress = takeLoss(p);
    } else {
        std::deque<DisplayInput> inputs;
        {
            std::lock_guard<std::mutex> lock(p.inboxMutex);
            inputs.swap(p.inbox);
        }
        for (const DisplayInput& input : inputs)
            progress = takeDisplayInput(p, input) || progress;
    }
    // The simulated device's delays run here while the thread waits for messages.
    progress = Clock::runDue() > 0 || progress;
    if (!wait || progress)
        return progress;
    TimeMs until = deadline;
    if (auto due = Clock::nextDue())
        until = std::min(until, *due);
    int timeout = -1;
    if (until != kForever)
        timeout = static_cast<int>(std::clamp<TimeMs>(until - Clock::now(), 0, INT_MAX));
    if (timeout == 0)
        return progress;
    pollfd fd{p.windowWakeFd, POLLIN, 0};
    ::poll(&fd, 1, timeout);
    // Drained, then cleared, and only after the wait: a wake-up that found the flag set came
    // before the clear, so the caller's next look at its queue and this inbox sees what it
    // announced; one after the clear writes again. Cleared before the caller's look (at the
    // turn's start), it hid a post that landed between that look and the clear.
    drain(p.windowWakeFd);
    p.windowWakePending.store(false);
    return progress;
}

bool idleWait(TimeMs deadline)
{
    Presenter& p = presenter();
    if (!tWindowThread || Clock::isManual() || !(p.running.load() || p.lost.load()))
        return false;
    windowTurn(p, deadline, true);
    return true;
}

bool showsWindows()
{
    Presenter& p = presenter();
    return tWindowThread && p.running.load() && !p.lost.load();
}

}  // namespace

bool displayWanted() { return headlessReason() == nullptr; }

bool startPresenter(std::string* failureOut)
{
    Presenter& p = presenter();
    if (p.running.load() || tWindowThread)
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
    if (p.displayWakeFd < 0)
        p.displayWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (p.windowWakeFd < 0)
        p.windowWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    p.displayWakePending.store(false);
    p.windowWakePending.store(false);
    p.thread = currentThreadId();
    {
        std::lock_guard<std::mutex> lock(p.stateMutex);
        p.opened = p.started = p.stop = p.ended = p.abandoned = false;
        p.failure.clear();
    }
    p.stage.store("starting");
    p.displayThread = std::thread([&p] { displayThreadMain(p); });
    bool opened = false;
    bool started = false;
    std::string failure;
    {
        std::unique_lock<std::mutex> lock(p.stateMutex);
        started = p.stateChanged.wait_for(lock, deadlines().start, [&] { return p.started || p.lost.load(); });
        opened = p.opened;
        failure = p.failure;
        // A display thread that has not opened the display by now is left to itself; it closes
        // what it opens after all.
        if (!started)
            p.abandoned = true;
    }
    if (!started) {
        p.displayThread.detach();
        p.thread = 0;
        // The stalled start may be keeping standard error, where the caller says why.
        endStandardErrorCapture();
        failure = "the display " + namedDisplays() + " does not open (the display thread stalled " +
                  p.stage.load() + " for " + seconds(deadlines().start) + ")";
        if (failureOut)
            *failureOut = failure;
        else
            headless(failure.c_str());
        return false;
    }
    if (!opened && !p.lost.load()) {
        p.displayThread.join();
        p.thread = 0;
        if (failureOut)
            *failureOut = failure;
        else
            headless(failure.c_str());
        return false;
    }
    // Opened, or broken while it opened: then the windows go as soon as the thread waits.
    tWindowThread = true;
    p.lossTaken = false;
    for (HWND hwnd : getTopLevelWindows())
        if (getWindowThreadId(hwnd) == p.thread)
            markChanged(p, hwnd);
    p.running.store(!p.lost.load());
    setDisplayHooks(&kHooks);
    Clock::setWakeHook(&onClockChange);
    wakeWindow(p);
    return true;
}

void stopPresenter()
{
    Presenter& p = presenter();
    if (!tWindowThread)
        return;
    Clock::setWakeHook(nullptr);
    setDisplayHooks(nullptr);
    p.running.store(false);
    {
        std::lock_guard<std::mutex> lock(p.stateMutex);
        p.stop = true;
    }
    wakeDisplay(p);
    bool ended = false;
    bool gone = false;
    {
        std::unique_lock<std::mutex> lock(p.stateMutex);
        gone = p.stateChanged.wait_for(lock, deadlines().stop, [&] { return p.ended || p.lost.load(); });
        ended = p.ended;
    }
    // A display thread that the display left inside the display library never comes back; one
    // that stalls in it is left behind, and the process ends without it.
    if (!gone)
        std::fprintf(stderr, "os: presenter: the display thread did not end within %s: it stalled %s\n",
                     seconds(deadlines().stop).c_str(), p.stage.load());
    if (ended)
        p.displayThread.join();
    else
        p.displayThread.detach();
    {
        std::lock_guard<std::mutex> lock(p.notesMutex);
        p.changed.clear();
        p.dirty.clear();
        p.raise.clear();
        p.displayStateInFlight.clear();
    }
    {
        std::lock_guard<std::mutex> lock(p.inboxMutex);
        p.inbox.clear();
    }
    p.inputs.clear();
    tWindowThread = false;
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
        *what = "the display " + p.displayName + " went away (" +
                (p.lostReason.empty() ? std::string("the connection to its X server broke") : p.lostReason) + ")";
    return true;
}

void presentNow()
{
    Presenter& p = presenter();
    if (tWindowThread && (p.running.load() || p.lost.load()))
        windowTurn(p, kForever, false);
}

SDL_Window* presentedWindowOf(HWND hwnd)
{
    Presenter& p = presenter();
    std::lock_guard<std::mutex> lock(p.notesMutex);
    auto it = p.published.find(hwnd);
    return it == p.published.end() ? nullptr : it->second;
}

std::uint64_t presentCount()
{
    return presenter().presents.load(std::memory_order_relaxed);
}

bool runOnDisplayThread(const std::function<void()>& work)
{
    Presenter& p = presenter();
    if (!p.running.load())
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
        std::lock_guard<std::mutex> lock(p.notesMutex);
        p.tasks.push_back([task, work] {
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
    wakeDisplay(p);
    std::unique_lock<std::mutex> lock(task->mutex);
    if (task->changed.wait_for(lock, deadlines().task, [&] { return task->done; }))
        return true;
    task->dropped = true;
    std::fprintf(stderr, "os: presenter: work on the display thread did not end within %s: %s %s\n",
                 seconds(deadlines().task).c_str(), task->begun ? "it stalled" : "the display thread stalled",
                 task->begun ? "in that work" : p.stage.load());
    return false;
}

bool displayThreadEnded(std::chrono::milliseconds within)
{
    Presenter& p = presenter();
    std::unique_lock<std::mutex> lock(p.stateMutex);
    return p.stateChanged.wait_for(lock, within, [&] { return p.ended; });
}

void setDisplayThreadDeadlines(const DisplayThreadDeadlines* shorter)
{
    std::lock_guard<std::mutex> lock(gDeadlinesMutex);
    gDeadlines = shorter ? *shorter : kDeadlines;
}

// Pushed on the display thread: no other thread calls the display library, which a display
// thread stopped inside it may hold.
bool pushDisplayEvent(SDL_Event& e)
{
    bool pushed = false;
    return runOnDisplayThread([&] { pushed = SDL_PushEvent(&e) == 1; }) && pushed;
}

}  // namespace HA::OS
