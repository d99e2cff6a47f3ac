// The display windows: the mirror of each top-level window on the display. It makes a
// window's display window and keeps its size, title, icon and place over its owner in line with
// the window, minimises and restores it, and takes it off the display. What only X or only
// Wayland does stands in a part of its own, X's behind one helper (xWindowOf). Display
// thread only; it puts no pixels and takes no event: what must be shown again is noted.

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <libdecor.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "os/display/detail/DisplaySide.h"
#include "os/kernel/Text.h"
#include "os/windows/DisplayHooks.h"
#include "os/windows/Message.h"
#include "os/windows/Window.h"
#include "os/windows/icons/Icon.h"
#include "os/windows/menus/Menu.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

// Whether the platform would give the window no maximise box: none asked for, a frame that
// does not size, or a dialog frame. The display window is then neither maximised nor resized
// by the window manager either.
bool fixedOnTheDisplay(HWND hwnd)
{
    const DWORD style = getWindowStyle(hwnd);
    return !(style & WS_MAXIMIZEBOX) || !(style & WS_THICKFRAME) || (getWindowExStyle(hwnd) & WS_EX_DLGMODALFRAME);
}

}  // namespace

// ---- X only ---------------------------------------------------------------------------------

namespace {

// The X window behind a display window; a null display when the display window is not on X.
struct XWindowOf {
    Display* display = nullptr;
    Window window = 0;
};

XWindowOf xWindowOf(SDL_Window* window)
{
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!window || !SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11)
        return {};
    return {wm.info.x11.display, wm.info.x11.window};
}

// The display library's own title setting gives up on texts its locale cannot convert (under
// the C locale anything beyond Latin-1): the UTF-8 title is set directly.
void setUtf8Title(SDL_Window* window, const std::string& title)
{
    const XWindowOf x = xWindowOf(window);
    if (!x.display)
        return;
    Atom name = XInternAtom(x.display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(x.display, "UTF8_STRING", False);
    XChangeProperty(x.display, x.window, name, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XFlush(x.display);
}

// The Motif window-manager hints: the functions and decorations a window offers, named one by
// one (window managers differ in how they read the "all but" form).
constexpr long kMotifFunctions = 1, kMotifDecorations = 2;
constexpr long kMotifFunctionMove = 4, kMotifFunctionMinimize = 8, kMotifFunctionClose = 32;
constexpr long kMotifDecorationBorder = 2, kMotifDecorationTitle = 8, kMotifDecorationMenu = 16,
               kMotifDecorationMinimize = 32;

// Tells the window manager that a fixed window keeps its size: the size hints hold it at
// `width` x `height`, and neither a maximise nor a resize is offered; a minimise only with a
// minimise box, a close with a system menu. The display library writes no such hints of its
// own.
void keepSize(HWND hwnd, SDL_Window* window, int width, int height)
{
    if (!fixedOnTheDisplay(hwnd))
        return;
    const DWORD style = getWindowStyle(hwnd);
    const bool minimize = (style & WS_MINIMIZEBOX) && !(getWindowExStyle(hwnd) & WS_EX_DLGMODALFRAME);
    const bool close = (style & WS_SYSMENU) != 0;
    const XWindowOf x = xWindowOf(window);
    if (!x.display)
        return;
    Display* display = x.display;
    const Window xwindow = x.window;
    if (XSizeHints* hints = XAllocSizeHints()) {
        long supplied = 0;
        XGetWMNormalHints(display, xwindow, hints, &supplied);
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(display, xwindow, hints);
        XFree(hints);
    }
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    long motifHints[5] = {
        kMotifFunctions | kMotifDecorations,
        kMotifFunctionMove | (minimize ? kMotifFunctionMinimize : 0) | (close ? kMotifFunctionClose : 0),
        kMotifDecorationBorder | kMotifDecorationTitle | (close ? kMotifDecorationMenu : 0) |
            (minimize ? kMotifDecorationMinimize : 0),
        0, 0};
    XChangeProperty(display, xwindow, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motifHints),
                    5);
    XFlush(display);
}

// Maps a display window that the display library keeps hidden as minimised from the start
// (its window manager then leaves it unmapped, an icon); its restore is the library's show,
// which maps it again. False off X.
bool mapMinimized(SDL_Window* window)
{
    const XWindowOf x = xWindowOf(window);
    if (!x.display)
        return false;
    XWMHints* hints = XGetWMHints(x.display, x.window);
    XWMHints none{};
    XWMHints* to = hints ? hints : &none;
    to->flags |= StateHint;
    to->initial_state = IconicState;
    XSetWMHints(x.display, x.window, to);
    if (hints)
        XFree(hints);
    XMapWindow(x.display, x.window);
    XFlush(x.display);
    return true;
}

// A display window made where an earlier one stood: the window manager is told that the
// place it was made at is that of its client area, as the earlier one's was read, so that the
// frame goes around it there rather than the window moving in by the frame.
void standWhereMade(SDL_Window* window)
{
    const XWindowOf x = xWindowOf(window);
    if (!x.display)
        return;
    if (XSizeHints* hints = XAllocSizeHints()) {
        long supplied = 0;
        XGetWMNormalHints(x.display, x.window, hints, &supplied);
        hints->flags |= PWinGravity;
        hints->win_gravity = StaticGravity;
        XSetWMNormalHints(x.display, x.window, hints);
        XFree(hints);
    }
    XFlush(x.display);
}

}  // namespace

// Another X client destroyed a display window (XDestroyWindow): the window is its program's,
// which nobody else closes on the platform, so it is put on the display again at once, as it
// was (minimised when it was, where it stood), with all its pixels. The destruction's unmap
// came first and was not taken for a minimise (stillOnTheXServer). The record stays for the
// display window made again: its state may be newer than the window's (a minimise that the
// window's thread has not taken yet).
void DETAIL::showAgainIfGone(DisplaySide& d, const SDL_SysWMmsg& message)
{
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != DestroyNotify)
        return;
    const XEvent& event = message.msg.x11.event;
    for (auto it = d.shown.begin(); it != d.shown.end(); ++it) {
        if (!it->second.window || it->second.xwindow != event.xdestroywindow.window)
            continue;
        const HWND hwnd = it->first;
        // The display library's record of it goes too. Its hide first asks the server whether
        // the window is mapped, which a gone window cannot answer, and may then wait for the
        // window's unmap: that is put in front of it, or the wait would never end.
        XEvent unmap{};
        unmap.xunmap.type = UnmapNotify;
        unmap.xunmap.display = event.xdestroywindow.display;
        unmap.xunmap.event = unmap.xunmap.window = event.xdestroywindow.window;
        XPutBackEvent(event.xdestroywindow.display, &unmap);
        SDL_DestroyWindow(it->second.window);
        Shown gone;
        gone.minimized = it->second.minimized;
        gone.place = it->second.place;
        it->second = std::move(gone);
        markChanged(d.shared, hwnd);
        return;
    }
}

// The display library learns of the map in its own pump, before this event is taken: by now
// its record says shown, and its raise does something.
void DETAIL::noteMapped(DisplaySide& d, const SDL_SysWMmsg& message)
{
    if (message.subsystem != SDL_SYSWM_X11 || message.msg.x11.event.type != MapNotify)
        return;
    for (auto& [hwnd, s] : d.shown) {
        if (!s.window || s.xwindow != message.msg.x11.event.xmap.window)
            continue;
        if (s.awaitingMap) {
            s.awaitingMap = false;
            markAllDirty(d.shared, hwnd);
        }
        // Without a window manager nothing gives a mapped window the focus.
        if (!d.xWindowManager) {
            XSetInputFocus(message.msg.x11.event.xmap.display, s.xwindow, RevertToNone, CurrentTime);
            XFlush(message.msg.x11.event.xmap.display);
        }
        if (s.raiseWhenMapped) {
            s.raiseWhenMapped = false;
            SDL_RaiseWindow(s.window);
        }
    }
}

namespace {

// A window manager that came up with the window may have dropped its first map request; one
// asked again maps it.
constexpr std::chrono::milliseconds kAskAgainAfter{2000};

void askToMap(Shown& s)
{
    const XWindowOf x = xWindowOf(s.window);
    if (!x.display)
        return;
    XMapRaised(x.display, x.window);
    XFlush(x.display);
    s.mapAskedAt = std::chrono::steady_clock::now();
}

// On X the display thread maps, withdraws and minimises its display windows itself and learns
// of each from the server's events: the display library's show and hide wait for the window
// manager's answer without end (one that drops a map request never gives it). Each is false
// off X, where the display library's own calls serve.

// Asks for the display window to be mapped (above the others) unless it is mapped already; it
// is asked again until the window manager maps it (mapAgainIfUnanswered).
bool xMap(Shown& s)
{
    const XWindowOf x = xWindowOf(s.window);
    if (!x.display)
        return false;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x.display, x.window, &attributes) && attributes.map_state != IsUnmapped)
        return true;
    askToMap(s);
    s.awaitingMap = true;
    return true;
}

bool xWithdraw(SDL_Window* window)
{
    const XWindowOf x = xWindowOf(window);
    if (!x.display)
        return false;
    XWithdrawWindow(x.display, x.window, DefaultScreen(x.display));
    XFlush(x.display);
    return true;
}

bool xMinimize(SDL_Window* window)
{
    const XWindowOf x = xWindowOf(window);
    if (!x.display)
        return false;
    XIconifyWindow(x.display, x.window, DefaultScreen(x.display));
    XFlush(x.display);
    return true;
}

// Sizes the display window's X window alone: the display library's size also moves a fixed
// window by its frame, which moves a window made where it stood (static gravity) by the frame
// each time.
bool xResize(SDL_Window* window, int width, int height)
{
    const XWindowOf x = xWindowOf(window);
    if (!x.display)
        return false;
    XResizeWindow(x.display, x.window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(x.display);
    return true;
}

}  // namespace

int DETAIL::mapAgainIfUnanswered(DisplaySide& d)
{
    const auto now = std::chrono::steady_clock::now();
    int next = -1;
    for (auto& [hwnd, s] : d.shown) {
        if (!s.window || !s.awaitingMap)
            continue;
        if (s.hidden || s.minimized) {
            // Its show or restore asks anew.
            s.awaitingMap = false;
            continue;
        }
        if (now - s.mapAskedAt >= kAskAgainAfter)
            askToMap(s);
        const auto due = std::chrono::ceil<std::chrono::milliseconds>(s.mapAskedAt + kAskAgainAfter - now);
        const int in = static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, due.count()));
        next = next < 0 ? in : std::min(next, in);
    }
    return next;
}

bool DETAIL::stillOnTheXServer(const Shown& s)
{
    const XWindowOf x = xWindowOf(s.window);
    if (!x.display)
        return true;
    // A round trip after the unmap: a destroyed window is gone by then (the error is dropped).
    XWindowAttributes attributes;
    return XGetWindowAttributes(x.display, x.window, &attributes) != 0;
}

bool DETAIL::viewableOnTheXServer(const Shown& s)
{
    const XWindowOf x = xWindowOf(s.window);
    XWindowAttributes attributes;
    return x.display && XGetWindowAttributes(x.display, x.window, &attributes) && attributes.map_state == IsViewable;
}

XWindowNews DETAIL::readXEvent(DisplaySide& d, const SDL_SysWMmsg& message)
{
    XWindowNews news;
    if (message.subsystem != SDL_SYSWM_X11)
        return news;
    const XEvent& event = message.msg.x11.event;
    for (auto& [hwnd, s] : d.shown) {
        if (!s.window || s.xwindow != event.xany.window)
            continue;
        news.hwnd = hwnd;
        switch (event.type) {
        case ReparentNotify:
            s.framed = event.xreparent.parent != DefaultRootWindow(event.xreparent.display);
            break;
        // The window manager tells where it placed a framed window in a configure event of its
        // own, in the screen's coordinates; the server's own are relative to the frame. One
        // that it takes in minimised it places in a frame of its own, which it places only
        // when it shows it.
        case ConfigureNotify:
            if ((event.xconfigure.send_event || !s.framed) && !s.hidden && !s.minimized)
                news.place = SDL_Point{event.xconfigure.x, event.xconfigure.y};
            break;
        case UnmapNotify:
        case MapNotify:
            s.unmapped = event.type == UnmapNotify;
            break;
        case PropertyNotify:
            if (s.unmapUnsure && s.unmapped && event.xproperty.state == PropertyNewValue &&
                event.xproperty.atom == XInternAtom(event.xproperty.display, "WM_STATE", False)) {
                s.unmapUnsure = false;
                news.minimizedAfterAll = true;
            }
            break;
        default:
            break;
        }
        break;
    }
    return news;
}

Display* DETAIL::learnXConnection()
{
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe)
        return nullptr;
    Display* display = xWindowOf(probe).display;
    SDL_DestroyWindow(probe);
    return display;
}

// As the display library decides it at its start: a window manager that names itself on the
// root window (_NET_SUPPORTING_WM_CHECK, on the root and on its own window).
bool DETAIL::xWindowManagerNamesItself(Display* display)
{
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    auto windowIn = [&](Window where) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window found = None;
        if (XGetWindowProperty(display, where, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            data && count == 1 && format == 32)
            found = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
        if (data)
            XFree(data);
        return found;
    };
    // A window that is gone meanwhile is an error the handler drops (DisplayWait.cpp).
    const Window named = windowIn(DefaultRootWindow(display));
    return named != None && windowIn(named) == named;
}

// ---- On X and on Wayland --------------------------------------------------------------------

namespace {

void setTitle(SDL_Window* window, const std::string& title)
{
    SDL_SetWindowTitle(window, title.c_str());
    setUtf8Title(window, title);
}

void syncIcon(HWND hwnd, Shown& s)
{
    HICON icon = getWindowIcon(hwnd, ICON_BIG);
    if (!icon)
        icon = getWindowIcon(hwnd, ICON_SMALL);
    if (icon == s.icon)
        return;
    s.icon = icon;
    IconPixels pixels;
    if (!icon || !readIconPixels(icon, pixels) || pixels.width <= 0 || pixels.height <= 0)
        return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.pixels.data(), pixels.width, pixels.height, 32,
                                                              pixels.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface) {
        SDL_SetWindowIcon(s.window, surface);
        SDL_FreeSurface(surface);
    }
}

// The shown window that a new window belongs over: its owner, or for a window without one
// (a task-modal box) a shown window that it disabled; null for none.
HWND anchorOf(DisplaySide& d, HWND hwnd)
{
    if (HWND owner = getParent(hwnd); owner && d.shown.count(owner) && d.shown[owner].window)
        return owner;
    if (getWindowExStyle(hwnd) & WS_EX_DLGMODALFRAME)
        for (auto& [other, s] : d.shown)
            if (!s.hidden && !isWindowEnabled(other))
                return other;
    return nullptr;
}

// A window with an anchor (a message box) stays above it: the display's window manager is
// told it is modal for it. An owned one keeps its place relative to its owner, as in the
// stand-in, unless it is `placed` already (where an earlier display window of it stood); one
// without an owner stays centred on the display, like every window there.
void keepOverAnchor(DisplaySide& d, HWND hwnd, SDL_Window* window, bool placed)
{
    HWND anchor = anchorOf(d, hwnd);
    if (!anchor)
        return;
    SDL_Window* under = d.shown[anchor].window;
    if (anchor == getParent(hwnd) && !placed) {
        POINT mine{0, 0}, theirs{0, 0};
        clientToScreen(hwnd, mine);
        clientToScreen(anchor, theirs);
        int x = 0, y = 0;
        SDL_GetWindowPosition(under, &x, &y);
        SDL_SetWindowPosition(window, x + d.shared.scale.displayLength(mine.x - theirs.x),
                              y + d.shared.scale.displayLength(mine.y - theirs.y));
    }
    SDL_SetWindowModalFor(window, under);
}

}  // namespace

// Takes a display window off the display. On Wayland the title bar the display library draws
// may still hand it an event the compositor sent before (a click on its close box activates
// the window as well), and a destroyed window's record there is read after it was freed: the
// window is hidden, which ends what it shows and takes, and destroyed with the display.
void DETAIL::destroyShown(DisplaySide& d, Shown& s)
{
    if (s.window && d.shared.wayland) {
        SDL_HideWindow(s.window);
        d.retired.push_back(s.window);
    } else if (s.window) {
        // Withdrawn first: the display library's destruction then finds it unmapped and does
        // not wait for its unmap.
        xWithdraw(s.window);
        SDL_DestroyWindow(s.window);
    }
    s.window = nullptr;
}

// Shows the display window restored. On X it is mapped here (xMap); on Wayland the display
// library restores and shows it, and keeps its record of the window's state right itself.
void DETAIL::bringUp(Shown& s)
{
    if (xMap(s))
        return;
    if (SDL_GetWindowFlags(s.window) & SDL_WINDOW_MINIMIZED)
        SDL_RestoreWindow(s.window);
    if (!(SDL_GetWindowFlags(s.window) & SDL_WINDOW_SHOWN))
        SDL_ShowWindow(s.window);
}

void DETAIL::bringToFront(Shown& s)
{
    bringUp(s);
    // Not mapped yet on X: the display library knows it as hidden and raises it only once it
    // learnt of the map.
    if (s.awaitingMap)
        s.raiseWhenMapped = true;
    else
        SDL_RaiseWindow(s.window);
}

void DETAIL::syncWindow(DisplaySide& d, HWND hwnd)
{
    auto it = d.shown.find(hwnd);
    bool ours = isWindow(hwnd) && getWindowThreadId(hwnd) == d.shared.thread && getRootWindow(hwnd) == hwnd;
    if (!ours) {
        if (it != d.shown.end()) {
            destroyShown(d, it->second);
            d.shown.erase(it);
        }
        return;
    }
    if (!isWindowVisible(hwnd)) {
        if (it != d.shown.end() && !it->second.hidden) {
            if (!xWithdraw(it->second.window))
                SDL_HideWindow(it->second.window);
            it->second.hidden = true;
            it->second.awaitingMap = it->second.raiseWhenMapped = false;
        }
        return;
    }
    // The state and the size in one read: a restore under way on the window's thread never
    // gives the minimised rectangle with the restored state.
    ShownState state;
    if (!readShownState(hwnd, state))
        return;
    // A minimise or restore by the window manager that the window has not taken yet is newer
    // than what the window says.
    const bool minimized =
        it != d.shown.end() && displayStateInFlight(d.shared, hwnd) ? it->second.minimized : state.minimized;
    // The display window shows the window at its normal size, minimised or not.
    const SIZE normal{std::max<LONG>(1, state.normalClient.cx), std::max<LONG>(1, state.normalClient.cy)};
    std::string title = utf16ToUtf8(getWindowText(hwnd));
    if (it == d.shown.end() || !it->second.window) {
        // Made again where an earlier display window stood (another client destroyed it).
        const bool placed = it != d.shown.end() && it->second.place.has_value();
        const SDL_Point place = placed ? *it->second.place : SDL_Point{0, 0};
        Shown s;
        s.width = normal.cx;
        s.height = normal.cy;
        if (placed)
            s.place = place;
        // A dialog frame (a message box) is a dialog to the window manager too: a close box
        // only, no minimise or maximise.
        const bool dialog = (getWindowExStyle(hwnd) & WS_EX_DLGMODALFRAME) != 0;
        SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL");
        s.window = SDL_CreateWindow(title.c_str(), placed ? place.x : int(SDL_WINDOWPOS_CENTERED),
                                    placed ? place.y : int(SDL_WINDOWPOS_CENTERED), d.shared.scale.displayLength(s.width),
                                    d.shared.scale.displayLength(s.height), SDL_WINDOW_HIDDEN);
        if (!s.window) {
            // A compositor that ended meanwhile fails it too (the GL library's start on it):
            // that is the display's end, said once by the program.
            if (!displayConnectionBroke(d))
                std::fprintf(stderr, "os: presenter: no display window (%s)\n", SDL_GetError());
            return;
        }
        s.id = SDL_GetWindowID(s.window);
        s.xwindow = xWindowOf(s.window).window;
        keepSize(hwnd, s.window, d.shared.scale.displayLength(s.width), d.shared.scale.displayLength(s.height));
        if (placed)
            standWhereMade(s.window);
        setTitle(s.window, title);
        s.title = title;
        keepOverAnchor(d, hwnd, s.window, placed);
        if (it != d.shown.end())
            it->second = std::move(s);
        else
            it = d.shown.emplace(hwnd, std::move(s)).first;
    }
    Shown& s = it->second;
    if (s.title != title) {
        setTitle(s.window, title);
        s.title = title;
    }
    syncIcon(hwnd, s);
    if (minimized) {
        // A display window made for a minimised window (its first was destroyed by another
        // client) comes minimised; the display library's minimise needs a window it has shown.
        if (s.hidden) {
            if (!mapMinimized(s.window)) {
                bringUp(s);
                SDL_MinimizeWindow(s.window);
            }
        } else if (!s.minimized && !xMinimize(s.window)) {
            SDL_MinimizeWindow(s.window);
        }
        s.hidden = false;
        s.minimized = true;
        s.awaitingMap = s.raiseWhenMapped = false;
        return;
    }
    const int width = normal.cx, height = normal.cy;
    if (width != s.width || height != s.height) {
        const int displayWidth = d.shared.scale.displayLength(width), displayHeight = d.shared.scale.displayLength(height);
        // The size hints first: a window manager holds a fixed window to them.
        keepSize(hwnd, s.window, displayWidth, displayHeight);
        if (!xResize(s.window, displayWidth, displayHeight))
            SDL_SetWindowSize(s.window, displayWidth, displayHeight);
        // The display library replaces the surface of a window whose size changed, and a new
        // surface gets all of the pixels (presentWindow).
        s.width = width;
        s.height = height;
    }
    if (s.hidden || s.minimized) {
        // A restore brings the window up with the focus, as the platform's does; a first show
        // leaves that to the window manager.
        const bool restore = s.minimized;
        if (restore)
            bringToFront(s);
        else
            bringUp(s);
        s.hidden = false;
        s.minimized = false;
        markAllDirty(d.shared, hwnd);
    }
}

// ---- Wayland only ---------------------------------------------------------------------------

namespace {

// The display library's facts about a display window on Wayland; false when it is not there.
bool onWayland(SDL_Window* window, SDL_SysWMinfo& wm)
{
    SDL_VERSION(&wm.version);
    return window && SDL_GetWindowWMInfo(window, &wm) && wm.subsystem == SDL_SYSWM_WAYLAND;
}

// The display library maps a window's frame before it gives the frame any size limits, and a
// tiling compositor decides from that first state whether the window floats: a fixed window's
// frame gets its size as its limits first. Called by the frame's map, on the display thread
// inside the display library's show.
void limitFrameBeforeItsMap(libdecor_frame* frame)
{
    DisplaySide* d = displaySide();
    xdg_toplevel* toplevel = libdecor_frame_get_xdg_toplevel(frame);
    if (!d || !d->shared.wayland || !toplevel)
        return;
    for (auto& [hwnd, s] : d->shown) {
        SDL_SysWMinfo wm;
        if (!onWayland(s.window, wm) || wm.info.wl.xdg_toplevel != toplevel)
            continue;
        if (!fixedOnTheDisplay(hwnd))
            return;
        libdecor_frame_set_min_content_size(frame, s.width, s.height);
        libdecor_frame_set_max_content_size(frame, s.width, s.height);
        xdg_toplevel_set_min_size(toplevel, s.width, s.height);
        xdg_toplevel_set_max_size(toplevel, s.width, s.height);
        return;
    }
}

}  // namespace

}  // namespace HA::OS

// The display library's map of a window's frame on Wayland, taken by the executable that links
// the presenter (the dynamic linker finds it before the frame library's own, which it calls).
extern "C" void libdecor_frame_map(libdecor_frame* frame)
{
    HA::OS::limitFrameBeforeItsMap(frame);
    using Map = void (*)(libdecor_frame*);
    static const auto map = reinterpret_cast<Map>(dlsym(RTLD_NEXT, "libdecor_frame_map"));
    if (map)
        map(frame);
}
