#include "os/windows/Window.h"

#include <algorithm>

#include "os/kernel/Kernel.h"
#include "os/windows/DisplayHooks.h"
#include "os/windows/Message.h"
#include "os/windows/Monitors.h"
#include "os/windows/detail/WindowState.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

// Fixed frame metrics used by frameInsets, and the parked rectangle and minimum tracking size that
// minimised and resizable windows get.
constexpr int kCaptionHeight = 23;
constexpr int kMenuHeight = 20;
constexpr POINT kIconicPosition{-32000, -32000};
constexpr SIZE kIconicSize{160, 28};
constexpr POINT kMinTrackSize{136, 39};

// Returns the frame widths on each side, not a rectangle. Only one border kind counts, chosen in
// this order, and a client edge adds 2 to it. For example, WS_OVERLAPPEDWINDOW gives {8, 31, 8,
// 8}: 8 for the sizing frame, plus 23 at the top for the caption.
RECT frameInsets(DWORD style, DWORD exStyle, bool hasMenu)
{
    int border = 0;
    if (style & WS_THICKFRAME)
        border = 8;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        border = 3;
    else if (style & WS_BORDER)
        border = 1;
    if (exStyle & WS_EX_CLIENTEDGE)
        border += 2;
    int top = border;
    // Both caption bits must be set, because WS_CAPTION is made of WS_BORDER and WS_DLGFRAME and
    // either one alone is not a caption.
    if ((style & WS_CAPTION) == WS_CAPTION)
        top += kCaptionHeight;
    if (hasMenu && !(style & WS_CHILD))
        top += kMenuHeight;
    return RECT{border, top, border, border};
}

// The monitor that holds a point, else the nearest one.
const MonitorDesc* monitorNear(const MonitorLayout& layout, POINT p)
{
    const MonitorDesc* best = nullptr;
    long long bestDistance = 0;
    for (const MonitorDesc& m : layout.monitors) {
        // The squared distance from the point to the rectangle. Right and bottom edges are
        // exclusive, so a point on x == right is already 1 pixel outside. On equal distances the
        // earlier monitor in the layout wins, and an empty layout gives null.
        long long dx = p.x < m.monitor.left ? m.monitor.left - p.x : p.x >= m.monitor.right ? p.x - m.monitor.right + 1 : 0;
        long long dy = p.y < m.monitor.top ? m.monitor.top - p.y : p.y >= m.monitor.bottom ? p.y - m.monitor.bottom + 1 : 0;
        long long distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) {
            best = &m;
            bestDistance = distance;
        }
    }
    return best;
}

// Work-area coordinates of a monitor start at its work area's top-left corner: the
// distance of that corner from the monitor's.
POINT workOffsetNear(POINT p)
{
    const MonitorLayout layout = monitorLayout();
    const MonitorDesc* m = monitorNear(layout, p);
    if (!m)
        return POINT{0, 0};
    // For the primary monitor in the tests, with its work area starting at x 40, this is (40, 0),
    // so a window at screen x 140 has placement x 100.
    return POINT{m->work.left - m->monitor.left, m->work.top - m->monitor.top};
}

RECT workAreaNear(POINT p)
{
    const MonitorLayout layout = monitorLayout();
    const MonitorDesc* m = monitorNear(layout, p);
    // Without any monitor in the layout, this falls back to the single work area from getWorkArea.
    return m ? m->work : getWorkArea();
}

// Placement coordinates of top-level windows other than tool windows are work-area
// coordinates; of the others, those of their parent.
bool usesWorkAreaCoordinates(const WindowRec& w)
{
    return isTopLevel(w) && !(w.exStyle & WS_EX_TOOLWINDOW);
}

}  // namespace

namespace DETAIL {

// If the frame is larger than the rectangle, right and bottom are held at left and top, so the
// result has zero size and is never inverted.
void shrinkByFrame(RECT& r, const WindowRec& w)
{
    RECT f = frameInsets(w.style, w.exStyle, w.menu != nullptr);
    r.left += f.left;
    r.top += f.top;
    r.right = std::max(r.left, r.right - f.right);
    r.bottom = std::max(r.top, r.bottom - f.bottom);
}

}  // namespace DETAIL

namespace {

// Screen offset of a window's coordinate space (its parent's client origin).
POINT originOfLocked(const WindowRec& w)
{
    POINT o{0, 0};
    HWND p = w.parent;
    // Adds up each ancestor's client origin, because every rect is stored relative to its parent's
    // client area. An ancestor that can no longer be found ends the sum.
    while (p) {
        auto parent = findWindowLocked(p);
        if (!parent)
            break;
        o.x += parent->client.left;
        o.y += parent->client.top;
        p = parent->parent;
    }
    return o;
}

void invalidateAllLocked(WindowRec& w, bool erase)
{
    // erase is only ever turned on here, so an earlier request to erase survives a later one that
    // does not ask for it. The update region is the whole client area, in client coordinates.
    w.hasUpdate = true;
    w.eraseUpdate = w.eraseUpdate || erase;
    w.update = RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top};
    Clock::notifyAll();
}

}  // namespace

namespace DETAIL {

LRESULT sendRecord(HWND hwnd, UINT message, WPARAM wParam, const void* record)
{
    return sendMessage(hwnd, message, wParam, reinterpret_cast<LPARAM>(record));
}

// Copies the state under the lock and sends WM_SIZE and WM_MOVE only after the lock is released. A
// minimised window reports size 0. WM_MOVE carries the client origin in the parent's coordinates.
void sendSizeAndMove(HWND hwnd, bool sized, bool moved)
{
    RECT client{};
    POINT origin{};
    bool minimized = false, maximized = false;
    {
        auto lock = kernelLock();
        auto w = findWindowLocked(hwnd);
        if (!w)
            return;
        client = w->client;
        origin = POINT{client.left, client.top};
        minimized = w->minimized;
        maximized = w->maximized;
    }
    if (sized) {
        WPARAM kind = minimized ? SIZE_MINIMIZED : maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        LPARAM size = minimized ? 0 : makeLParam(client.right - client.left, client.bottom - client.top);
        sendMessage(hwnd, WM_SIZE, kind, size);
    }
    if (moved)
        sendMessage(hwnd, WM_MOVE, 0, makeLParam(origin.x, origin.y));
}

MINMAXINFO defaultMinMaxInfoLocked(const WindowRec& w)
{
    RECT f = frameInsets(w.style, w.exStyle, w.menu != nullptr);
    // A window is maximised over the work area of its monitor.
    const RECT& normal = (w.minimized || w.maximized) ? w.normalRect : w.rect;
    const RECT workArea = isTopLevel(w) ? workAreaNear(POINT{normal.left, normal.top}) : getWorkArea();
    const SIZE screen = getScreenSize();
    MINMAXINFO mmi{};
    // The frame lies outside the work area on the left, right and bottom, but the caption stays
    // inside. With insets {8, 31, 8, 8} and a work area of 1050 pixels from y 30, the window is
    // 1066 tall at y 22, and the client area is 1027 tall at y 53.
    mmi.ptMaxSize = POINT{workArea.right - workArea.left + f.left + f.right,
                          workArea.bottom - workArea.top + f.left + f.bottom};
    mmi.ptMaxPosition = POINT{workArea.left - f.left, workArea.top - f.left};
    if (w.style & WS_THICKFRAME)
        mmi.ptMinTrackSize = kMinTrackSize;
    mmi.ptMaxTrackSize = POINT{screen.cx + f.left + f.right, screen.cy + f.left + f.bottom};
    return mmi;
}

void constrainToMinMax(HWND hwnd, WINDOWPOS& pos)
{
    MINMAXINFO mmi{};
    {
        auto lock = kernelLock();
        auto w = findWindowLocked(hwnd);
        // Only resizable top-level windows are held to their tracking sizes, and not while minimised.
        const bool minimized = w && w->minimizing ? *w->minimizing : w && w->minimized;
        if (!w || !isTopLevel(*w) || !(w->style & WS_THICKFRAME) || minimized || (pos.flags & SWP_NOSIZE))
            return;
        mmi = defaultMinMaxInfoLocked(*w);
    }
    sendRecord(hwnd, WM_GETMINMAXINFO, 0, &mmi);
    // The upper bound is raised to at least the lower one, because std::clamp requires lo <= hi
    // and a WM_GETMINMAXINFO handler may leave them crossed. With the defaults, a width of 100
    // becomes 136.
    pos.cx = std::clamp<int>(pos.cx, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    pos.cy = std::clamp<int>(pos.cy, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
}

}  // namespace DETAIL

namespace {

// What a placement makes of the window's state: a minimise, a maximise or a restore.
enum class eShowState { Keep, Normal, Minimized, Maximized };

// Moves, sizes, reorders, shows or hides a window with WM_WINDOWPOSCHANGING,
// WM_NCCALCSIZE (on a size change) and WM_WINDOWPOSCHANGED around the change; a new state
// comes with the new rectangle.
bool applyWindowPos(HWND hwnd, HWND insertAfter, RECT target, UINT flags, eShowState state = eShowState::Keep)
{
    WINDOWPOS pos{};
    {
        auto lock = kernelLock();
        auto w = windowOrFail(hwnd);
        if (!w)
            return false;
        // This publishes the coming state for the duration of the change, so constrainToMinMax can
        // read it; the state is cleared again in the third phase.
        if (state != eShowState::Keep)
            w->minimizing = state == eShowState::Minimized;
        // SWP_NOMOVE keeps the current position with the given size, and SWP_NOSIZE keeps the
        // current size. When both are given, target's own values are ignored.
        if (flags & SWP_NOMOVE) {
            target.right = w->rect.left + (target.right - target.left);
            target.bottom = w->rect.top + (target.bottom - target.top);
            target.left = w->rect.left;
            target.top = w->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            target.right = target.left + (w->rect.right - w->rect.left);
            target.bottom = target.top + (w->rect.bottom - w->rect.top);
        }
        pos = WINDOWPOS{hwnd, insertAfter, target.left, target.top, target.right - target.left,
                        target.bottom - target.top, flags};
    }
    // The handler may change pos, so everything after this uses pos rather than target.
    sendRecord(hwnd, WM_WINDOWPOSCHANGING, 0, &pos);

    NCCALCSIZE_PARAMS calc{};
    bool sized = false, moved = false, clientSized = false, childActivated = false;
    {
        auto lock = kernelLock();
        auto w = findWindowLocked(hwnd);
        if (!w)
            return false;
        // Negative widths and heights from the handler become 0.
        RECT next{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
        sized = (next.right - next.left) != (w->rect.right - w->rect.left) ||
                (next.bottom - next.top) != (w->rect.bottom - w->rect.top);
        moved = next.left != w->rect.left || next.top != w->rect.top;
        calc.rgrc[0] = next;
        calc.rgrc[1] = w->rect;
        calc.rgrc[2] = w->client;
        calc.lppos = &pos;
    }
    // Whatever the handler leaves in rgrc[0] becomes the new client rectangle, in the parent's
    // coordinates. Without this message, rect and client stay as they were.
    if (sized || moved || (flags & SWP_FRAMECHANGED))
        sendRecord(hwnd, WM_NCCALCSIZE, 1, &calc);
    {
        auto lock = kernelLock();
        auto w = findWindowLocked(hwnd);
        if (!w)
            return false;
        // The state is stored in the same locked step as the rectangle, so readShownState never
        // sees one without the other.
        if (state != eShowState::Keep) {
            w->minimized = state == eShowState::Minimized;
            w->maximized = state == eShowState::Maximized;
            w->minimizing.reset();
        }
        if (sized || moved || (flags & SWP_FRAMECHANGED)) {
            w->rect = RECT{pos.x, pos.y, pos.x + std::max(0, pos.cx), pos.y + std::max(0, pos.cy)};
            RECT c = calc.rgrc[0];
            c.right = std::max(c.left, c.right);
            c.bottom = std::max(c.top, c.bottom);
            clientSized = (c.right - c.left) != (w->client.right - w->client.left) ||
                          (c.bottom - c.top) != (w->client.bottom - w->client.top);
            w->client = c;
            if (!w->surface.empty())
                fitSurfaceLocked(*w);
        }
        if (!(pos.flags & SWP_NOZORDER)) {
            if (auto* list = siblingsLocked(*w)) {
                removeFromList(*list, hwnd);
                // The front of the sibling list is the top. HWND_TOP and an insert-after handle
                // that is not among the siblings both put the window first; HWND_BOTTOM puts it
                // last.
                auto at = list->begin();
                if (pos.hwndInsertAfter == HWND_BOTTOM)
                    at = list->end();
                else if (pos.hwndInsertAfter != HWND_TOP) {
                    auto it = std::find(list->begin(), list->end(), pos.hwndInsertAfter);
                    at = it == list->end() ? list->begin() : it + 1;
                }
                list->insert(at, hwnd);
            }
        }
        bool wasVisible = (w->style & WS_VISIBLE) != 0;
        if (pos.flags & SWP_SHOWWINDOW)
            w->style |= WS_VISIBLE;
        if (pos.flags & SWP_HIDEWINDOW)
            w->style &= ~WS_VISIBLE;
        bool nowVisible = (w->style & WS_VISIBLE) != 0;
        // A newly shown window is repainted in full. So is a resized one, unless SWP_NOREDRAW was
        // given.
        if ((nowVisible && !wasVisible) || (sized && !(pos.flags & SWP_NOREDRAW)))
            invalidateAllLocked(*w, true);
        if (isTopLevel(*w)) {
            if (nowVisible != wasVisible)
                noteWindowChange(hwnd, nowVisible ? eWindowChange::Shown : eWindowChange::Hidden);
            else if (sized || moved || clientSized)
                noteWindowChange(hwnd, eWindowChange::Placed);
        }
        // A frame change (a menu bar) can size the client area alone; WM_SIZE follows then.
        if (clientSized)
            pos.flags &= ~SWP_NOSIZE;
        else if (!sized)
            pos.flags |= SWP_NOSIZE;
        // The flags sent with WM_WINDOWPOSCHANGED describe what actually changed, not what was
        // asked for.
        if (!moved)
            pos.flags |= SWP_NOMOVE;
        // Only a WS_CHILD window without WS_POPUP counts as a child here.
        childActivated = (w->style & (WS_CHILD | WS_POPUP)) == WS_CHILD && !(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW));
    }
    sendRecord(hwnd, WM_WINDOWPOSCHANGED, 0, &pos);
    // A child window that is placed with activation is told so; top-level windows are
    // activated by their callers.
    if (childActivated && isWindow(hwnd))
        sendMessage(hwnd, WM_CHILDACTIVATE, 0, 0);
    return true;
}

}  // namespace

// Returns whether the window was visible before the call. SW_HIDE on a window that is already
// hidden sends no message and returns false.
bool showWindow(HWND hwnd, int command)
{
    bool wasVisible = false, wasMinimized = false, wasMaximized = false, topLevel = false;
    RECT normal{};
    {
        auto lock = kernelLock();
        auto w = windowOrFail(hwnd);
        if (!w || !checkWindowThread(*w, "showWindow"))
            return false;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        wasMinimized = w->minimized;
        wasMaximized = w->maximized;
        topLevel = isTopLevel(*w);
        // The restore rectangle is taken before anything changes; a later SW_RESTORE or
        // SW_SHOWNORMAL goes back to it.
        normal = (wasMinimized || wasMaximized) ? w->normalRect : w->rect;
    }
    if (command == SW_HIDE) {
        if (!wasVisible)
            return false;
        sendMessage(hwnd, WM_SHOWWINDOW, 0, 0);
        applyWindowPos(hwnd, nullptr, RECT{}, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return true;
    }
    if (!wasVisible)
        sendMessage(hwnd, WM_SHOWWINDOW, 1, 0);
    enum class eTarget { Keep, Normal, Minimized, Maximized } target = eTarget::Keep;
    switch (command) {
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
        // Restoring a window that is already normal only shows it, and keeps its place.
        target = (wasMinimized || wasMaximized) ? eTarget::Normal : eTarget::Keep;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        target = eTarget::Minimized;
        break;
    case SW_SHOWMAXIMIZED:
        target = eTarget::Maximized;
        break;
    default:
        break;
    }
    MINMAXINFO maxInfo{};
    if (target == eTarget::Maximized) {
        {
            auto lock = kernelLock();
            auto w = findWindowLocked(hwnd);
            if (!w)
                return wasVisible;
            maxInfo = defaultMinMaxInfoLocked(*w);
        }
        // The handler may change the defaults; the maximised rectangle is built from what it
        // returns.
        sendRecord(hwnd, WM_GETMINMAXINFO, 0, &maxInfo);
    }
    RECT rect{};
    UINT flags = SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE;
    eShowState state = eShowState::Keep;
    {
        auto lock = kernelLock();
        auto w = findWindowLocked(hwnd);
        if (!w)
            return wasVisible;
        // The restore rectangle is kept now; the state changes with the rectangle.
        switch (target) {
        case eTarget::Keep:
            flags |= SWP_NOMOVE | SWP_NOSIZE;
            break;
        case eTarget::Normal:
            state = eShowState::Normal;
            rect = normal;
            break;
        case eTarget::Minimized:
            // normalRect is saved only when leaving the normal state. Minimising a maximised
            // window therefore keeps the rectangle from before the maximise, not the maximised
            // one.
            if (!wasMinimized && !wasMaximized)
                w->normalRect = w->rect;
            state = eShowState::Minimized;
            // The parked rectangle is 160 by 28 at -32000, so it runs from x -32000 to x -31840.
            rect = RECT{kIconicPosition.x, kIconicPosition.y, kIconicPosition.x + kIconicSize.cx,
                        kIconicPosition.y + kIconicSize.cy};
            break;
        case eTarget::Maximized:
            if (!wasMinimized && !wasMaximized)
                w->normalRect = w->rect;
            state = eShowState::Maximized;
            rect = RECT{maxInfo.ptMaxPosition.x, maxInfo.ptMaxPosition.y,
                        maxInfo.ptMaxPosition.x + maxInfo.ptMaxSize.x, maxInfo.ptMaxPosition.y + maxInfo.ptMaxSize.y};
            break;
        }
    }
    applyWindowPos(hwnd, nullptr, rect, flags, state);
    // SW_MINIMIZE and the no-activate commands leave activation alone. Only top-level windows are
    // activated here, because applyWindowPos already tells children about activation.
    bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && command != SW_SHOWMINNOACTIVE &&
                    command != SW_MINIMIZE;
    if (topLevel && activate && isWindow(hwnd))
        activateWindow(hwnd);
    return wasVisible;
}

bool isWindowVisible(HWND hwnd)
{
    auto lock = kernelLock();
    auto w = findWindowLocked(hwnd);
    return w && visibleChainLocked(*w);
}

bool isIconic(HWND hwnd)
{
    auto lock = kernelLock();
    auto w = findWindowLocked(hwnd);
    return w && w->minimized;
}

// A minimised window reports the client size it will have when restored. For example, a 400 by 300
// restore rectangle with insets {8, 31, 8, 8} gives 384 by 261. A maximised window reports its
// current client area.
bool readShownState(HWND hwnd, ShownState& state)
{
    auto lock = kernelLock();
    auto w = findWindowLocked(hwnd);
    if (!w)
        return false;
    state.minimized = w->minimized;
    if (w->minimized) {
        const RECT f = frameInsets(w->style, w->exStyle, w->menu != nullptr);
        const RECT& normal = w->normalRect;
        state.normalClient = SIZE{(normal.right - normal.left) - (f.left + f.right),
                                  (normal.bottom - normal.top) - (f.top + f.bottom)};
    } else {
        state.normalClient = SIZE{w->client.right - w->client.left, w->client.bottom - w->client.top};
    }
    return true;
}

bool isZoomed(HWND hwnd)
{
    auto lock = kernelLock();
    auto w = findWindowLocked(hwnd);
    return w && w->maximized;
}

bool getWindowRect(HWND hwnd, RECT& rect)
{
    auto lock = kernelLock();
    auto w = windowOrFail(hwnd);
    if (!w)
        return false;
    POINT o = originOfLocked(*w);
    // rect is relative to the parent's client area; adding the origin gives screen coordinates.
    rect = RECT{w->rect.left + o.x, w->rect.top + o.y, w->rect.right + o.x, w->rect.bottom + o.y};
    return true;
}

bool getClientRect(HWND hwnd, RECT& rect)
{
    auto lock = kernelLock();
    auto w = windowOrFail(hwnd);
    if (!w)
        return false;
    // The result always has its origin at 0, 0.
    rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return true;
}

bool setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    {
        auto lock = kernelLock();
        auto w = windowOrFail(hwnd);
        if (!w || !checkWindowThread(*w, "setWindowPos"))
            return false;
    }
    return applyWindowPos(hwnd, insertAfter, RECT{x, y, x + width, y + height}, flags);
}

bool moveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint)
{
    // Leaves the z-order and activation alone; without repaint, a resize does not invalidate the
    // client area.
    return setWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

bool clientToScreen(HWND hwnd, POINT& point)
{
    auto lock = kernelLock();
    auto w = windowOrFail(hwnd);
    if (!w)
        return false;
    POINT o = originOfLocked(*w);
    point.x += w->client.left + o.x;
    point.y += w->client.top + o.y;
    return true;
}

bool screenToClient(HWND hwnd, POINT& point)
{
    auto lock = kernelLock();
    auto w = windowOrFail(hwnd);
    if (!w)
        return false;
    POINT o = originOfLocked(*w);
    point.x -= w->client.left + o.x;
    point.y -= w->client.top + o.y;
    return true;
}

// Grows a client rectangle by the frame and always succeeds. Starting from an empty rectangle with
// WS_OVERLAPPEDWINDOW, it gives {-8, -31, 8, 8}.
bool adjustWindowRectEx(RECT& rect, DWORD style, bool hasMenu, DWORD exStyle)
{
    RECT f = frameInsets(style, exStyle, hasMenu);
    rect.left -= f.left;
    rect.top -= f.top;
    rect.right += f.right;
    rect.bottom += f.bottom;
    return true;
}

RECT getWorkArea()
{
    // Starts as the whole screen; systemParametersInfo may replace it with the work area.
    RECT work{0, 0, getSystemMetrics(SM_CXSCREEN), getSystemMetrics(SM_CYSCREEN)};
    systemParametersInfo(SPI_GETWORKAREA, work);
    return work;
}

SIZE getScreenSize()
{
    return SIZE{getSystemMetrics(SM_CXSCREEN), getSystemMetrics(SM_CYSCREEN)};
}


bool getWindowPlacement(HWND hwnd, WINDOWPLACEMENT& placement)
{
    auto lock = kernelLock();
    auto w = windowOrFail(hwnd);
    if (!w)
        return false;
    placement = WINDOWPLACEMENT{};
    placement.length = sizeof(WINDOWPLACEMENT);
    bool visible = (w->style & WS_VISIBLE) != 0;
    // A hidden window reports SW_HIDE even when it is minimised or maximised.
    placement.showCmd = !visible ? SW_HIDE : w->minimized ? SW_SHOWMINIMIZED
                                          : w->maximized ? SW_SHOWMAXIMIZED
                                                         : SW_SHOWNORMAL;
    // A position given with WPF_SETMINPOSITION is reported from then on. Otherwise a minimised
    // window reports its parked corner, and any other window reports -1, -1.
    placement.ptMinPosition = w->minPosition ? *w->minPosition
                              : w->minimized ? POINT{w->rect.left, w->rect.top}
                                             : POINT{-1, -1};
    placement.ptMaxPosition = w->maximized ? POINT{w->rect.left, w->rect.top} : POINT{-1, -1};
    placement.rcNormalPosition = (w->minimized || w->maximized) ? w->normalRect : w->rect;
    if (usesWorkAreaCoordinates(*w)) {
        RECT& r = placement.rcNormalPosition;
        // The monitor is chosen by the screen position of the restore rectangle. ptMaxPosition is
        // shifted by the same offset, so a window maximised on the second monitor of the tests
        // reports y -8.
        const POINT offset = workOffsetNear(POINT{r.left, r.top});
        r = RECT{r.left - offset.x, r.top - offset.y, r.right - offset.x, r.bottom - offset.y};
        if (w->maximized)
            placement.ptMaxPosition = POINT{placement.ptMaxPosition.x - offset.x, placement.ptMaxPosition.y - offset.y};
    }
    return true;
}

bool setWindowPlacement(HWND hwnd, const WINDOWPLACEMENT& placement)
{
    bool restored;  // not minimised or maximised now
    RECT normal = placement.rcNormalPosition;
    {
        auto lock = kernelLock();
        auto w = windowOrFail(hwnd);
        if (!w || !checkWindowThread(*w, "setWindowPlacement"))
            return false;
        // The length is checked only after the thread check, and a wrong length sets
        // ERROR_INVALID_PARAMETER.
        if (placement.length != sizeof(WINDOWPLACEMENT)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        if (usesWorkAreaCoordinates(*w)) {
            // The given work-area point is used as a screen point to pick the monitor. On the
            // second monitor of the tests, whose offset is (0, 30), top 200 becomes 230.
            const POINT offset = workOffsetNear(POINT{normal.left, normal.top});
            normal = RECT{normal.left + offset.x, normal.top + offset.y, normal.right + offset.x, normal.bottom + offset.y};
        }
        restored = !w->minimized && !w->maximized;
        if (!restored)
            w->normalRect = normal;
        // Without the flag, any previously given minimised position is kept.
        if (placement.flags & WPF_SETMINPOSITION)
            w->minPosition = placement.ptMinPosition;
    }
    // A restored window moves to the new restore rectangle; a minimised or maximised one
    // keeps it for its next restore.
    if (restored)
        applyWindowPos(hwnd, nullptr, normal, SWP_NOZORDER | SWP_NOACTIVATE);
    // showCmd is then applied as a showWindow command. For a window that was just moved, this
    // saves the new rectangle as its normalRect before minimising or maximising it. The result is
    // true whatever showWindow returns.
    int command = static_cast<int>(placement.showCmd);
    showWindow(hwnd, command);
    return true;
}

DWORD setWindowStyle(HWND hwnd, DWORD style)
{
    auto lock = kernelLock();
    auto w = windowOrFail(hwnd);
    if (!w)
        return 0;
    // A missing window also returns 0, which cannot be told apart from a previous style of 0.
    const DWORD previous = w->style;
    // Visibility changes only through showWindow and setWindowPos.
    w->style = (style & ~WS_VISIBLE) | (previous & WS_VISIBLE);
    // Neither the frame nor the client area is recalculated here; setWindowPos with
    // SWP_FRAMECHANGED does that through WM_NCCALCSIZE.
    return previous;
}

}  // namespace HA::OS
