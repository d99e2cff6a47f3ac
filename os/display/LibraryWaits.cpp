// The display library's own waits on Wayland that nothing would end, taken over on the display
// thread: its show's wait for the first configure, the frame library's dispatch and the GL
// library's round trips loop on a dispatch without looking at its result, which on a
// connection that broke fails at once, for good. The executable that links the presenter
// defines these functions before the Wayland library's (the dynamic linker finds them first,
// as it does the frame library's map in DisplayWindows.cpp); on any other thread, and for any
// other connection, each is the library's own. A display library that loads the Wayland
// library by name never reaches them: the start learns the library's connection here as it
// connects, and without it does not use Wayland (DisplayChoice.cpp).
//
// A dispatch or round trip that fails because the connection broke is where the display
// thread learns that the display went away: it says so and stops there for good, as Xlib's
// I/O error handler does on X (DisplayWait.cpp), so that the library's loop never spins on the
// dead connection. On X nothing is taken over: the display thread maps and withdraws its
// display windows itself (DisplayWindows.cpp) and never enters the library's waiting show.

#include <dlfcn.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>

#include "os/display/Presenter.h"
#include "os/display/detail/DisplaySide.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

thread_local bool tLibraryConnecting = false;

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool ofTheDisplayThread(wl_display* display)
{
    return display && onDisplayThread() && display == exchange().libraryConnection.load();
}

// A call on the library's connection failed: when the connection broke, the display went away
// and this thread stops here; a failure of a live connection goes back to the caller.
int afterCall(wl_display* display, int result)
{
    if (result >= 0 || !ofTheDisplayThread(display) || wl_display_get_error(display) == 0)
        return result;
    noteWaylandEnd(*displaySide(), display);
    for (;;)
        ::pause();
}

}  // namespace

namespace DETAIL {

LibraryConnecting::LibraryConnecting() { tLibraryConnecting = true; }
LibraryConnecting::~LibraryConnecting() { tLibraryConnecting = false; }

wl_display* libraryConnection()
{
    return exchange().libraryConnection.load();
}

}  // namespace DETAIL

void hideLibraryConnection(bool hidden)
{
    exchange().libraryConnectionHidden.store(hidden);
}

}  // namespace HA::OS

extern "C" {

wl_display* wl_display_connect(const char* name)
{
    using Function = wl_display* (*)(const char*);
    static const auto library = HA::OS::next<Function>("wl_display_connect");
    wl_display* display = library(name);
    if (HA::OS::tLibraryConnecting && HA::OS::DETAIL::onDisplayThread() && !HA::OS::DETAIL::exchange().libraryConnectionHidden.load())
        HA::OS::DETAIL::exchange().libraryConnection.store(display);
    return display;
}

void wl_display_disconnect(wl_display* display)
{
    using Function = void (*)(wl_display*);
    static const auto library = HA::OS::next<Function>("wl_display_disconnect");
    wl_display* expected = display;
    HA::OS::DETAIL::exchange().libraryConnection.compare_exchange_strong(expected, nullptr);
    library(display);
}

int wl_display_dispatch(wl_display* display)
{
    static const auto library = HA::OS::next<int (*)(wl_display*)>("wl_display_dispatch");
    return HA::OS::afterCall(display, library(display));
}

int wl_display_dispatch_pending(wl_display* display)
{
    static const auto library = HA::OS::next<int (*)(wl_display*)>("wl_display_dispatch_pending");
    return HA::OS::afterCall(display, library(display));
}

int wl_display_dispatch_queue(wl_display* display, wl_event_queue* queue)
{
    static const auto library = HA::OS::next<int (*)(wl_display*, wl_event_queue*)>("wl_display_dispatch_queue");
    return HA::OS::afterCall(display, library(display, queue));
}

int wl_display_dispatch_queue_pending(wl_display* display, wl_event_queue* queue)
{
    static const auto library =
        HA::OS::next<int (*)(wl_display*, wl_event_queue*)>("wl_display_dispatch_queue_pending");
    return HA::OS::afterCall(display, library(display, queue));
}

int wl_display_roundtrip(wl_display* display)
{
    static const auto library = HA::OS::next<int (*)(wl_display*)>("wl_display_roundtrip");
    return HA::OS::afterCall(display, library(display));
}

int wl_display_roundtrip_queue(wl_display* display, wl_event_queue* queue)
{
    static const auto library = HA::OS::next<int (*)(wl_display*, wl_event_queue*)>("wl_display_roundtrip_queue");
    return HA::OS::afterCall(display, library(display, queue));
}

}  // extern "C"
