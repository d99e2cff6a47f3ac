// The display library's own waits that nothing would end, taken over on the display thread:
// its show on X waits for the window manager's map in Xlib's XIfEvent, which a window manager
// that drops the map request never sends; its waits on Wayland (the show's wait for the first
// configure, the frame library's dispatch, the GL library's round trips) loop on a dispatch
// without looking at its result, which on a connection that broke fails at once, for good.
// The executable that links the presenter defines these functions before Xlib's and the
// Wayland library's (the dynamic linker finds them first, as it does the frame library's map
// in DisplayWindows.cpp); on any other thread, and for any other connection, each is the
// library's own.
//
// On X the map's wait ends at a deadline; the display window is then mapped again until the
// window manager answers (DisplayWindows.cpp). On Wayland a dispatch or round trip that fails
// because the connection broke is where the display thread learns that the display went away:
// it says so and stops there for good, as Xlib's I/O error handler does on X (DisplayWait.cpp),
// so that the library's loop never spins on the dead connection.

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "os/display/detail/DisplaySide.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

// Long enough for a window manager on a busy machine; what comes later still maps the window.
constexpr std::chrono::milliseconds kMapWait{2000};

thread_local bool tMapWaitRanOut = false;
thread_local bool tLibraryConnecting = false;

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The display library's connection on Wayland, once it connected on the display thread.
std::atomic<wl_display*> gLibraryConnection{nullptr};

bool ofTheDisplayThread(wl_display* display)
{
    return display && onDisplayThread() && display == gLibraryConnection.load();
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

bool mapWaitRanOut()
{
    const bool ranOut = tMapWaitRanOut;
    tMapWaitRanOut = false;
    return ranOut;
}

LibraryConnecting::LibraryConnecting() { tLibraryConnecting = true; }
LibraryConnecting::~LibraryConnecting() { tLibraryConnecting = false; }

wl_display* libraryConnection()
{
    return gLibraryConnection.load();
}

}  // namespace DETAIL

}  // namespace HA::OS

extern "C" {

// The wait for an event that matches: on the display thread it ends at a deadline, with no
// event (the display library's callers, the show and the hide, only wait and read nothing).
int XIfEvent(Display* display, XEvent* event, Bool (*predicate)(Display*, XEvent*, XPointer), XPointer arg)
{
    using Function = int (*)(Display*, XEvent*, Bool (*)(Display*, XEvent*, XPointer), XPointer);
    static const auto library = HA::OS::next<Function>("XIfEvent");
    if (!HA::OS::DETAIL::onDisplayThread())
        return library(display, event, predicate, arg);
    const auto deadline = std::chrono::steady_clock::now() + HA::OS::kMapWait;
    for (;;) {
        // Reads what the connection has and flushes; a connection that breaks here goes to the
        // I/O error handler, which never returns.
        if (XCheckIfEvent(display, event, predicate, arg))
            return 1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left.count()));
    }
    HA::OS::tMapWaitRanOut = true;
    std::memset(event, 0, sizeof *event);
    return 0;
}

wl_display* wl_display_connect(const char* name)
{
    using Function = wl_display* (*)(const char*);
    static const auto library = HA::OS::next<Function>("wl_display_connect");
    wl_display* display = library(name);
    if (HA::OS::tLibraryConnecting && HA::OS::DETAIL::onDisplayThread())
        HA::OS::gLibraryConnection.store(display);
    return display;
}

void wl_display_disconnect(wl_display* display)
{
    using Function = void (*)(wl_display*);
    static const auto library = HA::OS::next<Function>("wl_display_disconnect");
    wl_display* expected = display;
    HA::OS::gLibraryConnection.compare_exchange_strong(expected, nullptr);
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
