// The presenter's thread's own wait and X's errors: the wait on the X connection beside the
// wake-up's descriptor; Xlib's error handler, which drops errors about windows already gone;
// the notice that the display went away (its X connection broke, its Wayland connection
// ended). It only notes a lost display: the loop (Presenter.cpp) acts on it. It shows nothing
// and takes no event into a queue.

#include <SDL.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "os/display/detail/PresenterState.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

// The display library's X connection may break (the server ends, a remote display drops):
// Xlib then ends the process from this thread, under a download that still runs. Its end is
// taken as the display going away instead.
void onXConnectionLost(Display*, void*)
{
    presenter().lost.store(true);
}

// Xlib ends the process on any error it is not told to expect. A window of the display can be
// gone by the time a request naming it arrives (an event sent to it by another connection of
// the display library, the wake-up's among them, or pixels put on a window that another client
// destroyed): that says nothing about this run and is dropped. Every other error goes to the
// handler there was before.
XErrorHandler gPreviousXErrorHandler = nullptr;

int onXError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    return gPreviousXErrorHandler ? gPreviousXErrorHandler(display, error) : 0;
}

// A broken connection of the display library's windows is said once, by the program, when it
// ends (onXConnectionLost); any other connection's goes to the handler there was before.
XIOErrorHandler gPreviousXIOErrorHandler = nullptr;

int onXIOError(Display* display)
{
    if (display == presenter().xConnection)
        return 0;
    return gPreviousXIOErrorHandler ? gPreviousXIOErrorHandler(display) : 0;
}

// The display's wait on X, on its connection and the wake-up's descriptor. The display
// library's own wait would have a wake-up from another thread send an X event to one of the
// display windows, which this thread may destroy before the server takes that event: the
// error would end the process. This wait has no wake-up target on the display at all.
void waitOnX(Presenter& p, Display* display, int timeout)
{
    XFlush(display);
    if (XPending(display) > 0)
        return;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {p.wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t taken = ::read(p.wakeFd, &count, sizeof count);
    }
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

void watchXConnection(Presenter& p, Display* display)
{
    if (p.xConnection == display)
        return;
    p.xConnection = display;
    XSetIOErrorExitHandler(p.xConnection, &onXConnectionLost, nullptr);
}

bool waitOnDisplay(Presenter& p, int timeout, SDL_Event& e)
{
    if (Display* display = xDisplayOf(p); display && p.wakeFd >= 0) {
        waitOnX(p, display, timeout);
        return false;
    }
    return SDL_WaitEventTimeout(&e, timeout) != 0;
}

// The Wayland connection ended (the compositor went away): the display library says so once,
// as a quit. It says nothing else with a quit here (no signal handlers, no quit on a last
// window's close).
void noteWaylandEnd(Presenter& p)
{
    if (wl_display* display = waylandConnectionOf(p))
        if (const int error = wl_display_get_error(display))
            p.lostReason = std::string("the connection to its compositor ended: ") + std::strerror(error);
    if (p.lostReason.empty())
        p.lostReason = "the connection to its compositor ended";
    p.lost.store(true);
}

}  // namespace DETAIL

}  // namespace HA::OS
