// The display thread's own wait and X's errors: the wait on the display's connection (X's or
// Wayland's) beside the wake-up's descriptor; Xlib's error handler, which drops errors about
// windows already gone; the end of the display (its X connection broke, its Wayland connection
// ended). It shows nothing and takes no event into a queue.

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "os/display/detail/DisplayChoice.h"
#include "os/display/detail/DisplaySide.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

// Xlib ends the process on any error it is not told to expect. A window of the display can be
// gone by the time a request naming it arrives (pixels put on a window that another client
// destroyed, a question about it), or not be viewable yet when the display library gives it
// the focus (on a desktop without a window manager that says so, right after a map that the
// window manager has not answered in time): that says nothing about this run and is dropped.
// Every other error goes to the handler there was before.
XErrorHandler gPreviousXErrorHandler = nullptr;

int onXError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    if (error->error_code == BadMatch && error->request_code == X_SetInputFocus)
        return 0;
    return gPreviousXErrorHandler ? gPreviousXErrorHandler(display, error) : 0;
}

// A connection of the display thread broke (the server ended, a remote display dropped):
// the display went away. Xlib's contract leaves a handler two roads, to end the process or
// to return into Xlib, which then goes on reading a dead connection (the display library's
// waits for an event loop on it for good) and unlocks the display once more on its way out. This
// one takes neither: it says the display went away and stops the display thread here for
// good; the window thread ends the program. Any other thread's connection goes to the handler
// there was before.
XIOErrorHandler gPreviousXIOErrorHandler = nullptr;

int onXIOError(Display* display)
{
    // A probe of the start's own that broke fails alone; no return then.
    leaveBrokenProbe(display);
    if (!onDisplayThread())
        return gPreviousXIOErrorHandler ? gPreviousXIOErrorHandler(display) : 0;
    // Broken while the display opened: the program's own line must reach standard error.
    endStandardErrorCapture();
    noteLost(exchange());
    for (;;)
        ::pause();
}

void drainWakeUp(DisplaySide& d, const pollfd& fd)
{
    if (fd.revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t taken = ::read(d.shared.displayWakeFd, &count, sizeof count);
    }
}

// The display thread's wait on X, on its connection and the wake-up's descriptor. The display
// library's own wait would have a wake-up from another thread send an X event to one of the
// display windows, which this thread may destroy before the server takes that event.
void waitOnX(DisplaySide& d, Display* display, int timeoutMs)
{
    XFlush(display);
    if (XPending(display) > 0)
        return;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {d.shared.displayWakeFd, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) > 0)
        drainWakeUp(d, fds[1]);
}

// A key held down repeats on Wayland only while the display library is asked for its events.
constexpr int kKeyRepeatStepMs = 10;

bool aKeyIsHeld()
{
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int i = 0; keys && i < count; ++i)
        if (keys[i])
            return true;
    return false;
}

// The display thread's wait on Wayland, on its connection and the wake-up's descriptor: it
// reads what the compositor sent, which the display library's next turn takes. The library's
// own wait would need a wake-up pushed through the library from another thread, which a display
// thread stopped inside the library (LibraryWaits.cpp) may hold locked; and a read that finds
// the connection broken is the display's end, learnt here rather than from a later quit.
void waitOnWayland(DisplaySide& d, wl_display* display, int timeoutMs)
{
    if (aKeyIsHeld() && (timeoutMs < 0 || timeoutMs > kKeyRepeatStepMs))
        timeoutMs = kKeyRepeatStepMs;
    wl_display_flush(display);
    // Events already read wait in the queue: the next turn takes them.
    if (wl_display_prepare_read(display) != 0)
        return;
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {d.shared.displayWakeFd, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) > 0 && fds[0].revents) {
        if (wl_display_read_events(display) < 0 && wl_display_get_error(display) != 0)
            noteWaylandEnd(d, display);
    } else {
        wl_display_cancel_read(display);
    }
    drainWakeUp(d, fds[1]);
}

}  // namespace

namespace DETAIL {

void handleXErrors()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gPreviousXErrorHandler = XSetErrorHandler(&onXError);
        gPreviousXIOErrorHandler = XSetIOErrorHandler(&onXIOError);
    });
}

void waitOnDisplay(DisplaySide& d, int timeoutMs)
{
    if (d.xConnection) {
        waitOnX(d, d.xConnection, timeoutMs);
    } else if (d.waylandConnection) {
        waitOnWayland(d, d.waylandConnection, timeoutMs);
    } else {
        // Never without something to wait on: the start opens no display whose connection it
        // did not learn, but a wait must not turn into a spin.
        pollfd fd{d.shared.displayWakeFd, POLLIN, 0};
        if (::poll(&fd, 1, timeoutMs) > 0)
            drainWakeUp(d, fd);
    }
}

// The Wayland connection ended (the compositor went away), learnt from the connection itself.
void noteWaylandEnd(DisplaySide& d, wl_display* display)
{
    if (const int error = display ? wl_display_get_error(display) : 0)
        d.shared.lostReason = std::string("the connection to its compositor ended: ") + std::strerror(error);
    else
        d.shared.lostReason = "the connection to its compositor ended";
    noteLost(d.shared);
}

bool displayConnectionBroke(DisplaySide& d)
{
    wl_display* display = d.waylandConnection;
    if (!display)
        return false;
    pollfd fd{wl_display_get_fd(display), 0, 0};
    if (wl_display_get_error(display) == 0 && !(::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLHUP | POLLERR))))
        return false;
    noteWaylandEnd(d, display);
    return true;
}

}  // namespace DETAIL

}  // namespace HA::OS
