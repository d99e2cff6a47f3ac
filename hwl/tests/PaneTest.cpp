// The pane's tree side: root, size, overlays, forgetting widgets, widget timers, timing.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "hwl/tests/WidgetTestSupport.h"

namespace HA::HWL {
namespace {

using Testing::makeWidget;
using Testing::TestWidget;
using Testing::tJournal;
using Testing::tRecord;

TEST(Pane, SetRootAttachesAndSizesTheNewRoot)
{
    Pane pane;
    // The pane is sized before it has a root, and setRoot hands that 300 by 200 size on to the new
    // root, as the size check below confirms.
    pane.setSize(300, 200);
    auto root = makeWidget();
    auto child = makeWidget();
    root->addChild(child, "child");
    child->changeFlags(0, Widget::eStyleDirty);
    // setRoot attaches the whole subtree, so the child gets the pane too, and gives the root the
    // id made from the name "main".
    pane.setRoot(root, "main");
    EXPECT_EQ(pane.getRoot(), root);
    EXPECT_EQ(root->getPane(), &pane);
    EXPECT_EQ(child->getPane(), &pane);
    EXPECT_EQ(root->getId(), ha::symbol(std::string("main")));
    EXPECT_EQ(root->getSize(), (Widget::tSize{300, 200}));
    // Styled and registered at once by the update pass; the root waits for the next pass.
    EXPECT_FALSE(child->hasFlag(Widget::eStyleDirty));
    EXPECT_TRUE(child->hasFlag(Widget::eRegistered));
    EXPECT_TRUE(root->needsLayout());
    // Right after setRoot the dirty word holds exactly the repaint and update bits and no others.
    EXPECT_EQ(pane.getDirtyWord(), Pane::kDirtyRepaint | Pane::kDirtyUpdate);
}

TEST(Pane, SetRootOverASoleOwnedRootDetachesItBeforeReleasingIt)
{
    Pane pane;
    tJournal journal;
    std::weak_ptr<Widget> oldRoot;
    {
        // Once this block ends the test's own pointer is gone, leaving the pane as the first
        // root's only owner, so replacing the root is what frees it.
        auto first = makeWidget(&journal);
        first->addChild(makeWidget(&journal), "inner");
        oldRoot = first;
        pane.setRoot(first, "first");
    }
    // The setup records are cleared so the journal holds only what the replacing setRoot does.
    journal.clear();
    pane.setRoot(makeWidget(&journal), "second");
    EXPECT_TRUE(oldRoot.expired());
    // The old subtree's pane-changed hooks run child first, inner and then first, and both come
    // before the new root's pane-changed and registered records; the expired weak pointer shows
    // that the same call freed the old root.
    EXPECT_EQ(journal, (tJournal{{Testing::kRecordPaneChanged, "inner", 0, 0, 0},
                                 {Testing::kRecordPaneChanged, "first", 0, 0, 0},
                                 {Testing::kRecordPaneChanged, "second", 0, 0, 1},
                                 {Testing::kRecordRegistered, "second", 0, 0, 1}}));
    // A null root with a null name is accepted and leaves the pane with no root.
    pane.setRoot(nullptr, nullptr);
    EXPECT_EQ(pane.getRoot(), nullptr);
}

TEST(Pane, SetSizeResizesTheRootAndClosesOverlays)
{
    Pane pane;
    auto root = makeWidget();
    pane.setRoot(root, "root");
    auto overlay = makeWidget();
    root->addChild(overlay, "overlay");
    // The overlay is also a child of the root, so closing it has to detach it from that parent as
    // well.
    pane.addOverlay(overlay);
    // Resizing closes every overlay; the root takes the new 40 by 30 size, and the pane rect keeps
    // its origin at 0, 0.
    pane.setSize(40, 30);
    EXPECT_EQ(root->getSize(), (Widget::tSize{40, 30}));
    EXPECT_TRUE(pane.getOverlays().empty());
    EXPECT_EQ(overlay->getParent(), nullptr);
    EXPECT_EQ(pane.getRect(), (GP::Rect{0, 0, 40, 30}));
}

TEST(Pane, OverlaySignalFiresForTheFirstAndTheLastOverlay)
{
    Pane pane;
    auto root = makeWidget();
    pane.setRoot(root, "root");
    std::vector<bool> emitted;
    // Each emission records whether overlays are now shown.
    auto connection = pane.overlaySignal().connect([&](bool on) { emitted.push_back(on); });
    auto a = makeWidget();
    auto b = makeWidget();
    root->addChild(a, "a");
    root->addChild(b, "b");
    pane.addOverlay(a);
    pane.addOverlay(b);
    // A null overlay is ignored: it neither joins the list nor emits.
    pane.addOverlay(nullptr);
    // Only the first overlay, which takes the list from empty to non-empty, emits true; adding b
    // emits nothing.
    EXPECT_EQ(emitted, (std::vector<bool>{true}));
    pane.removeOverlay(a.get());
    // Removing a widget that is no longer an overlay emits nothing, and b is still open.
    pane.removeOverlay(a.get());
    EXPECT_EQ(emitted, (std::vector<bool>{true}));
    pane.removeOverlay(b.get());
    // false comes only when the last overlay leaves the list.
    EXPECT_EQ(emitted, (std::vector<bool>{true, false}));
}

TEST(Pane, CloseOverlaysTakesEveryOverlayOut)
{
    Pane pane;
    auto root = makeWidget();
    pane.setRoot(root, "root");
    auto child = makeWidget();
    root->addChild(child, "child");
    auto loose = makeWidget();  // never attached under a parent
    pane.addOverlay(child);
    // Both kinds go in: one overlay with a parent and one without.
    pane.addOverlay(loose);
    std::vector<bool> emitted;
    // The slot is connected after both adds, so only the emissions caused by closing are recorded.
    auto connection = pane.overlaySignal().connect([&](bool on) { emitted.push_back(on); });
    pane.closeOverlays();
    EXPECT_TRUE(pane.getOverlays().empty());
    EXPECT_TRUE(root->getChildren().empty());
    // Closing emits a single false for all overlays, not one per overlay, and the child also
    // leaves the root.
    EXPECT_EQ(emitted, (std::vector<bool>{false}));
}

// Each row names the pane pointers that a widget deep in a removed subtree holds before the
// subtree goes.
enum ePointer { eHovered = 1, eEntered = 2, ePressed = 4, eFocus = 8, eInput = 16, eFilter = 32 };

// Each parameter is a bit mask of ePointer values naming the pane pointers that are aimed at the
// leaf.
class PaneForgetWidget : public ::testing::TestWithParam<int> {};

TEST_P(PaneForgetWidget, RemovingASubtreeLeavesNoPointerToIt)
{
    const int pointers = GetParam();
    Pane pane;
    auto root = makeWidget();
    // The root is made focusable so that focus has somewhere to fall back to once the leaf is
    // gone.
    root->changeFlags(Widget::eFocusable, 0);
    auto panel = makeWidget();
    auto leaf = makeWidget();
    // The leaf must accept focus and input, or the focus and input pointers could not be aimed at
    // it.
    leaf->changeFlags(Widget::eFocusable | Widget::eAcceptsInput, 0);
    panel->addChild(leaf, "leaf");
    root->addChild(panel, "panel");
    pane.setRoot(root, "root");
    if (pointers & eHovered)
        pane.setHovered(leaf.get());
    // Hovering the leaf is how the entered pointer comes to point at it.
    if (pointers & eEntered)
        pane.updateHover(leaf.get(), {0, 0}, 0);
    if (pointers & ePressed)
        pane.setPressed(leaf.get());
    if (pointers & eFocus)
        pane.setFocusWidget(leaf.get());
    if (pointers & eInput)
        pane.setInputWidget(leaf.get());
    if (pointers & eFilter)
        pane.setEventFilter([](Widget*, int, const UIA::MouseEventData*) { return true; }, leaf.get());
    // A running timer gives the pane a timer entry for the leaf as well.
    leaf->setTimer(3);
    std::weak_ptr<Widget> watch = leaf;
    // Dropping the test's own references leaves the root's child list as the last owner, so
    // removeChild frees the whole subtree, which the weak pointer then proves.
    leaf.reset();
    panel.reset();
    // panel is the root's only child, so cbegin() names it.
    root->removeChild(root->getChildren().cbegin());
    ASSERT_TRUE(watch.expired());
    EXPECT_EQ(pane.getHovered(), nullptr);
    EXPECT_EQ(pane.getEntered(), nullptr);
    EXPECT_EQ(pane.getPressed(), nullptr);
    EXPECT_EQ(pane.getInputWidget(), nullptr);
    EXPECT_EQ(pane.getPreviousFocusWidget(), nullptr);
    // The focus falls back to the nearest focusable widget that stays.
    EXPECT_EQ(pane.getFocusWidget(), (pointers & (eFocus | eInput)) ? root.get() : nullptr);
    // Any timer entry still held for the freed leaf has its count set to zero instead of going on
    // counting.
    for (const auto& entry : pane.getTimers())
        EXPECT_EQ(entry.second, 0);
    // Ticks neither touch the freed widget nor keep its entry.
    pane.tickTimers();
    EXPECT_TRUE(pane.getTimers().empty());
    // The filter went with its owner: a press reaches the root.
    Testing::place(*root, 0, 0, 50, 50);
    UIA::MouseEventData press{5, 5, 0, UIA::kMouseButtonLeft, UIA::kMousePress};
    EXPECT_TRUE(pane.handleEvent(UIA::kEventMouseButton, &press));
    EXPECT_EQ(pane.getPressed(), root.get());
}

// Each pointer kind is tested alone, then all six together in one mask of 63.
INSTANTIATE_TEST_SUITE_P(Pointers, PaneForgetWidget,
                         ::testing::Values(eHovered, eEntered, ePressed, eFocus, eInput, eFilter,
                                           eHovered | eEntered | ePressed | eFocus | eInput | eFilter));

TEST(Pane, DestroyingThePaneRunsNoHooks)
{
    tJournal journal;
    auto root = makeWidget(&journal);
    auto child = makeWidget(&journal);
    root->addChild(child, "child");
    // The address is kept only for comparison against the live list after the pane is gone; it is
    // never dereferenced.
    const Pane* address = nullptr;
    {
        Pane pane;
        address = &pane;
        pane.setRoot(root, "root");
        // A hover pointer into the tree gives the destructor a pointer to clear without running a
        // hook.
        pane.setHovered(child.get());
        // A newly made pane is appended at the end of the live list.
        EXPECT_EQ(Pane::getLivePanes().back(), &pane);
        // The journal is cleared here so it holds only what the destructor triggers.
        journal.clear();
    }
    // No hook runs during destruction, yet both widgets lose their pane pointer and the pane
    // leaves the live list.
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(root->getPane(), nullptr);
    EXPECT_EQ(child->getPane(), nullptr);
    EXPECT_EQ(std::count(Pane::getLivePanes().begin(), Pane::getLivePanes().end(), address), 0);
}

TEST(Pane, LivePanesListsEveryPane)
{
    // Other panes may already be alive, so sizes are compared with the count taken before.
    const std::size_t before = Pane::getLivePanes().size();
    {
        Pane a;
        Pane b;
        EXPECT_EQ(Pane::getLivePanes().size(), before + 2);
    }
    EXPECT_EQ(Pane::getLivePanes().size(), before);
}

TEST(Pane, TimingTable)
{
    Pane pane;
    // Each pair is an index and the timing expected for it; the indexes -1, 5 and 1000, outside 0
    // to 4, all give 0.
    const std::vector<std::pair<int, int>> rows = {{0, 5}, {1, 1}, {2, 5}, {3, 10}, {4, 5}, {-1, 0}, {5, 0}, {1000, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(pane.getTiming(row.first), row.second) << "index " << row.first;
}

class WidgetTimers : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeWidget(&journal);
        pane.setRoot(root, "root");
        widget = makeWidget(&journal);
        root->addChild(widget, "w");
        // The setup records are cleared so that run sees only timer firings.
        journal.clear();
    }
    // The ticks (1-based) on which the widget's timer fired.
    std::vector<int> run(int ticks, const std::function<void(int)>& beforeTick = nullptr)
    {
        // A hook that fires twice in one tick puts that tick number in the result twice.
        std::vector<int> fired;
        for (int t = 1; t <= ticks; ++t) {
            // beforeTick runs before the tick of the same number, so a change made at t is already
            // seen by tick t.
            if (beforeTick)
                beforeTick(t);
            // Only the records added during this tick are scanned, so each firing is credited to
            // the tick that caused it.
            const std::size_t before = journal.size();
            pane.tickTimers();
            for (std::size_t i = before; i < journal.size(); ++i)
                if (journal[i].code == Testing::kRecordTimer)
                    fired.push_back(t);
        }
        return fired;
    }

    Pane pane;
    tJournal journal;
    std::shared_ptr<TestWidget> root;
    std::shared_ptr<TestWidget> widget;
};

TEST_F(WidgetTimers, FiresOnceOnTheThirdTick)
{
    // A count of 3 fires on the third tick, after which the pane drops the entry.
    widget->setTimer(3);
    EXPECT_EQ(run(6), (std::vector<int>{3}));
    EXPECT_TRUE(pane.getTimers().empty());
}

TEST_F(WidgetTimers, PausesWhileHidden)
{
    widget->setTimer(3);
    // The hook hides the widget just before tick 2 and shows it again just before tick 5.
    auto fired = run(6, [&](int t) {
        if (t == 2)
            widget->setVisible(false);
        if (t == 5)
            widget->setVisible(true);
    });
    // Ticks 2 to 4 find it hidden; ticks 1, 5 and 6 count.
    EXPECT_EQ(fired, (std::vector<int>{6}));
}

TEST_F(WidgetTimers, ReArmedFromOnTimerFiresAgain)
{
    int rounds = 0;
    // The hook re-arms the timer only on the first two firings: the count of 1 fires at tick 1,
    // the re-armed count of 2 fires at 3 and again at 5, and then rounds reaches 3 and the timer
    // stops.
    widget->timerHook = [&] {
        if (++rounds < 3)
            widget->setTimer(2);
    };
    widget->setTimer(1);
    EXPECT_EQ(run(8), (std::vector<int>{1, 3, 5}));
}

TEST_F(WidgetTimers, ZeroStopsAndSettingReplacesTheCount)
{
    // With a count of 2, tick 1 fires nothing.
    widget->setTimer(2);
    EXPECT_EQ(run(1), (std::vector<int>{}));
    // A count of zero cancels the timer, so the next four ticks fire nothing.
    widget->setTimer(0);
    EXPECT_EQ(run(4), (std::vector<int>{}));
    // A second setTimer replaces the first count rather than adding to it: the timer fires on tick
    // 2, not on 5 or 7.
    widget->setTimer(5);
    widget->setTimer(2);
    EXPECT_EQ(run(3), (std::vector<int>{2}));
    // A negative count acts as zero and arms nothing.
    widget->setTimer(-4);
    EXPECT_EQ(run(3), (std::vector<int>{}));
}

TEST_F(WidgetTimers, APendingTimerWaitsForThePane)
{
    auto loose = makeWidget(&journal);
    // A widget without a pane keeps its count as pending, and a negative count is stored as 0.
    loose->setTimer(-2);
    EXPECT_EQ(loose->getPendingTimer(), 0);
    loose->setTimer(2);
    EXPECT_EQ(loose->getPendingTimer(), 2);
    // Attaching to a parent that is in the pane does not hand the pending count over by itself.
    root->addChild(loose, "loose");
    EXPECT_TRUE(pane.getTimers().empty());
    // Handing the count over clears it from the widget, and the pane then counts down the 2 ticks.
    loose->handPendingTimerToPane();
    EXPECT_EQ(loose->getPendingTimer(), 0);
    EXPECT_EQ(run(3), (std::vector<int>{2}));
    EXPECT_EQ(journal.back(), (tRecord{Testing::kRecordTimer, "loose", 0, 0, 0}));
}

TEST_F(WidgetTimers, ATimerSetInThePaneReplacesOnePendingFromBefore)
{
    auto loose = makeWidget(&journal);
    // The count of 10 is stored as pending because loose has no pane yet.
    loose->setTimer(10);
    root->addChild(loose, "loose");
    // Now that loose is in the pane, setTimer goes straight to the pane and clears the pending 10.
    loose->setTimer(2);
    EXPECT_EQ(loose->getPendingTimer(), 0);
    // The pass that would hand a pending count to the pane.
    GP::Region dirty;
    pane.collectDirtyRegion(dirty);
    // Over 12 ticks only the firing on tick 2 appears, so the old count of 10 was not brought back
    // by the pass above.
    EXPECT_EQ(run(12), (std::vector<int>{2}));
    EXPECT_EQ(journal.back(), (tRecord{Testing::kRecordTimer, "loose", 0, 0, 0}));
}

TEST_F(WidgetTimers, AWidgetRemovingItselfInOnTimerIsSafe)
{
    auto other = makeWidget(&journal);
    root->addChild(other, "other");
    // The hook removes the root's first child, which is widget itself, from inside its own onTimer
    // call.
    widget->timerHook = [&] { root->removeChild(root->getChildren().cbegin()); };
    widget->setTimer(1);
    other->setTimer(1);
    std::weak_ptr<Widget> watch = widget;
    // With the test's reference dropped, the removal in the hook frees widget in the middle of a
    // tick.
    widget.reset();
    run(2);
    EXPECT_TRUE(watch.expired());
    // The walk over the timers carries on after that free, and other's timer still fires exactly
    // once.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), tRecord{Testing::kRecordTimer, "other", 0, 0, 0}), 1);
}

TEST_F(WidgetTimers, NestedTicksKeepTheWalkValid)
{
    auto other = makeWidget(&journal);
    root->addChild(other, "other");
    int nested = 0;
    // Only the first firing starts a nested tick from inside onTimer; later firings do not nest.
    widget->timerHook = [&] {
        if (nested++ == 0)
            pane.tickTimers();
    };
    widget->setTimer(1);
    other->setTimer(2);
    run(3);
    // other must fire exactly once in all, however the nested tick shares in its countdown, and no
    // entry may be left afterwards.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), tRecord{Testing::kRecordTimer, "other", 0, 0, 0}), 1);
    EXPECT_TRUE(pane.getTimers().empty());
}

}  // namespace
}  // namespace HA::HWL
