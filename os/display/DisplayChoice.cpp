// Which display the presenter opens, and why a run stays headless: the environment's
// display names in the order tried (X first), Wayland's seat probe, the desktop's scale on X,
// and the one line that names each display that did not open with its reason. Runs on the
// thread that starts the presenter, before the display library is up; it touches no window
// and no notes, only the presenter's facts about the display it opened.

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <fcntl.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "os/display/detail/PresenterState.h"
#include "os/kernel/Clock.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

// What another writer puts on standard error while the object lives is kept instead (Xlib and
// its connection library write a server's refusal there, once per attempt to connect).
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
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
    }
    ~StandardErrorCapture() { release(); }

    // Ends the capture; what was written (at most a pipe's worth; the rest is dropped).
    std::string release()
    {
        std::string text;
        if (mSaved < 0)
            return text;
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

// The first line of a text, without its line end; empty for none.
std::string firstLine(const std::string& text)
{
    const size_t end = text.find_first_of("\r\n");
    return text.substr(0, end);
}

// The desktop's scale on X: its Xft.dpi resource over 96 (as the desktops set it for their
// scale: 144 for 150 %), 1 without one; DisplayScale bounds it.
DisplayScale scaleOfXServer()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return DisplayScale();
    DisplayScale scale;
    if (const char* resources = XResourceManagerString(display)) {
        XrmInitialize();
        if (XrmDatabase database = XrmGetStringDatabase(resources)) {
            char* type = nullptr;
            XrmValue value{};
            if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
                scale = DisplayScale::ofDpi(std::strtod(value.addr, nullptr));
            }
            XrmDestroyDatabase(database);
        }
    }
    XCloseDisplay(display);
    return scale;
}

// Why the X server that DISPLAY names does not open: the display library's own reason is
// only that its X11 part is not available, so Xlib is asked.
std::string whyNoXServer(const std::string& libraryReason)
{
    errno = 0;
    if (Display* display = XOpenDisplay(nullptr)) {
        XCloseDisplay(display);
        return "its X server answers, but the display library does not open it: " + libraryReason;
    }
    return errno ? std::string("no connection to its X server: ") + std::strerror(errno)
                 : std::string("Xlib cannot read it as a display name");
}

// Why the compositor that WAYLAND_DISPLAY names cannot be used; empty when it can. Without a
// seat the display library's own start ends the process, so the compositor is asked first.
std::string whyNoCompositor()
{
    errno = 0;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return std::string("no connection to its compositor: ") + std::strerror(errno ? errno : ENOENT);
    bool seat = false;
    static const wl_registry_listener listener{
        [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
            if (std::strcmp(interface, wl_seat_interface.name) == 0)
                *static_cast<bool*>(data) = true;
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &seat);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    if (!answered)
        return "its compositor does not answer";
    if (!seat)
        return "its compositor offers no seat (no pointer, no keyboard), without which the display library cannot run";
    return std::string();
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
            if (SDL_Init(SDL_INIT_VIDEO) == 0) {
                if (capture)
                    std::fputs(capture->release().c_str(), stderr);
                Presenter& p = presenter();
                p.wayland = isWayland;
                p.displayName = name;
                p.scale = isWayland ? DisplayScale() : scaleOfXServer();
                // Another client's destruction of a display window comes as an X event.
                if (!isWayland)
                    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
                return true;
            }
            const std::string library = SDL_GetError();
            why = isWayland ? library : whyNoXServer(library);
            if (capture) {
                if (const std::string refusal = firstLine(capture->release()); !refusal.empty())
                    why = "its X server refuses the connection: " + refusal;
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
