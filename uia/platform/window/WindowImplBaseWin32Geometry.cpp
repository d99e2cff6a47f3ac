/*
 * Reads and changes a Win32 window's position, size, restore rectangle and saved placement for
 * WindowImplBaseWin32. Top-level windows mostly go through the platform's window placement, so a
 * maximised or minimised window keeps its state while its restore rectangle is read or rewritten.
 * When the placement cannot be read, setWindowPos or the live window rectangle is used instead.
 * Client-area requests become outer rectangles by adding the frame, measured from the live window
 * or, when minimised, derived from the style. getSize, setSize and child positions are scaled by
 * getScaleFactor, and changes made to a non-normal window are followed by a kSizeStateNormal
 * event.
 */
#include "uia/platform/window/WindowImplBaseWin32.h"

#include <algorithm>
#include <cmath>

#include "os/windows/menus/Menu.h"
#include "os/windows/Monitors.h"
#include "os/windows/Window.h"
#include "uia/events/Events.h"
#include "uia/window/Monitor.h"

// Positions here are those of the platform's window placement: for top-level windows,
// work-area coordinates. The monitor look-ups work in screen coordinates, so points are
// moved by the work area's offset inside its monitor before them and back after.

namespace HA::UIA::DETAIL {

namespace {

// Distance kept between the clamped window corner and the right or bottom edge of the work area in
// setPosition.
constexpr int kEdgeMargin = 4;

// The frame around the client area: left, top, right and bottom widths.
OS::RECT frameOf(OS::HWND hwnd)
{
    // Measured from the live window: the client origin in screen coordinates is compared with the
    // outer rectangle. For example, outer {100, 50, 500, 450}, client origin (108, 81) and client
    // size 384 x 361 give the frame {8, 31, 8, 8}.
    OS::RECT outer{}, client{};
    OS::getWindowRect(hwnd, outer);
    OS::getClientRect(hwnd, client);
    OS::POINT origin{0, 0};
    OS::clientToScreen(hwnd, origin);
    return OS::RECT{origin.x - outer.left, origin.y - outer.top, outer.right - (origin.x + client.right),
                    outer.bottom - (origin.y + client.bottom)};
}

// The frame that the style, extended style and menu give.
OS::RECT styleFrameOf(OS::HWND hwnd)
{
    OS::RECT frame{0, 0, 0, 0};
    // Expanding an empty rectangle leaves left and top negative and right and bottom positive.
    // Negating the first two gives widths in the same form as frameOf, for example {-8, -31, 8, 8}
    // becomes {8, 31, 8, 8}.
    OS::adjustWindowRectEx(frame, OS::getWindowStyle(hwnd), OS::getMenu(hwnd) != nullptr, OS::getWindowExStyle(hwnd));
    return OS::RECT{-frame.left, -frame.top, frame.right, frame.bottom};
}

// Turns a requested rectangle into an outer window rectangle. A client rectangle is grown by the
// frame on each side. An outer rectangle is only copied across.
OS::RECT outerOf(OS::HWND hwnd, const GP::Rect& rect, bool client)
{
    OS::RECT r{rect.left, rect.top, rect.right, rect.bottom};
    if (client) {
        // A minimised window has no client area to measure the frame by.
        OS::RECT f = OS::isIconic(hwnd) ? styleFrameOf(hwnd) : frameOf(hwnd);
        r = OS::RECT{r.left - f.left, r.top - f.top, r.right + f.right, r.bottom + f.bottom};
    }
    return r;
}

bool placementOf(OS::HWND hwnd, OS::WINDOWPLACEMENT& p)
{
    // The structure is reset and its length set before every read, because the platform checks the
    // length field.
    p = OS::WINDOWPLACEMENT{};
    p.length = sizeof p;
    return OS::getWindowPlacement(hwnd, p);
}

bool isChild(OS::HWND hwnd) { return (OS::getWindowStyle(hwnd) & OS::WS_CHILD) != 0; }

// The offset of the work area inside the monitor nearest to a point (screen or work-area
// coordinates alike: the platform decides by the same point).
OS::POINT workOffsetAt(OS::POINT p)
{
    // If the monitor information cannot be read, the offset is (0, 0), so coordinates pass through
    // unchanged. A work area starting 48 pixels right of its monitor's left edge gives an x offset
    // of 48.
    OS::MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!OS::getMonitorInfo(OS::monitorFromPoint(p, OS::MONITOR_DEFAULTTONEAREST), info))
        return OS::POINT{0, 0};
    return OS::POINT{info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

OS::UINT showCommandKeepingState(OS::HWND hwnd)
{
    // Used as the show command of setWindowPlacement so that a visible window stays visible
    // without being activated, and a hidden one stays hidden.
    return OS::isWindowVisible(hwnd) ? OS::SW_SHOWNA : OS::SW_HIDE;
}

void moveRect(OS::RECT& r, int x, int y)
{
    // Keeps the width and height and moves the top-left corner to (x, y). For example, {10, 10,
    // 110, 60} moved to (200, 300) becomes {200, 300, 300, 350}.
    r = OS::RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
}

void sendNormalState(WindowImplBaseWin32& impl)
{
    SizeStateEventData state;
    state.state = kSizeStateNormal;
    impl.sendEvent(kEventSizeState, &state, false);
}

}  // namespace

// The size always comes from the current window and client rectangles. The origin comes from the
// placement when it can be read, so a top-level window reports work-area coordinates. Otherwise it
// is the screen position from getWindowRect.
void WindowImplBaseWin32::getRect(GP::Rect* rect, bool client)
{
    OS::RECT outer{}, inner{};
    OS::getWindowRect(mHwnd, outer);
    OS::getClientRect(mHwnd, inner);
    OS::WINDOWPLACEMENT p;
    OS::POINT origin{outer.left, outer.top};
    if (placementOf(mHwnd, p)) {
        // A maximised window reports its maximised position with negative coordinates raised to 0.
        // A minimised window reports its minimised position, and a normal one the corner of its
        // restore rectangle.
        if (isZoomed())
            origin = OS::POINT{std::max(0, p.ptMaxPosition.x), std::max(0, p.ptMaxPosition.y)};
        else if (isIconic())
            origin = p.ptMinPosition;
        else
            origin = OS::POINT{p.rcNormalPosition.left, p.rcNormalPosition.top};
    }
    if (!client) {
        *rect = GP::Rect{origin.x, origin.y, origin.x + (outer.right - outer.left), origin.y + (outer.bottom - outer.top)};
        return;
    }
    // The client rectangle starts after the measured left and top frame and has the client area's
    // size.
    OS::RECT f = frameOf(mHwnd);
    *rect = GP::Rect{origin.x + f.left, origin.y + f.top, origin.x + f.left + inner.right, origin.y + f.top + inner.bottom};
}

void WindowImplBaseWin32::setRect(const GP::Rect& rect, bool client)
{
    OS::RECT r = outerOf(mHwnd, rect, client);
    // A maximised or minimised window is not moved: only its restore rectangle is replaced, so the
    // new rectangle takes effect on restore.
    if (!isNormal()) {
        setNormalRect(GP::Rect{r.left, r.top, r.right, r.bottom}, false);
        sendNormalState(*this);
        return;
    }
    OS::WINDOWPLACEMENT p;
    // Without a placement the rectangle is set directly, keeping the z-order and activation.
    if (!placementOf(mHwnd, p)) {
        OS::setWindowPos(mHwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         OS::SWP_NOZORDER | OS::SWP_NOACTIVATE | (mDeferErase ? OS::SWP_DEFERERASE : 0));
        return;
    }
    // Replacing the restore rectangle of a normal window moves and sizes it at once.
    p.rcNormalPosition = r;
    p.showCmd = showCommandKeepingState(mHwnd);
    OS::setWindowPlacement(mHwnd, p);
}

void WindowImplBaseWin32::setPosition(GP::Point point, bool client)
{
    const OS::UINT deferErase = mDeferErase ? OS::SWP_DEFERERASE : 0;
    // A child window takes logical coordinates that are scaled and rounded to its parent's pixels,
    // with no clamping. With a scale of 1.5, (10, 21) becomes (15, 32).
    if (isChild(mHwnd)) {
        const float scale = getScaleFactor();
        OS::setWindowPos(mHwnd, nullptr, static_cast<int>(std::lroundf(static_cast<float>(point.x) * scale)),
                         static_cast<int>(std::lroundf(static_cast<float>(point.y) * scale)), 0, 0,
                         OS::SWP_NOSIZE | OS::SWP_NOZORDER | OS::SWP_NOACTIVATE | deferErase);
        return;
    }
    if (client) {
        // Subtracting the left and top frame turns a client corner into the outer corner.
        OS::RECT f = frameOf(mHwnd);
        point.x -= f.left;
        point.y -= f.top;
    }
    // Keep a corner of the window on the work area of the monitor for that point.
    const OS::POINT offset = workOffsetAt(OS::POINT{point.x, point.y});
    // The work-area point is moved into screen coordinates to find its monitor. The offset of that
    // monitor's own work area, back, converts the monitor's bounds back to work-area coordinates
    // for the limits below.
    const MonitorInfo monitor = monitorFor(GP::Point{point.x + offset.x, point.y + offset.y});
    const OS::POINT back = workOffsetAt(OS::POINT{monitor.monitor.left, monitor.monitor.top});
    // With work.bottom 1040 and back.y 0, y is limited to 1036. The x limit applies only to a
    // normal window.
    point.y = std::min(point.y, monitor.work.bottom - kEdgeMargin - back.y);
    if (isNormal())
        point.x = std::min(point.x, monitor.work.right - kEdgeMargin - back.x);

    OS::WINDOWPLACEMENT p;
    if (!isNormal()) {
        GP::Rect normal;
        getNormalRect(&normal, false);
        // A non-normal window keeps the size of its restore rectangle, which is moved to the
        // point.
        setNormalRect(GP::Rect{point.x, point.y, point.x + normal.width(), point.y + normal.height()}, false);
        sendNormalState(*this);
        return;
    }
    if (!placementOf(mHwnd, p)) {
        OS::setWindowPos(mHwnd, nullptr, point.x, point.y, 0, 0,
                         OS::SWP_NOSIZE | OS::SWP_NOZORDER | OS::SWP_NOACTIVATE | deferErase);
        return;
    }
    // Only the corner moves; the size of the restore rectangle is kept.
    moveRect(p.rcNormalPosition, point.x, point.y);
    p.showCmd = showCommandKeepingState(mHwnd);
    OS::setWindowPlacement(mHwnd, p);
}

Size WindowImplBaseWin32::getSize(bool client)
{
    GP::Rect r;
    getRect(&r, client);
    const float scale = getScaleFactor();
    // Pixels are divided by the scale: a 300-pixel width at a scale of 1.5 reports 200.
    return Size{static_cast<int>(std::lroundf(static_cast<float>(r.width()) / scale)),
                static_cast<int>(std::lroundf(static_cast<float>(r.height()) / scale))};
}

void WindowImplBaseWin32::setSize(Size size, bool client)
{
    const float scale = getScaleFactor();
    // Logical units are multiplied by the scale and rounded, so 200 at 1.25 gives 250 pixels.
    int width = static_cast<int>(std::lroundf(static_cast<float>(size.width) * scale));
    int height = static_cast<int>(std::lroundf(static_cast<float>(size.height) * scale));
    if (client) {
        // Growing a zero-origin client rectangle by the frame gives the outer width and height to
        // apply.
        const OS::RECT outer = outerOf(mHwnd, GP::Rect{0, 0, width, height}, true);
        width = outer.right - outer.left;
        height = outer.bottom - outer.top;
    }
    if (isNormal()) {
        // A normal window is resized in place, with its position, z-order and activation kept.
        OS::setWindowPos(mHwnd, nullptr, 0, 0, width, height,
                         OS::SWP_NOMOVE | OS::SWP_NOZORDER | OS::SWP_NOACTIVATE | (mDeferErase ? OS::SWP_DEFERERASE : 0));
        return;
    }
    OS::WINDOWPLACEMENT p;
    if (placementOf(mHwnd, p)) {
        // A non-normal window gets the new size on its restore rectangle, with that rectangle's
        // corner kept.
        p.rcNormalPosition.right = p.rcNormalPosition.left + width;
        p.rcNormalPosition.bottom = p.rcNormalPosition.top + height;
        // The window is re-shown in its current state: hidden stays hidden, maximised stays
        // maximised, and anything else is shown minimised without activation.
        p.showCmd = showCommandKeepingState(mHwnd) == OS::SW_HIDE ? OS::SW_HIDE
                    : isZoomed()                                   ? OS::SW_SHOWMAXIMIZED
                                                                   : OS::SW_SHOWMINNOACTIVE;
        OS::setWindowPlacement(mHwnd, p);
    }
    // The event is sent even when the placement could not be read.
    sendNormalState(*this);
}

void WindowImplBaseWin32::getNormalRect(GP::Rect* rect, bool client)
{
    // The restore rectangle itself: a size taken from the current client area would give a
    // maximised window's size to the restore rectangle of the next setNormalRect.
    OS::WINDOWPLACEMENT p;
    // Without a placement the current rectangle is the only one available.
    if (!placementOf(mHwnd, p)) {
        getRect(rect, client);
        return;
    }
    const OS::RECT& n = p.rcNormalPosition;
    GP::Rect r{n.left, n.top, n.right, n.bottom};
    if (client) {
        OS::RECT frame{0, 0, 0, 0};
        OS::adjustWindowRectEx(frame, OS::getWindowStyle(mHwnd), OS::getMenu(mHwnd) != nullptr,
                               OS::getWindowExStyle(mHwnd));
        // The style frame is removed, not the measured one, because the restore rectangle may not
        // match what is on screen.
        r = GP::Rect{r.left - frame.left, r.top - frame.top, r.right - frame.right, r.bottom - frame.bottom};
    }
    *rect = r;
}

void WindowImplBaseWin32::setNormalRect(const GP::Rect& rect, bool client)
{
    OS::WINDOWPLACEMENT p;
    // Nothing changes if the placement cannot be read.
    if (!placementOf(mHwnd, p))
        return;
    p.rcNormalPosition = outerOf(mHwnd, rect, client);
    // The show command repeats the current state, so writing the restore rectangle neither
    // restores, activates nor shows the window.
    if (!OS::isWindowVisible(mHwnd))
        p.showCmd = OS::SW_HIDE;
    else
        p.showCmd = isZoomed() ? OS::SW_SHOWMAXIMIZED : isIconic() ? OS::SW_SHOWMINNOACTIVE : OS::SW_SHOWNA;
    OS::setWindowPlacement(mHwnd, p);
}

void WindowImplBaseWin32::getPlacement(WindowPlacement* placement)
{
    OS::WINDOWPLACEMENT p;
    // If the placement cannot be read, the structure is left exactly as the caller passed it.
    if (!placementOf(mHwnd, p))
        return;
    // The state codes are 0 hidden, 1 normal, 2 minimised and 3 maximised. setPlacement maps these
    // same codes back to show commands.
    placement->state = !OS::isWindowVisible(mHwnd) ? 0 : isZoomed() ? 3 : isIconic() ? 2 : 1;
    placement->x = p.rcNormalPosition.left;
    placement->y = p.rcNormalPosition.top;
    const OS::DWORD style = OS::getWindowStyle(mHwnd);
    const OS::DWORD exStyle = OS::getWindowExStyle(mHwnd);
    OS::RECT frame{0, 0, 0, 0};
    OS::adjustWindowRectEx(frame, style, OS::getMenu(mHwnd) != nullptr, exStyle);
    // Width and height are the restore rectangle's size minus the style frame, which is the client
    // size of the restored window.
    placement->width = (p.rcNormalPosition.right - p.rcNormalPosition.left) - (frame.right - frame.left);
    placement->height = (p.rcNormalPosition.bottom - p.rcNormalPosition.top) - (frame.bottom - frame.top);
    // The minimised position is copied only when at least one coordinate is not negative;
    // otherwise minX and minY keep their previous values.
    if (p.ptMinPosition.x >= 0 || p.ptMinPosition.y >= 0) {
        placement->minX = p.ptMinPosition.x;
        placement->minY = p.ptMinPosition.y;
    }
    // Places a window in one of the layers 3, 10, 5, 4 or 0 according to its style bits, checked
    // in that order.
    auto layerOf = [](OS::DWORD s, OS::DWORD ex) {
        if (ex & 0x40)
            return 3;
        if ((s & OS::WS_POPUP) && (ex & OS::WS_EX_TOOLWINDOW))
            return (ex & OS::WS_EX_NOACTIVATE) ? 10 : 5;
        return (ex & OS::WS_EX_TOPMOST) ? 4 : 0;
    };
    placement->layer = layerOf(style, exStyle);
    // Windows of the same layer directly above this one.
    const std::vector<OS::HWND> order = isChild(mHwnd) ? OS::getChildWindows(OS::getParent(mHwnd))
                                                       : OS::getTopLevelWindows();
    // The window's index is counted as the unbroken run of windows of the same layer just before
    // it in the list of its siblings or of top-level windows.
    auto self = std::find(order.begin(), order.end(), mHwnd);
    int above = 0;
    for (auto it = self; it != order.begin();) {
        --it;
        if (layerOf(OS::getWindowStyle(*it), OS::getWindowExStyle(*it)) != placement->layer)
            break;
        ++above;
    }
    // A window missing from the list gets 0.
    placement->zIndex = self == order.end() ? 0 : above;
}

void WindowImplBaseWin32::setPlacement(const WindowPlacement& placement)
{
    OS::WINDOWPLACEMENT p;
    if (!placementOf(mHwnd, p))
        return;
    int width = placement.width, height = placement.height;
    // The monitor list is refreshed before the desktop bounds and the monitor look-ups below are
    // read.
    ensureMonitorList();
    const GP::Rect desktop = virtualDesktopBounds();
    // A size that is negative or larger than the whole virtual desktop is dropped, so only the
    // position is applied.
    if (width > desktop.width() || height > desktop.height() || width < 0 || height < 0)
        width = height = 0;
    // Coordinates below -9999 mean that no position is given.
    if (placement.x >= -9999 && placement.y >= -9999) {
        int x = placement.x, y = placement.y;
        const OS::POINT offset = workOffsetAt(OS::POINT{x, y});
        // The position is kept while its top-left or top-right corner lies on some monitor. If
        // neither does, it moves to the top-left of the work area of the monitor chosen by
        // monitorFor.
        if (!monitorAt(GP::Point{x + offset.x, y + offset.y}).valid &&
            !monitorAt(GP::Point{x + width + offset.x, y + offset.y}).valid) {
            const MonitorInfo monitor = monitorFor(GP::Point{x + offset.x, y + offset.y});
            const OS::POINT back = workOffsetAt(OS::POINT{monitor.monitor.left, monitor.monitor.top});
            x = monitor.work.left - back.x;
            y = monitor.work.top - back.y;
        }
        moveRect(p.rcNormalPosition, x, y);
    }
    // The stored size is a client size, so it is grown by the style frame before it replaces the
    // restore rectangle's extent from its new corner.
    if (width > 0 || height > 0) {
        OS::RECT outer{0, 0, width, height};
        OS::adjustWindowRectEx(outer, OS::getWindowStyle(mHwnd), OS::getMenu(mHwnd) != nullptr,
                               OS::getWindowExStyle(mHwnd));
        p.rcNormalPosition.right = p.rcNormalPosition.left + (outer.right - outer.left);
        p.rcNormalPosition.bottom = p.rcNormalPosition.top + (outer.bottom - outer.top);
    }
    if (placement.minX >= -9999 && placement.minY >= -9999) {
        p.ptMinPosition = OS::POINT{placement.minX, placement.minY};
        // The flag makes the platform apply ptMinPosition instead of choosing its own.
        p.flags |= OS::WPF_SETMINPOSITION;
    }
    static const OS::UINT commands[] = {OS::SW_HIDE, OS::SW_RESTORE, OS::SW_SHOWMINIMIZED, OS::SW_SHOWMAXIMIZED};
    // A state outside 0 to 3 keeps the current visibility without activating the window.
    if (placement.state >= 0 && placement.state <= 3)
        p.showCmd = commands[placement.state];
    else
        p.showCmd = showCommandKeepingState(mHwnd);
    OS::setWindowPlacement(mHwnd, p);
}

}  // namespace HA::UIA::DETAIL
