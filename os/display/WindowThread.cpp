// The window thread's side: in its message wait (the stand-in's idle hook) it takes what the
// display thread handed over, input or the display's loss, runs the clock's due callbacks and
// sleeps until either comes or another thread posts. It never waits on the display thread and
// never calls the display library: what it changes reaches the display thread as notes, left by
// the stand-in's hooks (Presenter.cpp).

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "os/display/Presenter.h"
#include "os/display/detail/WindowSide.h"
#include "os/kernel/Clock.h"
#include "os/kernel/Kernel.h"
#include "os/windows/Message.h"
#include "os/windows/Window.h"

namespace HA::OS::DETAIL {

namespace {

thread_local bool tWindowThread = false;

// A test's hook between taking the wait's wake-up and allowing the next; null in the program.
std::atomic<void (*)()> gWakeSeam{nullptr};

void drain(int fd)
{
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t taken = ::read(fd, &count, sizeof count);
}

// The display went away: its windows are gone as if closed at once, without a question (there
// is no display to ask on), and so is any window shown later. The program ends as after its
// main window's end, letting the work it does without a window (a download) finish.
bool takeLoss(WindowSide& w)
{
    Exchange& x = w.shared;
    if (!w.lossTaken) {
        w.lossTaken = true;
        x.running.store(false);
        std::lock_guard<std::mutex> lock(x.inboxMutex);
        x.inbox.clear();
    }
    std::vector<HWND> windows;
    for (HWND hwnd : getTopLevelWindows())
        if (getWindowThreadId(hwnd) == x.thread && isWindowVisible(hwnd))
            windows.push_back(hwnd);
    if (windows.empty())
        return false;
    // Owners first: their owned windows (a message box) go with them.
    std::stable_partition(windows.begin(), windows.end(), [](HWND hwnd) { return getParent(hwnd) == nullptr; });
    for (HWND hwnd : windows)
        if (isWindow(hwnd))
            destroyWindow(hwnd);
    // The thread's loops look at what the windows' end did after their next message.
    postThreadMessage(x.thread, WM_NULL, 0, 0);
    return true;
}

}  // namespace

WindowSide& windowSide()
{
    static auto* w = new WindowSide(exchange());
    return *w;
}

bool onWindowThread()
{
    return tWindowThread;
}

void setWindowThread(bool is)
{
    tWindowThread = is;
}

bool windowTurn(WindowSide& w, TimeMs deadline, bool wait)
{
    Exchange& x = w.shared;
    bool progress = false;
    if (x.lost.load()) {
        progress = takeLoss(w);
    } else {
        std::deque<DisplayInput> inputs;
        {
            std::lock_guard<std::mutex> lock(x.inboxMutex);
            inputs.swap(x.inbox);
        }
        for (const DisplayInput& input : inputs)
            progress = takeDisplayInput(w, input) || progress;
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
    pollfd fd{x.windowWakeFd, POLLIN, 0};
    ::poll(&fd, 1, timeout);
    // Drained, then cleared, and only after the wait: a wake-up that found the flag set came
    // before the clear, so the caller's next look at its queue and this inbox sees what it
    // announced; one after the clear writes again. Cleared before the caller's look (at the
    // turn's start), it hid a post that landed between that look and the clear.
    drain(x.windowWakeFd);
    if (auto seam = gWakeSeam.load())
        seam();
    x.windowWakePending.store(false);
    return progress;
}

bool idleWait(TimeMs deadline)
{
    WindowSide& w = windowSide();
    if (!tWindowThread || Clock::isManual() || !(w.shared.running.load() || w.shared.lost.load()))
        return false;
    windowTurn(w, deadline, true);
    return true;
}

bool showsWindows()
{
    return tWindowThread && exchange().running.load() && !exchange().lost.load();
}

// A destroyed window leaves the display at once, whatever its thread goes on to do.
void onWindowGone(HWND hwnd)
{
    if (!tWindowThread)
        return;
    WindowSide& w = windowSide();
    w.inputs.erase(hwnd);
    {
        std::lock_guard<std::mutex> lock(w.shared.notesMutex);
        w.shared.dirty.erase(hwnd);
        w.shared.changed.insert(hwnd);
    }
    wakeDisplay(w.shared);
}

}  // namespace HA::OS::DETAIL

namespace HA::OS {

void setWindowWakeSeam(void (*seam)())
{
    DETAIL::gWakeSeam.store(seam);
}

}  // namespace HA::OS
