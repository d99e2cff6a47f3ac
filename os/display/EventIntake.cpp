// Takes the display's events into the window's thread queue as the platform's messages: finds
// the window a display window shows, gives a disabled window's keys to its modal box, and
// hands each event with the window's facts to the translation (InputTranslation.cpp), whose
// actions it carries out; a window manager's minimise or restore reaches the window as from
// its system menu. Presenter's thread only; it makes, sizes and destroys no display window and
// puts no pixels: what must be shown again is noted.

#include <SDL.h>

#include "os/display/InputTranslation.h"
#include "os/display/detail/PresenterState.h"
#include "os/windows/Message.h"
#include "os/windows/Window.h"
#include "os/windows/input/MouseTracking.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

thread_local bool tTakingEvent = false;

HWND windowOfDisplay(Presenter& p, Uint32 id)
{
    for (auto& [hwnd, s] : p.shown)
        if (s.id == id)
            return hwnd;
    return nullptr;
}

Uint32 displayWindowIdOf(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT:
        return e.window.windowID;
    case SDL_MOUSEMOTION:
        return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return e.button.windowID;
    case SDL_MOUSEWHEEL:
        return e.wheel.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return e.key.windowID;
    default:
        return 0;
    }
}

bool isKeyEvent(const SDL_Event& e)
{
    return e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
}

// What a window under a modal box takes all the same: what the display did to its display window.
bool isExposeEvent(const SDL_Event& e)
{
    if (e.type != SDL_WINDOWEVENT)
        return false;
    switch (e.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        return true;
    default:
        return false;
    }
}

// Raises the shown windows that take input above a disabled one, and activates them.
void raiseEnabled(Presenter& p, HWND disabled)
{
    for (auto& [hwnd, s] : p.shown)
        if (hwnd != disabled && !s.hidden && isWindowEnabled(hwnd)) {
            SDL_RaiseWindow(s.window);
            setForegroundWindow(hwnd);
        }
}

// Where the pointer is, for a leave report that the window asks for only after the pointer
// left (its move and the leave were taken in one turn).
void notePointerCrossing(Presenter& p, HWND hwnd, const SDL_Event& e)
{
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_LEAVE) {
        notePointerLeft(hwnd);
    } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_ENTER) {
        notePointerCameIn(hwnd);
    } else if (e.type == SDL_MOUSEMOTION) {
        // A held button's moves go on beyond the window.
        const Shown& s = p.shown[hwnd];
        if (e.motion.x >= 0 && e.motion.y >= 0 && e.motion.x < p.scale.displayLength(s.width) &&
            e.motion.y < p.scale.displayLength(s.height))
            notePointerCameIn(hwnd);
    }
}

}  // namespace

namespace DETAIL {

bool takeEvent(Presenter& p, const SDL_Event& e)
{
    if (e.type == p.wakeEvent) {
        p.wakePending.store(false);
        return false;
    }
    if (e.type == SDL_SYSWMEVENT && e.syswm.msg) {
        showAgainIfGone(p, *e.syswm.msg);
        return false;
    }
    if (e.type == SDL_QUIT && p.wayland) {
        noteWaylandEnd(p);
        return false;
    }
    HWND hwnd = windowOfDisplay(p, displayWindowIdOf(e));
    if (!hwnd)
        return false;
    notePointerCrossing(p, hwnd, e);
    if (!isWindowEnabled(hwnd) && !isExposeEvent(e)) {
        // A window under a modal box takes no input: keys go to the focus window (the box),
        // as they do on the platform; a click on it brings the box up.
        HWND focus = getFocus();
        HWND focusRoot = focus ? getRootWindow(focus) : nullptr;
        if (isKeyEvent(e) && focusRoot && isWindowEnabled(focus) && p.shown.count(focusRoot)) {
            hwnd = focusRoot;
        } else {
            if (e.type == SDL_MOUSEBUTTONDOWN ||
                (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED))
                raiseEnabled(p, hwnd);
            return false;
        }
    }
    Shown& s = p.shown[hwnd];
    // Mouse input goes to the window holding the capture, keys to the focus window.
    HWND target = hwnd;
    if (isKeyEvent(e)) {
        HWND focus = getFocus();
        if (focus && getRootWindow(focus) == hwnd)
            target = focus;
    } else if (HWND capture = getCapture(); capture && getRootWindow(capture) == hwnd) {
        target = capture;
    }
    InputContext context;
    POINT origin{0, 0};
    clientToScreen(hwnd, origin);
    context.clientOrigin = origin;
    context.doubleClicks = (getClassStyle(target) & CS_DBLCLKS) != 0;
    context.leaveTracked = isMouseLeaveTracked(hwnd);
    context.modifiers = static_cast<std::uint16_t>(SDL_GetModState());
    context.scale = p.scale;
    context.windowSize = SIZE{s.width, s.height};
    bool queued = false;
    tTakingEvent = true;
    for (const InputAction& a : translateInputEvent(e, context, s.input)) {
        switch (a.kind) {
        case InputAction::eKind::QueueInput:
            queued =
                queueInputMessage(a.message == WM_MOUSELEAVE ? hwnd : target, a.message, a.wParam, a.lParam) || queued;
            break;
        case InputAction::eKind::Post:
            queued = postMessage(hwnd, a.message, a.wParam, a.lParam) || queued;
            break;
        case InputAction::eKind::Foreground:
            setForegroundWindow(hwnd);
            break;
        case InputAction::eKind::OtherApplication:
            activateOtherApplication();
            break;
        case InputAction::eKind::ShowAgain:
            markAllDirty(p, hwnd);
            break;
        case InputAction::eKind::LeaveTaken:
            takeMouseLeaveTracking(hwnd);
            break;
        // The window manager minimised or restored it: the window learns it at once, as from
        // its system menu, so that no later sync undoes it. What the presenter did itself is
        // known already, and a notice that the display window's state has since left behind
        // (a raise came after it) is dropped.
        case InputAction::eKind::Minimized:
            if (!s.minimized && (SDL_GetWindowFlags(s.window) & SDL_WINDOW_MINIMIZED)) {
                s.minimized = true;
                s.minimizedByDisplay = true;
                sendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
                queued = true;
            }
            break;
        case InputAction::eKind::Restored:
            if (s.minimized && !(SDL_GetWindowFlags(s.window) & SDL_WINDOW_MINIMIZED)) {
                s.minimized = false;
                s.minimizedByDisplay = false;
                markAllDirty(p, hwnd);
                sendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
                queued = true;
            }
            break;
        }
    }
    tTakingEvent = false;
    return queued;
}

bool takingEvent()
{
    return tTakingEvent;
}

}  // namespace DETAIL

}  // namespace HA::OS
