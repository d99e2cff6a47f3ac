// Which display the presenter opens, and why a run stays headless: the environment's
// display names in the order tried (X first), Wayland's seat probe, the desktop's scale on X,
// and the one line that names each display that did not open with its reason. Runs on the
// display thread at its start, before the display library is up; it touches no window
// and no notes, only the presenter's facts about the display it opened.

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <fcntl.h>
#include <netdb.h>
#include <setjmp.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/display/detail/DisplayChoice.h"
#include "os/display/detail/DisplaySide.h"
#include "os/kernel/Clock.h"

namespace HA::OS {

using namespace DETAIL;

// What another writer puts on standard error while the object lives is kept instead (Xlib and
// its connection library write a server's refusal there, once per attempt to connect). Any
// thread may end it; the first end gives standard error back. The one under way is in the
// exchange, for a display that breaks while it is on and for a start that gives up on the
// display thread meanwhile.
class DETAIL::StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        std::lock_guard<std::mutex> lock(exchange().captureMutex);
        std::fflush(stderr);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        mSaved = ::dup(STDERR_FILENO);
        if (mSaved < 0 || ::dup2(ends[1], STDERR_FILENO) < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            if (mSaved >= 0)
                ::close(mSaved);
            mSaved = -1;
            return;
        }
        ::close(ends[1]);
        mRead = ends[0];
        exchange().capture = this;
    }
    ~StandardErrorCapture() { release(); }

    // Ends the capture; what was written (at most a pipe's worth; the rest is dropped).
    std::string release()
    {
        std::lock_guard<std::mutex> lock(exchange().captureMutex);
        return releaseLocked();
    }

    std::string releaseLocked()
    {
        std::string text;
        if (mSaved < 0)
            return text;
        exchange().capture = nullptr;
        std::fflush(stderr);
        ::dup2(mSaved, STDERR_FILENO);
        ::close(mSaved);
        mSaved = -1;
        char buffer[4096];
        for (ssize_t n; (n = ::read(mRead, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        ::close(mRead);
        mRead = -1;
        return text;
    }

private:
    int mSaved = -1;
    int mRead = -1;
};

namespace {

// The first line of a text, without its line end; empty for none.
std::string firstLine(const std::string& text)
{
    const size_t end = text.find_first_of("\r\n");
    return text.substr(0, end);
}

// A connection of a probe's own (the X server's reason, the desktop's scale): its Xlib calls
// are made after a jump point, to which leaveBrokenProbe comes back when the connection breaks.
// Kept with the thread, not on the probe's stack: what changes between the jump point and the
// jump must not be an automatic variable of the function that set the jump point.
struct ProbeConnection {
    bool active = false;
    // The probe's connection once Xlib handed it over; while it opens, the only connection the
    // thread uses.
    Display* display = nullptr;
    sigjmp_buf back;
    Display* broken = nullptr;  // the connection that broke, as Xlib handed it over
    int socket = -1;            // its socket
};
thread_local ProbeConnection tProbe;

// What a probe learnt of an X server.
struct XServerFacts {
    bool opened = false;
    // errno after an open that failed: a reason only when the connect failed with it. A
    // connection that broke gives ECONNRESET.
    int error = 0;
    int screens = 0;
    std::string resources;  // the resource database on its first screen's root window
};

// Opens the X server that `name` names (DISPLAY's when null) on a connection of its own, reads
// what the start asks of it and closes it. A connection that breaks meanwhile (its server
// ended or reset) fails only this probe, as an open that failed: Xlib's I/O error handler comes
// back here instead of taking it for the display's end. Xlib then leaves that connection locked
// and half used: it is never touched again, only its socket closed, and it stays allocated.
// Between the jump point and the Xlib calls lies no object with a destructor.
void probeXServer(const char* name, XServerFacts& facts)
{
    facts = XServerFacts();
    ProbeConnection& probe = tProbe;
    if (sigsetjmp(probe.back, 0) != 0) {
        probe.active = false;
        static std::vector<Display*>* const abandoned = new std::vector<Display*>;
        abandoned->push_back(probe.broken);
        if (probe.socket >= 0)
            ::close(probe.socket);
        facts = XServerFacts();
        facts.error = ECONNRESET;
        return;
    }
    probe.display = nullptr;
    probe.active = true;
    errno = 0;
    Display* display = XOpenDisplay(name);
    if (!display) {
        facts.error = errno;
        probe.active = false;
        return;
    }
    probe.display = display;
    facts.opened = true;
    facts.screens = ScreenCount(display);
    if (const char* resources = XResourceManagerString(display))
        facts.resources = resources;
    XCloseDisplay(display);
    probe.active = false;
}

// The desktop's scale on X: its Xft.dpi resource over 96 (as the desktops set it for their
// scale: 144 for 150 %), 1 without one; DisplayScale bounds it.
DisplayScale scaleOfXServer()
{
    XServerFacts facts;
    probeXServer(nullptr, facts);
    DisplayScale scale;
    if (facts.resources.empty())
        return scale;
    XrmInitialize();
    if (XrmDatabase database = XrmGetStringDatabase(facts.resources.c_str())) {
        char* type = nullptr;
        XrmValue value{};
        if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
            scale = DisplayScale::ofDpi(std::strtod(value.addr, nullptr));
        }
        XrmDestroyDatabase(database);
    }
    return scale;
}

// Why the X server that DISPLAY names does not open: the display library's own reason is
// only that its X11 part is not available, so Xlib is asked.
// `answers`: the server answered a probe of its own.
std::string whyNoXServer(const std::string& name, const std::string& libraryReason, bool& answers)
{
    answers = false;
    const std::optional<XDisplayName> read = readXDisplayName(name);
    if (!read)
        return "Xlib cannot read it as a display name";
    if (!read->remoteHost.empty()) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        errno = 0;
        const int looked = ::getaddrinfo(read->remoteHost.c_str(), nullptr, &hints, &found);
        if (looked != 0) {
            const int lookupErrno = errno;
            return std::string("its host does not resolve: ") +
                   (looked == EAI_SYSTEM && lookupErrno ? std::strerror(lookupErrno) : ::gai_strerror(looked));
        }
        ::freeaddrinfo(found);
    }
    // A server whose last client just left resets and drops a connection made meanwhile (Xvfb
    // does, after the display library's attempt): asked again. Xlib's connects block, so an
    // error of a connected socket comes after a connect that worked.
    auto connectFailed = [](int error) {
        return error && error != EAGAIN && error != EWOULDBLOCK && error != ECONNRESET && error != EPIPE;
    };
    auto open = [&](const std::string& display, XServerFacts& facts) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            probeXServer(display.c_str(), facts);
            if (facts.opened || connectFailed(facts.error))
                return;
        }
    };
    XServerFacts facts;
    open(name, facts);
    answers = facts.opened;
    if (facts.opened)
        return "its X server answers, but the display library does not open it: " + libraryReason;
    // Asked before errno is believed: a screen it lacks fails the open after a connect that
    // worked, which may leave errno as a connect that failed would (ENOENT from the authority
    // file's look-up, when the server answered before the first read).
    if (read->screen >= 0) {
        XServerFacts server;
        open(read->server, server);
        if (server.opened) {
            if (read->screen >= server.screens)
                return "its X server has no screen " + std::to_string(read->screen) + " (it has " +
                       std::to_string(server.screens) + (server.screens == 1 ? " screen)" : " screens)");
            return "its X server answers, but the display library does not open it: " + libraryReason;
        }
    }
    if (connectFailed(facts.error))
        return std::string("no connection to its X server: ") + std::strerror(facts.error);
    return "no connection to its X server";
}

// Why the compositor that WAYLAND_DISPLAY names cannot be used; empty when it can. Without a
// seat the display library's own start ends the process, so the compositor is asked first;
// a seat comes with its capabilities on a second round trip.
std::string whyNoCompositor()
{
    errno = 0;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return std::string("no connection to its compositor: ") + std::strerror(errno ? errno : ENOENT);
    struct Seat {
        wl_seat* seat = nullptr;
        std::uint32_t capabilities = 0;
    };
    // Listeners keep their seat's address: a list never moves its elements.
    std::list<Seat> seats;
    static const wl_seat_listener seatListener{
        [](void* data, wl_seat*, std::uint32_t capabilities) {
            static_cast<Seat*>(data)->capabilities = capabilities;
        },
        [](void*, wl_seat*, const char*) {}};
    static const wl_registry_listener listener{
        [](void* data, wl_registry* registry, std::uint32_t id, const char* interface, std::uint32_t) {
            if (std::strcmp(interface, wl_seat_interface.name) != 0)
                return;
            auto& found = *static_cast<std::list<Seat>*>(data);
            Seat& seat = found.emplace_back();
            seat.seat = static_cast<wl_seat*>(wl_registry_bind(registry, id, &wl_seat_interface, 1));
            wl_seat_add_listener(seat.seat, &seatListener, &seat);
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &seats);
    const bool answered = wl_display_roundtrip(display) >= 0 && wl_display_roundtrip(display) >= 0;
    std::vector<std::uint32_t> capabilities;
    for (Seat& seat : seats) {
        capabilities.push_back(seat.capabilities);
        wl_seat_destroy(seat.seat);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered)
        return "its compositor does not answer";
    return whyNoSeatToUse(capabilities);
}

struct Candidate {
    const char* driver;
    const char* variable;
};
constexpr Candidate kX11{"x11", "DISPLAY"};
constexpr Candidate kWayland{"wayland", "WAYLAND_DISPLAY"};

// The drivers in the order they are tried. X comes first: a desktop that names both runs an
// X server for X programs, on which everything the presenter does is tested and works, while
// on Wayland a second start cannot raise the first window and a compositor without a seat
// would end the process inside the display library. SDL_VIDEODRIVER=wayland puts Wayland first.
std::vector<Candidate> driverOrder()
{
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    if (chosen && std::strcmp(chosen, kWayland.driver) == 0)
        return {kWayland, kX11};
    return {kX11, kWayland};
}

}  // namespace

namespace DETAIL {

void endStandardErrorCapture()
{
    Exchange& x = exchange();
    std::lock_guard<std::mutex> lock(x.captureMutex);
    if (x.capture)
        x.capture->releaseLocked();
}

void leaveBrokenProbe(Display* display)
{
    ProbeConnection& probe = tProbe;
    // Only the probe's own connection: any other goes on to the display's end or the handler
    // before.
    if (!probe.active || (probe.display && display != probe.display))
        return;
    probe.active = false;
    probe.broken = display;
    probe.socket = ConnectionNumber(display);
    siglongjmp(probe.back, 1);
}

std::optional<XDisplayName> readXDisplayName(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    XDisplayName read;
    if (name[0] == '/') {
        read.server = name;
        return read;
    }
    const size_t slash = name.rfind('/');
    const std::string protocol = slash == std::string::npos ? std::string() : name.substr(0, slash);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos || colon < start)
        return std::nullopt;
    // Numbers as Xlib reads them (strtoul), the screen after a dot up to the end.
    const char* number = name.c_str() + colon + 1;
    char* end = nullptr;
    std::strtoul(number, &end, 10);
    if (end == number)
        return std::nullopt;
    if (*end) {
        if (*end != '.')
            return std::nullopt;
        const char* screen = end + 1;
        char* screenEnd = nullptr;
        const unsigned long n = std::strtoul(screen, &screenEnd, 10);
        if (screenEnd == screen || *screenEnd || n > static_cast<unsigned long>(INT_MAX))
            return std::nullopt;
        read.screen = static_cast<int>(n);
    }
    read.server = name.substr(0, static_cast<size_t>(end - name.c_str()));
    std::string host = name.substr(start, colon - start);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host != "unix" && protocol != "unix")
        read.remoteHost = host;
    return read;
}

std::string whyNoSeatToUse(const std::vector<std::uint32_t>& seatCapabilities)
{
    if (seatCapabilities.empty())
        return "its compositor offers no seat (no pointer, no keyboard, no touch), without which the display library "
               "cannot run";
    // Without any of them nobody can click in the window or close it. A tap on a touch screen
    // comes as a click from the display library, as the platform gives it to a program that
    // does not read touch.
    constexpr std::uint32_t kUsable =
        WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_TOUCH;
    if (std::none_of(seatCapabilities.begin(), seatCapabilities.end(),
                     [](std::uint32_t c) { return (c & kUsable) != 0; }))
        return seatCapabilities.size() == 1
                   ? "its compositor's seat has no pointer, no keyboard and no touch, so nobody could use the window"
                   : "its compositor's seats have no pointer, no keyboard and no touch, so nobody could use the window";
    return std::string();
}

void headless(const char* why)
{
    std::fprintf(stderr, "os: %s; the windows stay headless\n", why);
    std::fflush(stderr);
}

const char* headlessReason()
{
    if (Clock::isManual())
        return "no display under the manual clock";
    const char* setting = std::getenv("HA_OS_PRESENTER");
    if (setting && std::strcmp(setting, "0") == 0)
        return "HA_OS_PRESENTER is 0";
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland))
        return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
}

// Only a display a person sees counts, never the library's off-screen or console fallbacks.
bool openDisplay(std::string& failure)
{
    std::vector<std::string> named;
    std::string reasons;
    // Displays that opened but cannot be used, said when another one opens.
    std::string refused;
    for (const Candidate& c : driverOrder()) {
        const char* value = std::getenv(c.variable);
        if (!value || !*value)
            continue;
        const bool isWayland = std::strcmp(c.driver, kWayland.driver) == 0;
        const std::string name = std::string(c.variable) + "=\"" + value + "\"";
        std::string why = isWayland ? whyNoCompositor() : std::string();
        if (why.empty()) {
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, c.driver, SDL_HINT_OVERRIDE);
            // On X the window's pixels go straight to the server, as they are; a Wayland
            // surface gets them only through the library's GL renderer.
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, isWayland ? "1" : "0");
            // An X server that refuses the connection says why on standard error, once for
            // each of the display library's attempts and ours: its reason goes into the one
            // line instead.
            std::optional<StandardErrorCapture> capture;
            if (!isWayland)
                capture.emplace();
            // Named before the display library connects: a connection that breaks while it
            // starts is a display that went away.
            Exchange& x = exchange();
            x.displayName = name;
            auto startLibrary = [] {
                LibraryConnecting connecting;
                return SDL_Init(SDL_INIT_VIDEO) == 0;
            };
            bool started = startLibrary();
            if (!started && !isWayland) {
                bool answers = false;
                why = whyNoXServer(value, SDL_GetError(), answers);
                // A server with no other client resets when its last one leaves, and drops a
                // connection made meanwhile: one that answers the probe is tried once more.
                if (answers)
                    started = startLibrary();
                if (started)
                    why.clear();
            }
            if (started) {
                if (capture)
                    std::fputs(capture->release().c_str(), stderr);
                // The display thread waits on the library's connection, and on Wayland learns
                // the display's end from the library's calls on it, which the executable takes
                // over (LibraryWaits.cpp): a library that does not reach them (one that loads
                // the Wayland library by name) would leave both without end.
                DisplaySide& d = *displaySide();
                if (isWayland) {
                    d.waylandConnection = libraryConnection();
                    if (!d.waylandConnection)
                        why = "the display library does not reach the presenter's own Wayland calls (it loads the "
                              "Wayland library by name), without which a compositor that ends or stops answering "
                              "would hold the program";
                } else {
                    d.xConnection = learnXConnection();
                    if (d.xConnection)
                        d.xWindowManager = xWindowManagerNamesItself(d.xConnection);
                    else
                        why = std::string("the display library gives no X connection to wait on: ") + SDL_GetError();
                }
                if (!why.empty()) {
                    d.waylandConnection = nullptr;
                    d.xConnection = nullptr;
                    SDL_Quit();
                    if (!refused.empty())
                        refused += "; ";
                    refused += name + " is not used (" + why + ")";
                } else {
                    if (!refused.empty()) {
                        std::fprintf(stderr, "os: presenter: %s; the windows show on %s\n", refused.c_str(),
                                     name.c_str());
                        std::fflush(stderr);
                    }
                    x.wayland = isWayland;
                    x.scale = isWayland ? DisplayScale() : scaleOfXServer();
                    // Another client's destruction of a display window comes as an X event.
                    if (!isWayland)
                        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
                    return true;
                }
            } else {
                if (isWayland)
                    why = SDL_GetError();
                if (capture) {
                    if (const std::string refusal = firstLine(capture->release()); !refusal.empty())
                        why = "its X server refuses the connection: " + refusal;
                }
            }
        }
        named.push_back(name);
        reasons += std::string(reasons.empty() ? "" : "; ") + c.driver + ": " + why;
    }
    failure = named.size() == 1 ? "the display " + named[0] + " does not open"
                                : "neither display " + named[0] + " nor " + named[1] + " opens";
    failure += " (" + reasons + ")";
    return false;
}

}  // namespace DETAIL

}  // namespace HA::OS
