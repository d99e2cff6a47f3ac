// The display thread's own wait and X's errors: the wait on the X connection beside the
// wake-up's descriptor; Xlib's error handler, which drops errors about windows already gone;
// the end of the display (its X connection broke, its Wayland connection ended). It shows
// nothing and takes no event into a queue.

#include <SDL.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "os/display/detail/DisplayChoice.h"
#include "os/display/detail/PresenterState.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

// Xlib ends the process on any error it is not told to expect. A window of the display can be
// gone by the time a request naming it arrives (pixels put on a window that another client
// destroyed, a question about it): that says nothing about this run and is dropped. Every
// other error goes to the handler there was before.
XErrorHandler gPreviousXErrorHandler = nullptr;

int onXError(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        return 0;
    return gPreviousXErrorHandler ? gPreviousXErrorHandler(display, error) : 0;
}

// A connection of the display thread broke (the server ended, a remote display dropped):
// the display went away. Xlib's contract leaves a handler two roads, to end the process or
// to return into Xlib, which then goes on reading a dead connection (the display library's
// wait for a map loops on it for good) and unlocks the display once more on its way out. This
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
    noteLost(presenter());
    for (;;)
        ::pause();
}

// The display thread's wait on X, on its connection and the wake-up's descriptor. The display
// library's own wait would have a wake-up from another thread send an X event to one of the
// display windows, which this thread may destroy before the server takes that event.
void waitOnX(Presenter& p, Display* display)
{
    XFlush(display);
    if (XPending(display) > 0)
        return;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {p.displayWakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t taken = ::read(p.displayWakeFd, &count, sizeof count);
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

bool waitOnDisplay(Presenter& p, SDL_Event& e)
{
    if (p.xConnection) {
        waitOnX(p, p.xConnection);
        return false;
    }
    return SDL_WaitEvent(&e) != 0;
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
    noteLost(p);
}

}  // namespace DETAIL

}  // namespace HA::OS
