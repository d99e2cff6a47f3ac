// Takes the display's events into the window's thread queue as the platform's messages. On
// the display thread: finds the window a display window shows, does itself what needs no
// window thread (a display window another client destroyed or first mapped, the compositor's end,
// an expose: the pixels go again) and hands the rest, with what only it can read, to the
// window thread. On the window thread: gives a disabled window's keys to its modal box, and
// hands each event with the window's facts to the translation (InputTranslation.cpp), whose
// actions it carries out; a window manager's minimise or restore reaches the window as from
// its system menu, and its move moves the window. It makes, sizes and destroys no display
// window and puts no pixels: what must be shown again is noted.

#include <SDL.h>

#include "os/display/InputTranslation.h"
#include "os/display/detail/DisplaySide.h"
#include "os/display/detail/WindowSide.h"
#include "os/windows/Message.h"
#include "os/windows/Window.h"
#include "os/windows/input/MouseTracking.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

thread_local bool tTakingEvent = false;

HWND windowOfDisplay(DisplaySide& d, Uint32 id)
{
    for (auto& [hwnd, s] : d.shown)
        if (s.window && s.id == id)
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

// What the display did to a display window that only asks for its pixels again.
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
        return true;
    default:
        return false;
    }
}

// The thread's shown windows that take input above a disabled one come up and are activated.
void raiseEnabled(WindowSide& w, HWND disabled)
{
    for (HWND hwnd : getTopLevelWindows()) {
        if (hwnd == disabled || getWindowThreadId(hwnd) != w.shared.thread || !isWindowVisible(hwnd) ||
            !isWindowEnabled(hwnd))
            continue;
        {
            std::lock_guard<std::mutex> lock(w.shared.notesMutex);
            w.shared.raise.insert(hwnd);
            w.shared.changed.insert(hwnd);
        }
        wakeDisplay(w.shared);
        setForegroundWindow(hwnd);
    }
}

// Where the pointer is, for a leave report that the window asks for only after the pointer
// left (its move and the leave were taken in one turn).
void notePointerCrossing(WindowSide& w, HWND hwnd, const SDL_Event& e)
{
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_LEAVE) {
        notePointerLeft(hwnd);
    } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_ENTER) {
        notePointerCameIn(hwnd);
    } else if (e.type == SDL_MOUSEMOTION) {
        // A held button's moves go on beyond the window.
        RECT client{};
        getClientRect(hwnd, client);
        if (e.motion.x >= 0 && e.motion.y >= 0 && e.motion.x < w.shared.scale.displayLength(client.right) &&
            e.motion.y < w.shared.scale.displayLength(client.bottom))
            notePointerCameIn(hwnd);
    }
}

// The window manager's minimise or restore of a display window, once it is sure: a display
// window that another client destroyed was unmapped first, which reads as a minimise and is
// none, unless the window manager then set its state (`sure`, readXEvent: the display library's
// record of a window that is gone says nothing); a notice that the display window's state has
// since left behind (a raise came after it) is dropped. The display thread's record follows at
// once; the window, on its thread.
void takeMinimiseOrRestore(DisplaySide& d, HWND hwnd, Shown& s, bool minimized, bool sure = false)
{
    // A hidden display window was withdrawn by the display thread, which the display library
    // reports as a minimise.
    if (minimized == s.minimized || s.hidden)
        return;
    if (!sure) {
        if (minimized && !stillOnTheXServer(s)) {
            s.unmapUnsure = true;
            return;
        }
        const bool displayMinimized = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_MINIMIZED) != 0;
        if (displayMinimized != minimized)
            return;
    }
    s.minimized = minimized;
    if (!minimized)
        markAllDirty(d.shared, hwnd);
    {
        std::lock_guard<std::mutex> lock(d.shared.notesMutex);
        ++d.shared.displayStateInFlight[hwnd];
    }
    DisplayInput input;
    input.kind = minimized ? DisplayInput::eKind::Minimized : DisplayInput::eKind::Restored;
    input.hwnd = hwnd;
    handToWindowThread(d.shared, input);
}

// What an X event tells beyond the display library's events: a minimise the display thread
// was unsure of, or where the window manager placed the display window, which the window's
// place follows.
void takeXNews(DisplaySide& d, const XWindowNews& news)
{
    if (!news.hwnd)
        return;
    Shown& s = d.shown[news.hwnd];
    if (news.minimizedAfterAll)
        takeMinimiseOrRestore(d, news.hwnd, s, true, true);
    if (news.place) {
        s.place = news.place;
        DisplayInput input;
        input.kind = DisplayInput::eKind::Moved;
        input.hwnd = news.hwnd;
        input.event.type = SDL_WINDOWEVENT;
        input.event.window.event = SDL_WINDOWEVENT_MOVED;
        input.event.window.windowID = s.id;
        input.event.window.data1 = news.place->x;
        input.event.window.data2 = news.place->y;
        handToWindowThread(d.shared, input);
    }
}

// The window manager moved the display window: the window's client area stands where the
// display window's does (at the window's scale), as the platform's window keeps the place it
// was moved to. A minimised window stands nowhere on the screen: a move that comes after its
// minimise is dropped.
bool takeMove(WindowSide& w, HWND hwnd, const SDL_Event& e)
{
    if (!isWindow(hwnd) || isIconic(hwnd))
        return false;
    InputContext context;
    context.scale = w.shared.scale;
    bool moved = false;
    for (const InputAction& a : translateInputEvent(e, context, w.inputs[hwnd])) {
        if (a.kind != InputAction::eKind::Moved)
            continue;
        POINT origin{0, 0};
        clientToScreen(hwnd, origin);
        RECT rect{};
        getWindowRect(hwnd, rect);
        const int dx = xOfLParam(a.lParam) - origin.x, dy = yOfLParam(a.lParam) - origin.y;
        if (dx == 0 && dy == 0)
            continue;
        tTakingEvent = true;
        moved = setWindowPos(hwnd, nullptr, rect.left + dx, rect.top + dy, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) ||
                moved;
        tTakingEvent = false;
    }
    return moved;
}

}  // namespace

namespace DETAIL {

void takeOnDisplay(DisplaySide& d, const SDL_Event& e)
{
    if (e.type == SDL_SYSWMEVENT && e.syswm.msg) {
        noteMapped(d, *e.syswm.msg);
        takeXNews(d, readXEvent(d, *e.syswm.msg));
        showAgainIfGone(d, *e.syswm.msg);
        return;
    }
    if (e.type == SDL_QUIT && d.shared.wayland) {
        noteWaylandEnd(d, d.waylandConnection);
        return;
    }
    HWND hwnd = windowOfDisplay(d, displayWindowIdOf(e));
    if (!hwnd)
        return;
    if (isExposeEvent(e)) {
        markAllDirty(d.shared, hwnd);
        Shown& s = d.shown[hwnd];
        // A display window made minimised (mapMinimized) is not minimised in the display
        // library's record, which reports the window manager's restore, its map, as a show
        // alone; so it reports the window manager's taking it in minimised too, when that maps
        // it inside a frame that stays unmapped: only a display window that shows is restored.
        if (!d.shared.wayland && e.window.event == SDL_WINDOWEVENT_SHOWN && s.minimized && viewableOnTheXServer(s))
            takeMinimiseOrRestore(d, hwnd, s, false);
        return;
    }
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_RESTORED)) {
        takeMinimiseOrRestore(d, hwnd, d.shown[hwnd], e.window.event == SDL_WINDOWEVENT_MINIMIZED);
        return;
    }
    DisplayInput input;
    input.hwnd = hwnd;
    input.event = e;
    input.modifiers = static_cast<std::uint16_t>(SDL_GetModState());
    handToWindowThread(d.shared, input);
}

bool takeDisplayInput(WindowSide& w, const DisplayInput& input)
{
    HWND hwnd = input.hwnd;
    if (input.kind == DisplayInput::eKind::Moved)
        return takeMove(w, hwnd, input.event);
    if (input.kind != DisplayInput::eKind::Event) {
        bool sent = false;
        if (isWindow(hwnd)) {
            const bool minimize = input.kind == DisplayInput::eKind::Minimized;
            if (minimize != isIconic(hwnd)) {
                tTakingEvent = true;
                sendMessage(hwnd, WM_SYSCOMMAND, minimize ? SC_MINIMIZE : SC_RESTORE, 0);
                tTakingEvent = false;
                sent = true;
            }
        }
        {
            std::lock_guard<std::mutex> lock(w.shared.notesMutex);
            if (--w.shared.displayStateInFlight[hwnd] <= 0)
                w.shared.displayStateInFlight.erase(hwnd);
            w.shared.changed.insert(hwnd);
        }
        wakeDisplay(w.shared);
        return sent;
    }
    if (!isWindow(hwnd))
        return false;
    const SDL_Event& e = input.event;
    notePointerCrossing(w, hwnd, e);
    if (!isWindowEnabled(hwnd)) {
        // A window under a modal box takes no input: keys go to the focus window (the box),
        // as they do on the platform; a click on it brings the box up.
        HWND focus = getFocus();
        HWND focusRoot = focus ? getRootWindow(focus) : nullptr;
        if (isKeyEvent(e) && focusRoot && isWindowEnabled(focus) && isWindowVisible(focusRoot) &&
            getWindowThreadId(focusRoot) == w.shared.thread) {
            hwnd = focusRoot;
        } else {
            if (e.type == SDL_MOUSEBUTTONDOWN ||
                (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED))
                raiseEnabled(w, hwnd);
            return false;
        }
    }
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
    context.modifiers = input.modifiers;
    context.scale = w.shared.scale;
    RECT client{};
    getClientRect(hwnd, client);
    context.windowSize = SIZE{client.right, client.bottom};
    bool queued = false;
    tTakingEvent = true;
    for (const InputAction& a : translateInputEvent(e, context, w.inputs[hwnd])) {
        switch (a.kind) {
        case InputAction::eKind::QueueInput:
            // A leave and a close are the window's own, whoever holds the capture.
            queued = queueInputMessage(a.message == WM_MOUSELEAVE || a.message == WM_SYSCOMMAND ? hwnd : target,
                                       a.message, a.wParam, a.lParam) ||
                     queued;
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
            markAllDirty(w.shared, hwnd);
            break;
        case InputAction::eKind::LeaveTaken:
            takeMouseLeaveTracking(hwnd);
            break;
        // Taken on the display thread, which hands them over as their own kinds.
        case InputAction::eKind::Minimized:
        case InputAction::eKind::Restored:
        case InputAction::eKind::Moved:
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
