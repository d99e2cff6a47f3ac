// What the presenter's two threads share: the notes for the display thread, the inbox for the
// window thread, and the wake-ups that tell each that something is there. Any thread; each
// function takes only its own mutex, never with the display library called under it.

#include "os/display/detail/Exchange.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace HA::OS::DETAIL {

namespace {

RECT unite(const RECT& a, const RECT& b)
{
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Marks an event descriptor readable; at most one write while `pending` holds. Its reader
// drains the descriptor and only then clears `pending`, before it looks at what it waits for.
void signalOnce(int fd, std::atomic<bool>& pending)
{
    if (fd < 0 || pending.exchange(true))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(fd, &one, sizeof one);
}

}  // namespace

Exchange& exchange()
{
    static auto* x = new Exchange;
    return *x;
}

void noteDirty(Exchange& x, HWND hwnd, const RECT& rect)
{
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    auto it = x.dirty.find(hwnd);
    if (it == x.dirty.end())
        x.dirty.emplace(hwnd, rect);
    else
        it->second = unite(it->second, rect);
}

void markAllDirty(Exchange& x, HWND hwnd)
{
    {
        std::lock_guard<std::mutex> lock(x.notesMutex);
        noteDirty(x, hwnd, kEverything);
    }
    wakeDisplay(x);
}

void markChanged(Exchange& x, HWND hwnd)
{
    {
        std::lock_guard<std::mutex> lock(x.notesMutex);
        x.changed.insert(hwnd);
        noteDirty(x, hwnd, kEverything);
    }
    wakeDisplay(x);
}

// The display thread's own wait watches the descriptor, on X and on Wayland: no other thread
// calls the display library to wake it.
void wakeDisplay(Exchange& x)
{
    signalOnce(x.displayWakeFd, x.displayWakePending);
}

void wakeWindow(Exchange& x)
{
    signalOnce(x.windowWakeFd, x.windowWakePending);
}

void handToWindowThread(Exchange& x, DisplayInput input)
{
    {
        std::lock_guard<std::mutex> lock(x.inboxMutex);
        x.inbox.push_back(std::move(input));
    }
    wakeWindow(x);
}

void noteLost(Exchange& x)
{
    x.lost.store(true);
    {
        // Taken so that a waiter cannot miss the notification between its look and its wait.
        std::lock_guard<std::mutex> lock(x.stateMutex);
    }
    x.stateChanged.notify_all();
    wakeWindow(x);
}

bool displayStateInFlight(Exchange& x, HWND hwnd)
{
    std::lock_guard<std::mutex> lock(x.notesMutex);
    auto it = x.displayStateInFlight.find(hwnd);
    return it != x.displayStateInFlight.end() && it->second > 0;
}

}  // namespace HA::OS::DETAIL
