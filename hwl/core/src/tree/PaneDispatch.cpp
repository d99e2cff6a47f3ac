// The pane's event side: hit testing, mouse dispatch into widget events, hover, press, focus
// and input widgets, key routing.
//
// Widget hooks run user code that may take widgets out of the tree. Every step holds a shared
// pointer to the widget it delivers to, so the widget outlives its own call, and delivers
// nothing more to a widget that left the pane meanwhile.

#include <memory>

#include "hwl/core/src/tree/Pane.h"
#include "hwl/core/src/tree/Widget.h"

namespace HA::HWL {

namespace {

// Gives a caller its own shared pointer to the widget. The result is empty when the widget is null
// or no shared pointer owns it any more, and callers take that as a cue to deliver nothing.
std::shared_ptr<Widget> share(Widget* widget)
{
    return widget ? widget->weak_from_this().lock() : std::shared_ptr<Widget>();
}

// A half-open test: left and top count as inside, right and bottom do not, so {0, 0, 10, 10} holds
// (9, 9) but not (10, 5).
bool rectContains(const GP::Rect& rect, GP::Point p)
{
    return p.x >= rect.left && p.x < rect.right && p.y >= rect.top && p.y < rect.bottom;
}

// The event at `position` (pane coordinates) local to `widget`.
UIA::MouseEventData localTo(const Widget* widget, GP::Point position, std::uint32_t modifiers, int button = 0,
                            int kind = 0)
{
    // Subtracts the widget's absolute origin: a widget at (40, 30) sees pane point (45, 32) as (5,
    // 2).
    const GP::Point origin = widget->getAbsolutePosition();
    return UIA::MouseEventData{position.x - origin.x, position.y - origin.y, modifiers, button, kind};
}

}  // namespace

// A widget that was taken out of the pane, or moved to another one, no longer points at this pane,
// so it fails this test even while a caller still holds it.
bool Pane::isMember(const Widget* widget) const { return widget && widget->mPane == this; }

// All three must hold; a widget that fails ends the search for its whole subtree.
bool Pane::isHitTestable(const Widget* widget)
{
    return widget->isShown() && (widget->mFlags & Widget::eRendered) && widget->isEffectivelyEnabled();
}

// Search order: the widget's intercept hook first, which sees points outside its bounds too; then
// its children, topmost first; then its hit shape; then the widget itself.
Pane::tHitResult Pane::hitTestWidget(Widget* widget, GP::Point point, eHitKind kind) const
{
    if (!widget || !isHitTestable(widget))
        return {};
    const bool inside = rectContains(widget->mBounds, point);
    const bool claimed = kind == eHitKind::eMouse ? widget->interceptMouseEvent(inside, point.x, point.y)
                                                  : widget->interceptDragEvent(inside, point.x, point.y);
    if (claimed) {
        tHitResult result{true, share(widget)};
        // A claim counts only while the widget is still owned; otherwise the result is {false,
        // empty}, which callers take as a miss and go on searching.
        result.claimed = result.widget != nullptr;
        return result;
    }
    // Unclaimed points outside the bounds skip the children, so a child that sticks out of its
    // parent is not hit there.
    if (!inside)
        return {};
    // A copy: an intercepting child may change its siblings.
    const Widget::tChildren children = widget->getZOrderedChildren();
    // The last child in z-order is drawn on top, so it is tested first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        tHitResult result = hitTestWidget(it->get(), point, kind);
        if (result.widget)
            return result;
    }
    // The shape gets the point relative to the widget's origin. Rejecting it makes the widget
    // itself a miss; its children were already tested above.
    if (widget->mHitShape) {
        const GP::Point local{point.x - widget->mAbsolute.x, point.y - widget->mAbsolute.y};
        if (!widget->mHitShape(local))
            return {};
    }
    return tHitResult{false, share(widget)};
}

// Copies of the overlay list and of the root keep both stable and alive while intercept hooks run
// user code that may add or remove overlays or replace the root.
Pane::tHitResult Pane::hitTestPane(GP::Point point, eHitKind kind) const
{
    const std::vector<std::shared_ptr<Widget>> overlays = mOverlays;
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
        tHitResult result = hitTestWidget(it->get(), point, kind);
        if (result.widget)
            return result;
    }
    const std::shared_ptr<Widget> root = mRoot;
    return hitTestWidget(root.get(), point, kind);
}

Pane::tHitResult Pane::hitTest(Widget* widget, GP::Point point) const
{
    return hitTestWidget(widget, point, eHitKind::eMouse);
}

Pane::tHitResult Pane::hitTestDrag(Widget* widget, GP::Point point) const
{
    return hitTestWidget(widget, point, eHitKind::eDrag);
}

Pane::tHitResult Pane::hitTest(GP::Point point) const { return hitTestPane(point, eHitKind::eMouse); }

Pane::tHitResult Pane::hitTestDrag(GP::Point point) const { return hitTestPane(point, eHitKind::eDrag); }

// Returns true for any mouse-range code once there is a root and data, whether or not
// dispatchMouse acts on that code.
bool Pane::handleEvent(int code, void* data)
{
    if (code >= UIA::kEventMouseButton && code <= 1099) {
        if (!mRoot || !data)
            return false;
        dispatchMouse(code, data);
        return true;
    }
    if (code >= UIA::kEventKeyDown && code <= 1199)
        return data ? dispatchKeyEvent(code, data) : false;
    return false;
}

void Pane::dispatchMouse(int code, void* data)
{
    // One form for every mouse record: x, y and modifiers come first in each of them.
    UIA::MouseEventData event;
    switch (code) {
    case UIA::kEventMouseButton:
        event = *static_cast<const UIA::MouseEventData*>(data);
        break;
    case UIA::kEventMouseDrag:
    case UIA::kEventMouseMove:
    case UIA::kEventMouseEnter:
    case UIA::kEventMouseLeave: {
        const auto* motion = static_cast<const UIA::MotionEventData*>(data);
        event = UIA::MouseEventData{motion->x, motion->y, motion->modifiers, 0, 0};
        break;
    }
    case UIA::kEventMouseWheel: {
        const auto* wheel = static_cast<const UIA::WheelEventData*>(data);
        event = UIA::MouseEventData{wheel->x, wheel->y, wheel->modifiers, wheel->delta, wheel->vertical};
        break;
    }
    case UIA::kEventRawMouseMotion: {
        const auto* raw = static_cast<const UIA::RawMotionEventData*>(data);
        event = UIA::MouseEventData{raw->x, raw->y, raw->modifiers, 0, 0};
        break;
    }
    default:
        // No record is known for the other codes of the range, so nothing of theirs is read.
        return;
    }

    const GP::Point position{event.x, event.y};
    // Every mouse code updates the last position, and the leave case below uses it as the position
    // for its leave event.
    mLastMouse = position;
    tHitResult hit;
    // A leave does no hit test, so it works with no hit widget.
    if (code != UIA::kEventMouseLeave)
        hit = hitTest(position);
    // Keeps the hit widget alive for the whole dispatch, even if a hook takes it out of the tree.
    const std::shared_ptr<Widget> held = hit.widget;
    Widget* const h = held.get();

    int effective = code;
    // While a press is in progress, drag and release reach the pressed widget unchanged. Otherwise
    // an event taken by the filter, or a claimed hit, is handled as a leave, which clears hover
    // and entered state.
    if (!mPressed) {
        if ((mEventFilter && mEventFilter(h, code, &event)) || hit.claimed)
            effective = UIA::kEventMouseLeave;
    }

    switch (effective) {
    case UIA::kEventMouseButton:
        // Any other kind of button record is ignored.
        if (event.kind == UIA::kMousePress || event.kind == UIA::kMouseDoubleClick)
            press(h, event);
        else if (event.kind == UIA::kMouseRelease)
            release(h, event);
        break;
    case UIA::kEventMouseDrag:
        moveWithButton(h, event);
        break;
    case UIA::kEventMouseMove:
        moveWithoutButton(h, event);
        break;
    case UIA::kEventMouseWheel:
        // Not while a button is pressed. With the sign flip, a delta of 240 gives -2, -120 gives
        // 1, and 60 gives 0.
        if (h && !mPressed) {
            // One notch (120) away from the user is -1; the division truncates towards zero.
            UIA::MouseEventData wheel = localTo(h, position, event.modifiers, -(event.button / 120), event.kind);
            // The button field carries the notch count and the kind field carries the wheel's
            // vertical flag, as copied from the wheel record above.
            h->onWheel(&wheel);
        }
        break;
    // This sets the hovered widget only. No enter event is sent here; the next plain move's
    // updateHover sends it.
    case UIA::kEventMouseEnter:
        if (mHoverCallback)
            mHoverCallback(nullptr);
        setHovered(isMember(h) ? h : nullptr);
        break;
    // Going through updateHover sends a leave to the entered widget and clears hover. Resetting
    // the double flag keeps a stale double click from holding back a later click.
    case UIA::kEventMouseLeave:
        if (mHoverCallback)
            mHoverCallback(nullptr);
        if (mHelpProvider)
            mHelpProvider->hideHelp();
        updateHover(nullptr, mLastMouse, event.modifiers);
        mLastPressDouble = false;
        break;
    case UIA::kEventRawMouseMotion:
        // Only the hovered widget hears raw motion. It gets the framework's record as given, not
        // one made local to the widget.
        if (const std::shared_ptr<Widget> hovered = share(mHovered))
            hovered->onMouseEvent(kWidgetRawMotion, reinterpret_cast<const UIA::MouseEventData*>(data));
        break;
    default:
        break;
    }
}

// Only button codes 1 to 4 pass, so slot 0 of the held flags is never set. Presses on missing or
// disabled widgets are dropped.
void Pane::press(Widget* hit, const UIA::MouseEventData& event)
{
    const int button = event.button;
    // Button codes index the held flags; anything else is not a button.
    if (!hit || !hit->isEffectivelyEnabled() || button <= 0 || button >= kButtonSlots)
        return;
    const GP::Point position{event.x, event.y};
    // Only the first button of a gesture moves focus and input and picks the pressed widget.
    // Further buttons add their flags, but their events still go to the widget pressed first.
    if (!mPressed) {
        setFocusWidget(hit);
        setInputWidget(hit);
        // The focus and input hooks may have taken the hit widget out of the pane.
        if (!isMember(hit))
            return;
        setPressed(hit);
        // Drops flags left from an earlier gesture, so only buttons of this gesture count.
        clearHeldButtons();
    }
    mHeldButtons[static_cast<std::size_t>(button)] = true;
    setHovered(hit);
    if (const std::shared_ptr<Widget> pressed = share(mPressed)) {
        UIA::MouseEventData data = localTo(pressed.get(), position, event.modifiers, button, event.kind);
        dispatchMouseEvent(pressed.get(), kWidgetPress + button, &data);
    }
    mLastPressDouble = false;
    // A double click delivers the press first and then the double click. The flag set here holds
    // back the click on the coming release.
    if (event.kind == UIA::kMouseDoubleClick) {
        if (const std::shared_ptr<Widget> pressed = share(mPressed)) {
            UIA::MouseEventData data = localTo(pressed.get(), position, event.modifiers, button, event.kind);
            dispatchMouseEvent(pressed.get(), kWidgetDoubleClick + button, &data);
            mLastPressDouble = true;
        }
    }
}

void Pane::release(Widget* hit, const UIA::MouseEventData& event)
{
    // Falls back to the hit widget when nothing is pressed. Its held flags were cleared by the
    // last release, though, so the loop sends nothing in that case.
    const std::shared_ptr<Widget> target = share(mPressed ? mPressed : hit);
    if (target) {
        const GP::Point position{event.x, event.y};
        // Hovered becomes the widget under the pointer; the click test below compares it with the
        // pressed widget.
        setHovered(hit);
        for (int i = 0; i < kButtonSlots; ++i) {
            if (!mHeldButtons[static_cast<std::size_t>(i)])
                continue;
            // Once a release hook has taken the target out, the remaining buttons get nothing.
            if (!isMember(target.get()))
                break;
            UIA::MouseEventData data = localTo(target.get(), position, event.modifiers, i, UIA::kMouseRelease);
            dispatchMouseEvent(target.get(), kWidgetRelease + i, &data);
            // A click needs the release over the widget that was pressed. Pressing on A and
            // releasing over B makes B hovered, so A gets its release but no click.
            if (mPressed == mHovered && !mLastPressDouble && mPressed == target.get() && isMember(target.get()))
                dispatchMouseEvent(target.get(), kWidgetClick + i, &data);
        }
    }
    // These resets run even when there was no target, so every release ends the gesture.
    mLastPressDouble = false;
    setPressed(nullptr);
    clearHeldButtons();
}

// Drag events carry the lowest held button: with buttons 1 and 3 held, the code is kWidgetDrag +
// 1.
void Pane::moveWithButton(Widget* hit, const UIA::MouseEventData& event)
{
    const GP::Point position{event.x, event.y};
    if (const std::shared_ptr<Widget> pressed = share(mPressed)) {
        // The pressed widget is repainted on every drag move that is off it.
        if (pressed.get() != hit)
            pressed->invalidate();
        // Hover follows the pointer during a press only for widgets that ask for it; otherwise it
        // stays where the press left it.
        if (hit && (pressed->mFlags & Widget::eHoverFollowsPress) && pressed.get() != hit)
            setHovered(hit);
        const int button = lowestHeldButton();
        if (button >= 0 && isMember(pressed.get())) {
            UIA::MouseEventData data = localTo(pressed.get(), position, event.modifiers);
            dispatchMouseEvent(pressed.get(), kWidgetDrag + button, &data);
        }
        return;
    }
    // This runs when buttons are held but no pressed widget can be shared, for instance after a
    // drag start cleared it. The drag then goes to whatever widget is under the pointer.
    const int button = lowestHeldButton();
    if (button < 0 || !hit)
        return;
    setHovered(hit);
    if (const std::shared_ptr<Widget> hovered = share(mHovered)) {
        UIA::MouseEventData data = localTo(hovered.get(), position, event.modifiers);
        dispatchMouseEvent(hovered.get(), kWidgetDrag + button, &data);
    }
}

// Hover and enter/leave are settled first. The hover callback, the help provider and the move
// event then all see the new hovered widget.
void Pane::moveWithoutButton(Widget* hit, const UIA::MouseEventData& event)
{
    const GP::Point position{event.x, event.y};
    updateHover(hit, position, event.modifiers);
    const std::shared_ptr<Widget> hovered = share(mHovered);
    if (!hovered)
        return;
    if (mHoverCallback)
        mHoverCallback(hovered.get());
    if (mHelpProvider)
        askHelpProvider(position);
    // The enter or leave hooks in updateHover may have taken the hovered widget out of the pane.
    if (!isMember(hovered.get()))
        return;
    UIA::MouseEventData data = localTo(hovered.get(), position, event.modifiers);
    hovered->onMouseEvent(kWidgetMouseMove, &data);
}

// The nearest widget at or above the hovered one that has a help id (0 or more) decides. A button
// with id -1 inside a panel with id 7 shows help 7 for the button, but only while the pointer is
// inside the panel's bounds.
void Pane::askHelpProvider(GP::Point position)
{
    Widget* hovered = mHovered;
    Widget* decider = hovered;
    while (decider && decider->mHelpId < 0)
        decider = decider->mParent;
    if (decider && rectContains(decider->mBounds, position) && mHelpProvider->hasHelp(decider->mHelpId))
        mHelpProvider->showHelp(hovered, decider->mHelpId);
    else
        mHelpProvider->hideHelp();
}

// Changes only the pointer and repaints; no widget hook runs. Only hover-sensitive widgets
// repaint, and a newly hovered one only while it is enabled.
void Pane::setHovered(Widget* widget)
{
    if (widget == mHovered)
        return;
    Widget* old = mHovered;
    mHovered = widget;
    if (old && (old->mFlags & Widget::eHoverSensitive))
        old->invalidate();
    if (widget && (widget->mFlags & Widget::eHoverSensitive) && widget->isEffectivelyEnabled())
        widget->invalidate();
}

// Both the old and the new pressed widget repaint, so each can redraw its pressed look; no hooks
// run.
void Pane::setPressed(Widget* widget)
{
    if (widget == mPressed)
        return;
    Widget* old = mPressed;
    mPressed = widget;
    if (old)
        old->invalidate();
    if (widget)
        widget->invalidate();
}

// Hovered can change elsewhere (press, drag) without enter or leave. Entered lags behind it until
// this call catches up, sending the leave to the old widget before the enter to the new one.
void Pane::updateHover(Widget* widget, GP::Point position, std::uint32_t modifiers)
{
    setHovered(widget);
    if (mHovered == mEntered)
        return;
    // Leaves pass through the drag detector; the enter below goes straight to onMouseEvent.
    if (const std::shared_ptr<Widget> left = share(mEntered)) {
        UIA::MouseEventData data = localTo(left.get(), position, modifiers);
        dispatchMouseEvent(left.get(), kWidgetMouseLeave, &data);
    }
    mEntered = mHovered;
    if (const std::shared_ptr<Widget> entered = share(mEntered)) {
        UIA::MouseEventData data = localTo(entered.get(), position, modifiers);
        entered->onMouseEvent(kWidgetMouseEnter, &data);
    }
}

// Focus goes to the nearest focusable widget at or above the given one; the previous focus is kept
// for getPreviousFocusWidget.
void Pane::setFocusWidget(Widget* widget)
{
    if (!widget)
        return;
    Widget* end = widget;
    Widget* focusable = nullptr;
    for (Widget* w = widget; w; w = w->mParent) {
        end = w;
        if (w->mFlags & Widget::eFocusable) {
            focusable = w;
            break;
        }
    }
    // When nothing above is focusable, end is the tree's top widget, and this method itself leaves
    // mFocusWidget as it is and only calls releaseFocus.
    if (end == mFocusWidget)
        return;
    if (focusable) {
        if (mFocusWidget)
            mFocusWidget->invalidate();
        mPreviousFocusWidget = mFocusWidget;
        mFocusWidget = focusable;
        focusable->invalidate();
        setFocus();
    } else if (mFocusWidget) {
        releaseFocus();
    }
}

// Input goes to the nearest widget at or above the given one that accepts input, and only while it
// is enabled. A null argument clears the input widget. The new input widget is also given the
// focus.
void Pane::setInputWidget(Widget* widget)
{
    Widget* end = nullptr;
    for (Widget* w = widget; w; w = w->mParent) {
        end = w;
        if (w->mFlags & Widget::eAcceptsInput)
            break;
    }
    if (end == mInputWidget)
        return;
    // When the walk found no widget that accepts input, end is the top widget and input becomes
    // null.
    Widget* input =
        end && (end->mFlags & Widget::eAcceptsInput) && end->isEffectivelyEnabled() ? end : nullptr;
    const std::shared_ptr<Widget> old = share(mInputWidget);
    const std::shared_ptr<Widget> now = share(input);
    mInputWidget = input;
    // Tells the pane whether any widget now takes input. The old widget hears of the change before
    // the new one does.
    updatePaneFlag(input != nullptr);
    if (old) {
        old->invalidate();
        old->onInputFocusChanged();
    }
    // The old widget's hook may have taken the new one out of the pane.
    if (now && isMember(now.get())) {
        setFocusWidget(now.get());
        now->invalidate();
        now->onInputFocusChanged();
    }
}

// Only left-button events and leaves go through the drag detector; every other code goes straight
// to onMouseEvent.
void Pane::dispatchMouseEvent(Widget* widget, int code, const UIA::MouseEventData* data)
{
    if (!widget)
        return;
    switch (code) {
    case kWidgetMouseLeave:
        widget->detectDragStart(UIA::kEventMouseLeave, data);
        break;
    case kWidgetPress + UIA::kMouseButtonLeft:
        // A press taken by a possible drag goes no further.
        if (widget->detectDragStart(UIA::kEventMouseButton, data) != UIA::DropSource::eNoDrag)
            return;
        break;
    case kWidgetRelease + UIA::kMouseButtonLeft:
        widget->detectDragStart(UIA::kEventMouseButton, data);
        break;
    case kWidgetDrag + UIA::kMouseButtonLeft: {
        const int answer = widget->detectDragStart(UIA::kEventMouseDrag, data);
        if (answer == UIA::DropSource::eDragWaiting)
            return;
        // A drag that starts clears hover and press, and the drag-start callback takes the place
        // of onMouseEvent for this event.
        if (answer == UIA::DropSource::eDragStarts) {
            setHovered(nullptr);
            setPressed(nullptr);
            // A copy: the callback may replace itself.
            const DragDropSource::tDragStart start = widget->getDragStart();
            if (start)
                start(data);
            return;
        }
        break;
    }
    default:
        break;
    }
    widget->onMouseEvent(code, data);
}

bool Pane::dispatchKeyEvent(int code, void* data)
{
    // Walks from `start` up through its ancestors; the first widget with `flag` that is
    // enabled and takes the key ends the routing.
    auto route = [this, code, data](Widget* start, std::uint32_t flag) {
        std::shared_ptr<Widget> widget = share(start);
        // onKeyEvent may take the widget out, so membership is checked again before climbing, and
        // share keeps each step alive. A null parent ends the walk.
        while (widget && isMember(widget.get())) {
            if ((widget->mFlags & flag) && widget->isEffectivelyEnabled() && widget->onKeyEvent(code, data))
                return true;
            if (!isMember(widget.get()))
                break;
            widget = share(widget->mParent);
        }
        return false;
    };
    if (route(mInputWidget, Widget::eAcceptsInput))
        return true;
    // Read only now: the input chain may have moved the focus.
    return mFocusKeys && route(mFocusWidget, Widget::eFocusable);
}

// Returns -1 when no flag is set; since press never sets slot 0, any other result is 1 or more.
int Pane::lowestHeldButton() const
{
    for (int i = 0; i < kButtonSlots; ++i)
        if (mHeldButtons[static_cast<std::size_t>(i)])
            return i;
    return -1;
}

void Pane::clearHeldButtons() { mHeldButtons.fill(false); }

}  // namespace HA::HWL
