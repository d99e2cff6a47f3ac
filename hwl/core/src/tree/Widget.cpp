/*
 * Keeps a tree of widgets: each owns its children through shared pointers, keeps a raw pointer to
 * its parent, and passes its pane pointer down the whole subtree. Geometry setters clamp and store
 * the new values, then call requestLayout. With eLayoutByPass set, that call only flags the pane
 * and leaves the work to its update pass; otherwise it recomputes the widget's absolute position
 * and clipped bounds at once from the parent's. Adding, removing and re-registering a child keep
 * several things consistent along the ancestor chain: the summed notice counts, the z-ordered copy
 * of the children, the style-dirty flags and the cached style matches. Timers asked for before the
 * widget has a pane are held until one can take them.
 */
#include "hwl/core/src/tree/Widget.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "hwl/core/src/tree/Pane.h"
#include "hwl/core/src/tree/WidgetStyleCaches.h"

namespace HA::HWL {

namespace {

// A null text gives a default-constructed symbol; otherwise the length comes from strlen, so the
// text must be NUL-terminated.
ha::symbol symbolOf(const char* text)
{
    return text ? ha::symbol(text, static_cast<std::uint32_t>(std::strlen(text))) : ha::symbol();
}

// The minimum is applied first and the maximum only when it is positive, so a maximum of 0 or less
// means no upper limit. When the maximum is below the minimum, the maximum wins: value 5, minimum
// 10, maximum 8 gives 10, then 8.
int clampExtent(int value, int minimum, int maximum)
{
    value = std::max(value, minimum);
    if (maximum > 0 && maximum < value)
        value = maximum;
    return value;
}

}  // namespace

Widget::Widget() = default;

Widget::~Widget()
{
    // Copies: a child's hooks may not reach back into a vector that is being destroyed.
    const tChildren children = std::move(mChildren);
    // A moved-from vector is valid but its contents are unspecified; clearing it guarantees that
    // hooks run below see no children.
    mChildren.clear();
    mZOrdered.clear();
    for (const auto& child : children) {
        // The pane is detached before the parent pointer is cleared, so a child's pane hooks still
        // see this widget as its parent.
        child->setPane(nullptr);
        child->mParent = nullptr;
    }
    // Normally the widget has left its parent and pane before its last owner lets go; this
    // keeps the pane and the ancestors free of pointers to it when it has not.
    if (mPane)
        mPane->forgetWidget(this);
    // Takes this subtree's notices back out of the ancestors' sums, which addChild put there.
    if (mParent)
        mParent->addNoticeCountToAncestors(-mNoticeCount);
    // Drops whatever the style caches hold under this pointer, so a later widget at the same
    // address cannot pick it up.
    DETAIL::forgetStyleData(this);
}

bool Widget::isDormant() const { return false; }

std::optional<bool> Widget::getHorizontalAttribute() const { return std::nullopt; }

void Widget::onRegistered(bool) {}

void Widget::layout() {}

void Widget::onGeometryChanged() {}

void Widget::onPaneChanged(bool) {}

void Widget::paint(PaintContext&) {}

bool Widget::interceptMouseEvent(bool, int, int) { return false; }

bool Widget::interceptDragEvent(bool, int, int) { return false; }

void Widget::onMouseEvent(int, const UIA::MouseEventData*) {}

// By default a wheel event climbs the parent chain until some widget overrides onWheel; at the
// root it is dropped.
void Widget::onWheel(const UIA::MouseEventData* data)
{
    if (mParent)
        mParent->onWheel(data);
}

bool Widget::onKeyEvent(int, void*) { return false; }

void Widget::onTimer() {}

void Widget::onInputFocusChanged() {}

void Widget::adjustSize() {}

void Widget::setWidth(int width) { setSize(width, mSize.height); }

void Widget::setHeight(int height) { setSize(mSize.width, height); }

// The checks run in a fixed order: empty bounds give no region; eOpaqueContent beats
// eOpaqueBounds; both beat the stored region. For eOpaqueContent the bounds shrink by the margins:
// bounds {0, 0, 100, 50} with margins of 5 give {5, 5, 95, 45}.
bool Widget::getOpaqueRegion(GP::Region& region)
{
    if (mBounds.isEmpty())
        return false;
    if (mFlags & eOpaqueContent) {
        region.setRect(GP::Rect{mBounds.left + mMargins.left, mBounds.top + mMargins.top,
                                mBounds.right - mMargins.right, mBounds.bottom - mMargins.bottom});
        return true;
    }
    if (mFlags & eOpaqueBounds) {
        region.setRect(mBounds);
        return true;
    }
    if (mOpaqueRegion.isEmpty())
        return false;
    mOpaqueRegion.copyTo(region);
    return true;
}

int Widget::getDirtyArea(GP::Region&, std::uint32_t) { return 0; }

bool Widget::containsWidget(const Widget* widget) const
{
    // Walks up from the given widget, so the result is true when this is that widget or one of its
    // ancestors; a null widget gives false.
    for (; widget; widget = widget->mParent)
        if (widget == this)
            return true;
    return false;
}

bool Widget::addChild(std::shared_ptr<Widget> child, const char* id)
{
    // A widget under itself would own itself and make every walk endless.
    if (!child || child->containsWidget(this))
        return false;
    // The id is replaced even when the child is re-added to the same parent.
    child->mId = symbolOf(id);
    // Re-adding to the same parent also runs this removal, so the child is appended again and
    // moves to the end of the children.
    if (Widget* oldParent = child->mParent) {
        auto& siblings = oldParent->mChildren;
        auto it = std::find(siblings.begin(), siblings.end(), child);
        if (it != siblings.end())
            oldParent->removeChild(it);
    }
    // The parent must be set before requestLayout below, which clips the child's bounds to this
    // widget.
    child->mParent = this;
    child->setPane(mPane);
    child->markSubtreeStyleDirty();
    DETAIL::forgetStyleMatches(this);
    // The child's ancestors changed, so its cached descendant matches are stale too.
    child->forgetSubtreeStyleMatches();
    requestLayout();
    // A child's subtree count plus one for its own geometry-notice flag: a child holding 2 with
    // the flag set adds 3 to this widget and every ancestor. removeChild subtracts the same sum.
    const int notices = child->mNoticeCount + ((child->mFlags & eWantsGeometryNotice) ? 1 : 0);
    mChildren.push_back(std::move(child));
    // An empty cache has a size different from the children, so the next getZOrderedChildren
    // rebuilds it.
    mZOrdered.clear();
    addNoticeCountToAncestors(notices);
    return true;
}

bool Widget::removeChild(tChildren::const_iterator position)
{
    // The end iterator is refused, so a search that found nothing can be passed straight in.
    if (position == mChildren.cend())
        return false;
    // Held until the child has left the pane; the last owner may be the vector.
    const std::shared_ptr<Widget> child = *position;
    mChildren.erase(position);
    mZOrdered.clear();
    addNoticeCountToAncestors(-(child->mNoticeCount + ((child->mFlags & eWantsGeometryNotice) ? 1 : 0)));
    child->setPane(nullptr);
    child->mParent = nullptr;
    // Lays out this former parent; the child has no parent by now and is left as it is.
    requestLayout();
    return true;
}

void Widget::addNoticeCountToAncestors(int delta)
{
    if (delta == 0)
        return;
    // The delta reaches this widget as well as each ancestor up to the root.
    for (Widget* w = this; w; w = w->mParent)
        w->mNoticeCount += delta;
}

void Widget::setPane(Pane* pane)
{
    // Iterates over a copy because pane hooks may add or remove children. Children are visited
    // even when this widget's pane is unchanged.
    const tChildren children = mChildren;
    for (const auto& child : children)
        child->setPane(pane);
    if (mPane == pane)
        return;
    if (Pane* oldPane = mPane) {
        // Runs only when there was an old pane: the widget hears of the change before that pane
        // forgets it.
        onPaneChanged(false);
        oldPane->forgetWidget(this);
    }
    // Matches cached under the old pane's sheet, and any left in the new one, are stale.
    DETAIL::forgetStyleMatches(this);
    mPane = pane;
    DETAIL::forgetStyleMatches(this);
    // A widget that moved panes is unregistered until registerWithPane runs for it again.
    mFlags &= ~eRegistered;
}

void Widget::registerWithPane(Pane* pane, bool registered, bool fromParent)
{
    // Switches the pane directly, without setPane's forgetWidget on the old one, and marks the
    // style dirty.
    if (mPane != pane) {
        mPane = pane;
        mFlags |= eStyleDirty;
        DETAIL::forgetStyleMatches(this);
    }
    // Called by a parent, registration happens only for visible children under a shown parent, so
    // the registered value stands for the ancestors' visibility. A top-level call asks the parent
    // instead.
    if (fromParent) {
        setFlag(eAncestorsVisible, registered);
    } else if (registered && mParent) {
        const bool shown = mParent->isShown();
        setFlag(eAncestorsVisible, shown);
    }
    if (((mFlags & eRegistered) != 0) != registered) {
        // Focus and input are released while the subtree is still registered, before its flags
        // change.
        if (!registered && mPane && containsWidget(mPane->mFocusWidget)) {
            mPane->mInputWidget = nullptr;
            mPane->releaseFocus();
        }
        setFlag(eRegistered, registered);
        onPaneChanged(registered);
        onRegistered(registered);
    }
    const tChildren children = mChildren;
    for (const auto& child : children) {
        // Registering reaches visible children only, while unregistering reaches all of them, so a
        // hidden child cannot stay registered.
        if (!registered || (child->mFlags & eVisible))
            child->registerWithPane(pane, registered, true);
    }
}

const Widget::tChildren& Widget::getZOrderedChildren()
{
    // Staleness is detected only by a size mismatch, so every reorder that keeps the size must
    // clear the cache, as setZIndex does.
    if (mZOrdered.size() != mChildren.size()) {
        mZOrdered = mChildren;
        // Sorts ascending by z index, and stable_sort keeps insertion order among equal ones, so
        // later and higher widgets end up last: children a (z 1) and c (z 0) give c, a.
        std::stable_sort(mZOrdered.begin(), mZOrdered.end(),
                         [](const std::shared_ptr<Widget>& a, const std::shared_ptr<Widget>& b) {
                             return a->mZIndex < b->mZIndex;
                         });
    }
    return mZOrdered;
}

void Widget::markSubtreeStyleDirty()
{
    mFlags |= eStyleDirty;
    requestLayout();
    for (const auto& child : mChildren)
        child->markSubtreeStyleDirty();
}

void Widget::forgetSubtreeStyleMatches()
{
    DETAIL::forgetStyleMatches(this);
    for (const auto& child : mChildren)
        child->forgetSubtreeStyleMatches();
}

void Widget::setStyle(const char* name)
{
    // A null name keeps the current style, but everything below still runs.
    if (name) {
        mStyle = symbolOf(name);
        forgetSubtreeStyleMatches();
    }
    const tSize styled{kStyledMinimumSize, kStyledMinimumSize};
    if (mMinimumSize != styled) {
        mMinimumSize = styled;
        // Re-clamps the current size under the new minimum before the size is set to that minimum.
        setSize(mSize.width, mSize.height);
    }
    // After this, the size is the styled minimum in both axes, or the maximum where that is
    // smaller.
    setSize(mMinimumSize.width, mMinimumSize.height);
    markSubtreeStyleDirty();
    DETAIL::forgetStyleMatches(this);
}

void Widget::setAttribute(const char* name, const std::string& value)
{
    auto inserted = mAttributes.emplace(symbolOf(name), value);
    // A duplicate name with the same value changes nothing and marks nothing dirty; a new name
    // always marks the subtree.
    if (!inserted.second) {
        if (inserted.first->second == value)
            return;
        inserted.first->second = value;
    }
    // Attribute selectors on ancestors may now match the descendants differently.
    markSubtreeStyleDirty();
}

// Bits are cleared before they are set, so a bit that appears in both arguments ends up set.
void Widget::changeFlags(std::uint32_t set, std::uint32_t clear) { mFlags = (mFlags & ~clear) | set; }

void Widget::setVisible(bool visible)
{
    const std::uint32_t before = mFlags;
    setFlag(eVisible, visible);
    if (mParent) {
        const bool shown = mParent->isShown();
        setFlag(eAncestorsVisible, shown);
    }
    // Relayout runs only when the widget's own or its ancestors' visibility bit actually flipped.
    if ((before ^ mFlags) & (eVisible | eAncestorsVisible))
        requestLayoutWithParent();
}

void Widget::setEnabled(bool enabled)
{
    // The own wish decides: under a disabled parent the effective state is false either way,
    // and comparing with it would lose a change of the wish.
    if (((mFlags & eEnabled) != 0) == enabled)
        return;
    setFlag(eEnabled, enabled);
    requestLayout();
}

void Widget::setHoverSensitive(bool sensitive)
{
    setFlag(eHoverSensitive, sensitive);
    // A widget that stops being hover-sensitive is no longer left as the pane's hovered widget.
    if (!sensitive && mPane && mPane->mHovered == this)
        mPane->mHovered = nullptr;
}

void Widget::setPositionFixed(bool fixed) { setFlag(ePositionFixed, fixed); }

GP::Rect Widget::boxInParent() const
{
    // The parent's dirty region is in its own coordinates: its margins come first.
    const int x = mPosition.x + (mParent ? mParent->mMargins.left : 0);
    const int y = mPosition.y + (mParent ? mParent->mMargins.top : 0);
    // Position (10, 10), parent margins left 4 and top 2, size 50 x 30 gives {14, 12, 64, 42}.
    return GP::Rect{x, y, x + mSize.width, y + mSize.height};
}

void Widget::addOldBoxToParent()
{
    // Only a box that was drawn, inside a drawn parent, needs repainting.
    if (mParent && (mFlags & eRendered) && (mParent->mFlags & eRendered))
        mParent->addDirtyRect(boxInParent());
}

void Widget::setPosition(GP::Point position)
{
    if (position == mPosition)
        return;
    // The old box must be recorded before the position changes, or the vacated area would not
    // repaint.
    addOldBoxToParent();
    mPosition = position;
    requestLayout();
}

void Widget::setSize(int width, int height)
{
    const tSize size{clampExtent(width, mMinimumSize.width, mMaximumSize.width),
                     clampExtent(height, mMinimumSize.height, mMaximumSize.height)};
    if (size == mSize)
        return;
    // A widget without ePositionFixed makes its parent lay out again, which covers the old area; a
    // fixed one adds its old box and relays out only itself.
    if (!(mFlags & ePositionFixed)) {
        mSize = size;
        requestLayoutWithParent();
        return;
    }
    addOldBoxToParent();
    mSize = size;
    requestLayout();
}

void Widget::setMargin(const tMargins& margins)
{
    const bool changed = margins != mMargins;
    // The margins are stored even when equal, but relayout runs only on a change.
    mMargins = margins;
    if (changed)
        requestLayout();
}

void Widget::setOuterMargin(const tMargins& margins)
{
    if (margins == mOuterMargins)
        return;
    mOuterMargins = margins;
    requestLayoutWithParent();
}

void Widget::setZIndex(int zIndex)
{
    if (zIndex == mZIndex)
        return;
    mZIndex = zIndex;
    if (mParent) {
        requestLayoutWithParent();
        // A new z index leaves the count of children the same, so the parent's cache is cleared by
        // hand; without a parent nothing is requested.
        mParent->mZOrdered.clear();
    }
}

void Widget::setGeometryForTesting(GP::Point absolute, const GP::Rect& bounds)
{
    // Writes the geometry directly, skipping updateBounds and any dirty marks.
    mAbsolute = absolute;
    mBounds = bounds;
}

void Widget::invalidate(std::uint32_t bits)
{
    // Zero means every bit.
    mDirtyMask.fetch_or(bits ? bits : 0xFFFFFFFFu);
    if (mPane)
        mPane->markDirty(Pane::kDirtyRepaint);
}

void Widget::addDirtyRect(const GP::Rect& rect)
{
    mDirtyRegion.unionRect(rect);
    if (mPane)
        mPane->markDirty(Pane::kDirtyRepaint);
}

void Widget::discardDirtyMarks()
{
    mDirtyMask.store(0);
    mDirtyRegion.clear();
    // Recurses only into children that are visible or registered.
    for (const auto& child : mChildren)
        if (child->mFlags & (eVisible | eRegistered))
            child->discardDirtyMarks();
}

void Widget::requestLayout()
{
    // In by-pass mode nothing is computed here: the pane is flagged for a repaint and an update,
    // and its pass does the layout.
    if (mFlags & eLayoutByPass) {
        if (mPane)
            mPane->exchangeDirty(Pane::kDirtyRepaint | Pane::kDirtyUpdate);
        mNeedsLayout = true;
        invalidate();
        return;
    }
    if (mParent) {
        const GP::Point origin = mParent->mAbsolute;
        const tMargins& m = mParent->mMargins;
        // The clip is the parent's content box in absolute coordinates, intersected with the
        // parent's own clipped bounds, so a child never reaches past an ancestor's clip.
        const GP::Rect content{origin.x + m.left, origin.y + m.top, origin.x + mParent->mSize.width - m.right,
                               origin.y + mParent->mSize.height - m.bottom};
        GP::Region scratch;
        // The dirty region is not wanted here, so updateBounds gets a scratch region and add set
        // to false.
        updateBounds(GP::Rect::intersect(mParent->mBounds, content), scratch, false);
    }
    invalidate();
    if (mParent)
        mParent->invalidate();
}

void Widget::requestLayoutWithParent()
{
    if ((mFlags & eLayoutByPass) && mParent)
        mParent->requestLayout();
    requestLayout();
}

bool Widget::updateBounds(const GP::Rect& clip, GP::Region& dirty, bool add)
{
    if (mParent) {
        // The parent's margins come before the position: parent absolute (10, 10), margins 0,
        // position (10, 10) gives (20, 20); with size 40 x 20 the box is {20, 20, 60, 40}.
        mAbsolute = GP::Point{mParent->mAbsolute.x + mParent->mMargins.left + mPosition.x,
                              mParent->mAbsolute.y + mParent->mMargins.top + mPosition.y};
    } else {
        mAbsolute = GP::Point{};
    }
    const GP::Rect box{mAbsolute.x, mAbsolute.y, mAbsolute.x + mSize.width, mAbsolute.y + mSize.height};
    const GP::Rect bounds = GP::Rect::intersect(box, clip);
    // Unchanged bounds return false and add nothing; this call does not recompute children.
    if (bounds == mBounds)
        return false;
    if (add) {
        // Both the new bounds and the old ones are added, so the area a widget leaves is repainted
        // as well as the area it enters.
        dirty.unionRect(bounds);
        dirty.unionRect(mBounds);
    }
    mBounds = bounds;
    return true;
}

void Widget::setTimer(int ticks)
{
    if (!mPane) {
        // Without a pane the count is held; zero or a negative count holds 0, which cancels an
        // earlier pending count.
        mPendingTimer = std::max(ticks, 0);
        return;
    }
    if (ticks <= 0) {
        mPane->clearWidgetTimer(this);
        mPendingTimer = 0;
        return;
    }
    // A count asked for before the widget had a pane would otherwise replace this one at the
    // next update pass.
    mPendingTimer = 0;
    mPane->setWidgetTimer(this, ticks);
}

void Widget::handPendingTimerToPane()
{
    // Does nothing when no count is pending or there is no pane yet; the count is handed over once
    // and then cleared.
    if (mPendingTimer == 0 || !mPane)
        return;
    mPane->setWidgetTimer(this, mPendingTimer);
    mPendingTimer = 0;
}

}  // namespace HA::HWL
