// The pane's event dispatch: scripts of framework mouse events against the widget events
// they produce, recorded as {code, id, x, y, kind}; hit testing, focus, input and keys.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "hwl/core/src/widgets/Button.h"
#include "hwl/core/src/window/WindowingPane.h"
#include "hwl/tests/WidgetTestSupport.h"
#include "os/kernel/Clock.h"

namespace HA::HWL {
namespace {

using Testing::makeWidget;
using Testing::TestWidget;
using Testing::tJournal;
using Testing::tRecord;

// One framework event: for kEventMouseButton button and kind, for kEventMouseWheel the wheel
// delta in `button`.
struct tStep {
    int code;
    int x;
    int y;
    int button = 0;
    int kind = 0;
};

// The button defaults to the left one; passing 0, an unknown number or -1 gives the cases that
// NoButtonOrAnUnknownOne expects to go unheard.
tStep press(int x, int y, int button = UIA::kMouseButtonLeft) { return {UIA::kEventMouseButton, x, y, button, UIA::kMousePress}; }
tStep doubleClick(int x, int y, int button = UIA::kMouseButtonLeft)
{
    return {UIA::kEventMouseButton, x, y, button, UIA::kMouseDoubleClick};
}
tStep release(int x, int y, int button = UIA::kMouseButtonLeft)
{
    return {UIA::kEventMouseButton, x, y, button, UIA::kMouseRelease};
}
tStep move(int x, int y) { return {UIA::kEventMouseMove, x, y}; }
tStep drag(int x, int y) { return {UIA::kEventMouseDrag, x, y}; }
// The kind is fixed at 1 and the wheel delta travels in the button field.
tStep wheel(int x, int y, int delta) { return {UIA::kEventMouseWheel, x, y, delta, 1}; }
tStep leave(int x, int y) { return {UIA::kEventMouseLeave, x, y}; }
// The horizontal delta travels in the button field; sendStep turns it into a double and adds a
// fixed 0.5 as the second value.
tStep rawMotion(int x, int y, int dx) { return {UIA::kEventRawMouseMotion, x, y, dx, 0}; }
tStep enter(int x, int y) { return {UIA::kEventMouseEnter, x, y}; }

// Hands one step to the pane as the framework's record of its code.
bool sendStep(Pane& pane, const tStep& step)
{
    // The code picks the record type. Moves, drags, enters and leaves share the motion record.
    // Each record lives on the stack and is valid only for the length of handleEvent.
    switch (step.code) {
    case UIA::kEventMouseButton: {
        UIA::MouseEventData data{step.x, step.y, 0, step.button, step.kind};
        return pane.handleEvent(step.code, &data);
    }
    case UIA::kEventMouseWheel: {
        UIA::WheelEventData data{step.x, step.y, 0, step.button, step.kind};
        return pane.handleEvent(step.code, &data);
    }
    case UIA::kEventRawMouseMotion: {
        UIA::RawMotionEventData data{step.x, step.y, 0, static_cast<double>(step.button), 0.5};
        return pane.handleEvent(step.code, &data);
    }
    default: {
        UIA::MotionEventData data{step.x, step.y, 0, 0, 0};
        return pane.handleEvent(step.code, &data);
    }
    }
}

// A pane of 200 x 100 with a root and two children: a at (10, 10) and b at (100, 50), each
// 50 x 30.
class DispatchFixture {
public:
    // The children are placed after setRoot, so their bounds are set without any update pass.
    DispatchFixture()
    {
        pane.setSize(200, 100);
        root = makeWidget(&journal);
        a = makeWidget(&journal);
        b = makeWidget(&journal);
        root->addChild(a, "a");
        root->addChild(b, "b");
        pane.setRoot(root, "root");
        Testing::place(*root, 0, 0, 200, 100);
        Testing::place(*a, 10, 10, 50, 30);
        Testing::place(*b, 100, 50, 50, 30);
        // setRoot's update pass registered the tree; the tests journal what follows.
        journal.clear();
    }

    // The new widget is appended to root's children, so among widgets of equal z index it lies on
    // top of those added before.
    std::shared_ptr<TestWidget> addChild(const char* id, int x, int y, int w, int h)
    {
        auto widget = makeWidget(&journal);
        root->addChild(widget, id);
        Testing::place(*widget, x, y, w, h);
        return widget;
    }

    bool send(const tStep& step) { return sendStep(pane, step); }

    void run(const std::vector<tStep>& steps)
    {
        for (const tStep& step : steps)
            send(step);
    }

    Pane pane;
    tJournal journal;
    std::shared_ptr<TestWidget> root;
    std::shared_ptr<TestWidget> a;
    std::shared_ptr<TestWidget> b;
};

struct tScriptCase {
    const char* name;
    std::function<void(DispatchFixture&)> setup;
    std::vector<tStep> steps;
    tJournal expected;
};

class PaneDispatchScript : public ::testing::TestWithParam<tScriptCase> {};

// The setup's events are cleared with the journal, so only the steps' events are compared.
TEST_P(PaneDispatchScript, DeliversTheWidgetEvents)
{
    const tScriptCase& c = GetParam();
    DispatchFixture f;
    if (c.setup)
        c.setup(f);
    f.journal.clear();
    f.run(c.steps);
    EXPECT_EQ(f.journal, c.expected);
}

// Coordinates in the records are local to the receiving widget: a press at (20, 20) on a, placed
// at (10, 10), is recorded at (10, 10). A release over b still goes to a, at (100, 50), and adds
// no third record. For the wheel, the kind is the negated delta in steps of 120, truncated: -120
// gives 1, -240 gives 2, 60 gives 0. In EnterAndLeaveOrder, b's leave at (5, 5) is recorded at
// -95, -45 from b's origin (100, 50).
INSTANTIATE_TEST_SUITE_P(
    Scripts, PaneDispatchScript,
    ::testing::Values(
        tScriptCase{"Click", nullptr, {press(20, 20), release(25, 25)},
                    {{100002, "a", 10, 10, 1}, {100008, "a", 15, 15, 2}, {100014, "a", 15, 15, 2}}},
        tScriptCase{"ReleaseElsewhere", nullptr, {press(20, 20), release(110, 60)},
                    {{100002, "a", 10, 10, 1}, {100008, "a", 100, 50, 2}}},
        tScriptCase{"DoubleClick",
                    nullptr,
                    {press(20, 20), release(20, 20), doubleClick(20, 20), release(20, 20)},
                    {{100002, "a", 10, 10, 1},
                     {100008, "a", 10, 10, 2},
                     {100014, "a", 10, 10, 2},
                     {100002, "a", 10, 10, 3},
                     {100020, "a", 10, 10, 3},
                     {100008, "a", 10, 10, 2}}},
        tScriptCase{"RightClick", nullptr, {press(20, 20, 2), release(20, 20, 2)},
                    {{100003, "a", 10, 10, 1}, {100009, "a", 10, 10, 2}, {100015, "a", 10, 10, 2}}},
        tScriptCase{"MiddleClick", nullptr, {press(110, 60, 4), release(110, 60, 4)},
                    {{100005, "b", 10, 10, 1}, {100011, "b", 10, 10, 2}, {100017, "b", 10, 10, 2}}},
        tScriptCase{"SecondButtonGoesToThePressedWidget",
                    nullptr,
                    {press(20, 20), press(110, 60, 2), release(110, 60)},
                    {{100002, "a", 10, 10, 1},
                     {100003, "a", 100, 50, 1},
                     {100008, "a", 100, 50, 2},
                     {100009, "a", 100, 50, 2}}},
        tScriptCase{"DragOutside",
                    nullptr,
                    {press(20, 20), drag(150, 90), release(150, 90)},
                    {{100002, "a", 10, 10, 1}, {100026, "a", 140, 80, 0}, {100008, "a", 140, 80, 2}}},
        tScriptCase{"Wheel",
                    nullptr,
                    {wheel(20, 20, -120), wheel(20, 20, 120), wheel(110, 60, -240), wheel(20, 20, 60)},
                    {{1003, "a", 10, 10, 1}, {1003, "a", 10, 10, -1}, {1003, "b", 10, 10, 2}, {1003, "a", 10, 10, 0}}},
        tScriptCase{"NoWheelWhilePressed", nullptr, {press(20, 20), wheel(20, 20, -120)}, {{100002, "a", 10, 10, 1}}},
        tScriptCase{"DisabledChildIsSkipped", [](DispatchFixture& f) { f.a->setEnabled(false); },
                    {press(20, 20), release(20, 20)},
                    {{100002, "root", 20, 20, 1}, {100008, "root", 20, 20, 2}, {100014, "root", 20, 20, 2}}},
        tScriptCase{"HiddenChildIsSkipped", [](DispatchFixture& f) { f.a->setVisible(false); },
                    {press(20, 20)}, {{100002, "root", 20, 20, 1}}},
        tScriptCase{"LastAddedIsTopmost", [](DispatchFixture& f) { f.addChild("c", 10, 10, 50, 30); },
                    {press(20, 20)}, {{100002, "c", 10, 10, 1}}},
        tScriptCase{"HigherZIndexIsHitFirst",
                    [](DispatchFixture& f) {
                        // c, added last at a's place, would be hit first; raising a's z index to 1
                        // puts a back on top.
                        f.addChild("c", 10, 10, 50, 30);
                        f.a->setZIndex(1);
                    },
                    {press(20, 20)},
                    {{100002, "a", 10, 10, 1}}},
        tScriptCase{"OverlayFirst",
                    [](DispatchFixture& f) {
                        auto overlay = f.addChild("overlay", 0, 0, 30, 30);
                        // A negative z index would put the overlay under a; being a pane overlay
                        // still lets it win, and because it sits at the origin the press is
                        // recorded at (20, 20).
                        overlay->setZIndex(-1);
                        f.pane.addOverlay(overlay);
                    },
                    {press(20, 20)},
                    {{100002, "overlay", 20, 20, 1}}},
        tScriptCase{"EnterAndLeaveOrder",
                    nullptr,
                    {move(20, 20), move(30, 20), move(110, 60), move(5, 5), leave(160, 70)},
                    {{1004, "a", 10, 10, 0},
                     {1002, "a", 10, 10, 0},
                     {1002, "a", 20, 10, 0},
                     {1005, "a", 100, 50, 0},
                     {1004, "b", 10, 10, 0},
                     {1002, "b", 10, 10, 0},
                     {1005, "b", -95, -45, 0},
                     {1004, "root", 5, 5, 0},
                     {1002, "root", 5, 5, 0},
                     {1005, "root", 160, 70, 0}}},
        tScriptCase{"PressIsNoMove", nullptr, {press(20, 20), release(20, 20), move(20, 20)},
                    {{100002, "a", 10, 10, 1}, {100008, "a", 10, 10, 2}, {100014, "a", 10, 10, 2},
                     {1004, "a", 10, 10, 0}, {1002, "a", 10, 10, 0}}},
        tScriptCase{"NoButtonOrAnUnknownOne", nullptr,
                    {press(20, 20, 0), press(20, 20, 7), press(20, 20, -1), release(20, 20, 0)},
                    {}},
        tScriptCase{"MoveWithAButtonAndNothingPressed", nullptr, {drag(20, 20)}, {}},
        tScriptCase{"RawMotionGoesUnchangedToTheHovered", nullptr, {rawMotion(20, 20, 3), move(20, 20), rawMotion(90, 90, 7)},
                    {{1004, "a", 10, 10, 0}, {1002, "a", 10, 10, 0}, {1006, "a", 90, 90, 7}}}),
    [](const ::testing::TestParamInfo<tScriptCase>& info) { return std::string(info.param.name); });

// With no root, button and key events are refused, and nothing is pressed.
TEST(PaneDispatch, WithoutARootEventsAreRefused)
{
    Pane pane;
    UIA::MouseEventData data{1, 1, 0, 1, 1};
    EXPECT_FALSE(pane.handleEvent(UIA::kEventMouseButton, &data));
    EXPECT_FALSE(pane.handleEvent(UIA::kEventKeyDown, &data));
    EXPECT_EQ(pane.getPressed(), nullptr);
}

// One code is answered true and another false, neither reaches a widget, and neither moves the
// last mouse position; a button event with no record is refused.
TEST(PaneDispatch, CodesWithoutARecordAreAnsweredAndIgnored)
{
    DispatchFixture f;
    int junk = 0;
    EXPECT_TRUE(f.pane.handleEvent(1050, &junk));
    EXPECT_FALSE(f.pane.handleEvent(1200, &junk));
    EXPECT_FALSE(f.pane.handleEvent(UIA::kEventMouseButton, nullptr));
    EXPECT_TRUE(f.journal.empty());
    EXPECT_EQ(f.pane.getLastMousePosition(), (GP::Point{0, 0}));
}

// The pressed and hovered widgets, the held button and the last position all follow the press; the
// release clears only the press and the button, and a leave forgets that the last press was a
// double one.
TEST(PaneDispatch, PressAndReleaseState)
{
    DispatchFixture f;
    f.send(press(20, 20));
    EXPECT_EQ(f.pane.getPressed(), f.a.get());
    EXPECT_EQ(f.pane.getHovered(), f.a.get());
    EXPECT_TRUE(f.pane.isButtonHeld(1));
    EXPECT_EQ(f.pane.getLastMousePosition(), (GP::Point{20, 20}));
    f.send(release(20, 20));
    EXPECT_EQ(f.pane.getPressed(), nullptr);
    EXPECT_FALSE(f.pane.isButtonHeld(1));
    f.send(doubleClick(20, 20));
    EXPECT_TRUE(f.pane.wasLastPressDouble());
    f.send(leave(0, 0));
    EXPECT_FALSE(f.pane.wasLastPressDouble());
}

// How the widget under the pointer came to be the pane's: hovered alone (the pointer entered
// the window over it), hovered and entered (moved onto it), or pressed.
enum class eHeld { Hovered, Entered, Pressed };
// What happens to it then, and how it comes back.
enum class eGone { Hidden, ParentHidden, Disabled, ParentDisabled, Removed };

// These names build the test names given to INSTANTIATE_TEST_SUITE_P; the default branch returns
// the last enumerator's name.
const char* nameOf(eHeld held)
{
    switch (held) {
    case eHeld::Hovered:
        return "Hovered";
    case eHeld::Entered:
        return "Entered";
    default:
        return "Pressed";
    }
}

const char* nameOf(eGone gone)
{
    switch (gone) {
    case eGone::Hidden:
        return "Hidden";
    case eGone::ParentHidden:
        return "ParentHidden";
    case eGone::Disabled:
        return "Disabled";
    case eGone::ParentDisabled:
        return "ParentDisabled";
    default:
        return "Removed";
    }
}

// A pane of 200 x 100 as a window hosts it, laid out by its update passes: a panel at
// (10, 10), 100 x 60, holding w at (10, 10), 40 x 20 (pane 20..60, 20..40); b at (150, 50),
// 30 x 30.
class LaidOutFixture {
public:
    // Widgets are sized and placed before they join the tree, and only the closing pass lays them
    // out, so w's bounds come from updateBounds: panel at (10, 10) plus w's (10, 10) gives pane
    // box {20, 20, 60, 40}.
    LaidOutFixture()
    {
        pane.setSize(200, 100);
        root = makeWidget(&journal);
        panel = makeWidget(&journal);
        w = makeWidget(&journal);
        b = makeWidget(&journal);
        w->setHoverSensitive(true);
        arrange(*panel, 10, 10, 100, 60);
        arrange(*w, 10, 10, 40, 20);
        arrange(*b, 150, 50, 30, 30);
        panel->addChild(w, "w");
        root->addChild(panel, "panel");
        root->addChild(b, "b");
        pane.setRoot(root, "root");
        pass();
    }

    // The size is set before the position.
    static void arrange(Widget& widget, int x, int y, int width, int height)
    {
        widget.setSize(width, height);
        widget.setPosition(GP::Point{x, y});
    }

    // One update pass, as before painting; the area it would repaint.
    GP::Region pass()
    {
        GP::Region dirty;
        pane.collectDirtyRegion(dirty);
        return dirty;
    }

    void send(const tStep& step) { sendStep(pane, step); }

    // Takes w out of the pointer's reach, or brings it back.
    void apply(eGone gone, bool back)
    {
        switch (gone) {
        case eGone::Hidden:
            w->setVisible(back);
            break;
        case eGone::ParentHidden:
            panel->setVisible(back);
            break;
        case eGone::Disabled:
            w->setEnabled(back);
            break;
        case eGone::ParentDisabled:
            panel->setEnabled(back);
            break;
        case eGone::Removed:
            if (back)
                panel->addChild(w, "w");
            else
                panel->removeChild(panel->getChildren().cbegin());
            break;
        }
    }

    // What w heard since the last call.
    tJournal heardByW()
    {
        tJournal heard;
        for (const tRecord& record : journal)
            if (record.id == "w" && record.code > 0)
                heard.push_back(record);
        journal.clear();
        return heard;
    }

    WindowingPane pane;
    tJournal journal;
    std::shared_ptr<TestWidget> root;
    std::shared_ptr<TestWidget> panel;
    std::shared_ptr<TestWidget> w;
    std::shared_ptr<TestWidget> b;
};

class PaneDispatchUnreachable : public ::testing::TestWithParam<std::tuple<eHeld, eGone>> {};

// Hidden or disabled and brought back under the resting pointer, the widget stays hovered,
// entered and pressed as it was: only the mouse's events change those (and leaving the pane).
// No update pass tells it anything.
TEST_P(PaneDispatchUnreachable, HoverAndPressStayUntilTheMouseMoves)
{
    const eHeld held = std::get<0>(GetParam());
    const eGone gone = std::get<1>(GetParam());
    LaidOutFixture f;
    // Pane coordinates of w after the fixture's pass; the pointer at (30, 25) is w's local (10,
    // 5).
    const GP::Rect box{20, 20, 60, 40};
    ASSERT_EQ(f.w->getBounds(), box);
    switch (held) {
    case eHeld::Hovered:
        f.send(enter(30, 25));
        break;
    case eHeld::Entered:
        f.send(move(30, 25));
        break;
    case eHeld::Pressed:
        f.send(press(30, 25));
        break;
    }
    ASSERT_EQ(f.pane.getHovered(), f.w.get());
    f.pass();
    f.heardByW();

    // A widget that left the pane is forgotten; any other keeps what it had.
    const bool stays = gone != eGone::Removed;
    // Each expectation is worked out before the widget is taken away: only removal forgets w, and
    // only the matching way of holding it leaves w entered or pressed.
    Widget* const hovered = stays ? f.w.get() : nullptr;
    Widget* const entered = stays && held == eHeld::Entered ? f.w.get() : nullptr;
    Widget* const pressed = stays && held == eHeld::Pressed ? f.w.get() : nullptr;
    f.apply(gone, false);
    const GP::Region repainted = f.pass();
    EXPECT_EQ(f.pane.getHovered(), hovered);
    EXPECT_EQ(f.pane.getEntered(), entered);
    EXPECT_EQ(f.pane.getPressed(), pressed);
    EXPECT_EQ(f.heardByW(), tJournal{});
    // A disabled widget stays in sight and is repainted at once.
    if (gone == eGone::Disabled || gone == eGone::ParentDisabled) {
        EXPECT_EQ(repainted.containsRect(box), GP::Region::eInside);
    }

    // Back under the resting pointer: hovered again, as it never stopped being.
    f.apply(gone, true);
    f.pass();
    ASSERT_EQ(f.w->getBounds(), box);
    EXPECT_EQ(f.pane.getHovered(), hovered);
    EXPECT_EQ(f.pane.getEntered(), entered);
    EXPECT_EQ(f.pane.getPressed(), pressed);
    EXPECT_EQ(f.heardByW(), tJournal{});
    // The release is the pressed widget's wherever the pointer is, and makes no click there.
    if (held == eHeld::Pressed) {
        f.send(release(160, 60));
        // A release at (160, 60) lies over b, yet it is recorded for w at (140, 40), measured from
        // w's origin (20, 20).
        EXPECT_EQ(f.heardByW(), (pressed ? tJournal{{100008, "w", 140, 40, 2}} : tJournal{}));
    }
    // The pointer moves off it, and back on.
    f.send(move(160, 60));
    // b spans (150, 50) to (180, 80), so the pointer at (160, 60) is over it.
    EXPECT_EQ(f.pane.getHovered(), f.b.get());
    EXPECT_EQ(f.pane.getPressed(), nullptr);
    EXPECT_EQ(f.heardByW(), (entered ? tJournal{{1005, "w", 140, 40, 0}} : tJournal{}));
    f.send(move(30, 25));
    EXPECT_EQ(f.pane.getHovered(), f.w.get());
    EXPECT_EQ(f.pane.getEntered(), f.w.get());
    EXPECT_EQ(f.heardByW(), (tJournal{{1004, "w", 10, 5, 0}, {1002, "w", 10, 5, 0}}));
    // Once the pointer has left the window, no pass brings a hover back.
    f.send(leave(30, 25));
    // Taking w away and bringing it back after the leave must not revive the hover; the only
    // record left is the leave itself.
    f.apply(gone, false);
    f.pass();
    f.apply(gone, true);
    f.pass();
    EXPECT_EQ(f.pane.getHovered(), nullptr);
    EXPECT_EQ(f.pane.getEntered(), nullptr);
    EXPECT_EQ(f.heardByW(), (tJournal{{1005, "w", 10, 5, 0}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaneDispatchUnreachable,
    ::testing::Combine(::testing::Values(eHeld::Hovered, eHeld::Entered, eHeld::Pressed),
                       ::testing::Values(eGone::Hidden, eGone::ParentHidden, eGone::Disabled, eGone::ParentDisabled,
                                         eGone::Removed)),
    [](const ::testing::TestParamInfo<std::tuple<eHeld, eGone>>& info) {
        // Joins the two names, as in PressedRemoved.
        return std::string(nameOf(std::get<0>(info.param))) + std::string(nameOf(std::get<1>(info.param)));
    });

// One thing done to the laid-out pane, named for the journal of what it caused.
struct tAct {
    std::string name;
    std::function<void(LaidOutFixture&)> run;
};

tAct mouse(const char* name, const tStep& step)
{
    // Names the act with the step's position, as in "move 30,25".
    return {std::string(name) + " " + std::to_string(step.x) + "," + std::to_string(step.y),
            [step](LaidOutFixture& f) { f.send(step); }};
}
// Update passes that run whether or not anything asked for one.
tAct passes(int count)
{
    // Each pass is preceded by a layout request on the root, so every pass has work to do.
    return {count == 1 ? "pass" : std::to_string(count) + " passes", [count](LaidOutFixture& f) {
                for (int i = 0; i < count; ++i) {
                    f.root->requestLayout();
                    f.pass();
                }
            }};
}
tAct showW(bool shown)
{
    return {shown ? "show w" : "hide w", [shown](LaidOutFixture& f) { f.w->setVisible(shown); }};
}
tAct captureLost()
{
    // The capture-lost event is sent with no record at all.
    return {"capture lost", [](LaidOutFixture& f) { f.pane.handleEvent(UIA::kEventCaptureLost, nullptr); }};
}
// Its line is the pane's hovered, entered and pressed widgets.
const tAct kState{"state", nullptr};

struct tRestCase {
    const char* name;
    std::function<void(LaidOutFixture&)> setup;
    std::vector<tAct> acts;
    // Per act, "name:" and what it caused: widget events as " id code", the event filter's
    // questions as " filter code", or for kState the pane's widgets.
    std::vector<std::string> lines;
};
// Lets gtest print a case by its name.
void PrintTo(const tRestCase& c, std::ostream* out)
{
    *out << c.name;
}

class PaneDispatchRestingPointer : public ::testing::TestWithParam<tRestCase> {};

// The hovered and entered widgets change only through the mouse's events, a lost capture and
// a drag's start: an update pass, whatever it hides, shows or resizes under the resting
// pointer, changes neither, sends no enter or leave and asks the event filter nothing.
TEST_P(PaneDispatchRestingPointer, OnlyTheMouseMovesTheHover)
{
    const tRestCase& c = GetParam();
    LaidOutFixture f;
    // The filter is installed on the root, records each question under the id "filter" and never
    // vetoes, so events still reach the widgets.
    f.pane.setEventFilter(
        [&f](Widget*, int code, const UIA::MouseEventData*) {
            f.journal.push_back(tRecord{code, "filter", 0, 0, 0});
            return false;
        },
        f.root.get());
    if (c.setup)
        c.setup(f);
    f.journal.clear();
    // A missing widget is shown as "-".
    auto idOf = [](const Widget* w) { return w ? w->getId().str() : std::string("-"); };
    std::vector<std::string> lines;
    for (const tAct& act : c.acts) {
        std::string line = act.name + ":";
        if (act.run) {
            act.run(f);
            for (const tRecord& r : f.journal)
                if (r.code > 0)
                    line += " " + r.id + " " + std::to_string(r.code);
        } else {
            line += " hovered " + idOf(f.pane.getHovered()) + ", entered " + idOf(f.pane.getEntered()) +
                    ", pressed " + idOf(f.pane.getPressed());
        }
        f.journal.clear();
        lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
}

// In AppearsUnderTheRestingPointer, w is hidden when the move lands, so the panel takes the hover;
// showing w and passing leave the panel hovered until the next move at the same point leaves the
// panel and enters w. After a lost capture, the hover and press are gone but w stays entered, and
// the release reaches w with a single record and no click.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaneDispatchRestingPointer,
    ::testing::Values(
        tRestCase{"HiddenAndShownAgainIsHoveredAgain",
                  nullptr,
                  {mouse("move", move(30, 25)), showW(false), passes(1), kState, showW(true), passes(1), kState},
                  {"move 30,25: filter 1002 w 1004 w 1002", "hide w:", "pass:",
                   "state: hovered w, entered w, pressed -", "show w:", "pass:",
                   "state: hovered w, entered w, pressed -"}},
        tRestCase{"AppearsUnderTheRestingPointerAtTheNextMove",
                  nullptr,
                  {showW(false), passes(1), mouse("move", move(30, 25)), showW(true), passes(1), kState,
                   mouse("move", move(30, 25)), kState},
                  {"hide w:", "pass:", "move 30,25: filter 1002 panel 1004 panel 1002", "show w:", "pass:",
                   "state: hovered panel, entered panel, pressed -",
                   "move 30,25: filter 1002 panel 1005 w 1004 w 1002",
                   "state: hovered w, entered w, pressed -"}},
        // The release then goes to the widget under the pointer, with no click.
        tRestCase{"ALostCaptureClearsTheHoverAndThePress",
                  nullptr,
                  {mouse("move", move(30, 25)), mouse("press", press(30, 25)), captureLost(), kState, passes(2),
                   kState, mouse("release", release(30, 25)), kState},
                  {"move 30,25: filter 1002 w 1004 w 1002", "press 30,25: filter 1000 w 100002", "capture lost:",
                   "state: hovered -, entered w, pressed -", "2 passes:", "state: hovered -, entered w, pressed -",
                   "release 30,25: filter 1000 w 100008", "state: hovered w, entered w, pressed -"}},
        // Entered, w shrinks off the resting pointer; left, it would grow back under it.
        tRestCase{"AHoverLookThatChangesTheSizeGivesOneEnter",
                  [](LaidOutFixture& f) {
                      // Entering w shrinks it to 20 x 20 (pane 20..40), so the pointer at (50, 30)
                      // falls outside; the ten passes must send no leave, or the leave hook would
                      // grow it back and loop.
                      Widget* w = f.w.get();
                      f.w->mouseHook = [w](int code, const UIA::MouseEventData*) {
                          if (code == kWidgetMouseEnter)
                              w->setSize(20, 20);
                          else if (code == kWidgetMouseLeave)
                              w->setSize(40, 20);
                      };
                  },
                  {mouse("move", move(50, 30)), passes(10), kState},
                  {"move 50,30: filter 1002 w 1004 w 1002", "10 passes:", "state: hovered w, entered w, pressed -"}}),
    [](const ::testing::TestParamInfo<tRestCase>& info) { return std::string(info.param.name); });

// A button whose moves with the left button held are logged beside its signals.
class LoggedButton : public Button {
public:
    // Moves with the left button held are logged before the button handles them, so the log shows
    // their order among the signals.
    void onMouseEvent(int code, const UIA::MouseEventData* data) override
    {
        if (code == kWidgetDrag + UIA::kMouseButtonLeft && log)
            log->push_back(getId().str() + ":drag");
        Button::onMouseEvent(code, data);
    }
    std::vector<std::string>* log = nullptr;
};

// Two buttons laid out by the update passes: a at (10, 10) and b at (100, 50), each 50 x 30;
// their moves and signals are logged as "id:what".
class ButtonPairFixture {
public:
    // The root is made without a journal, so only the buttons' log records anything.
    ButtonPairFixture()
    {
        pane.setSize(200, 100);
        root = makeWidget();
        root->addChild(a = button(10, 10), "a");
        root->addChild(b = button(100, 50), "b");
        pane.setRoot(root, "root");
        pass();
    }

    // The slots capture the fixture and the button by reference; the fixture owns both, and the
    // log, for the whole test.
    std::shared_ptr<LoggedButton> button(int x, int y)
    {
        auto made = std::make_shared<LoggedButton>();
        made->log = &log;
        made->setSize(50, 30);
        made->setPosition(GP::Point{x, y});
        Button& signals = *made;
        signals.press.connect([this, &signals](const ButtonImpl::tSignalData*, const GP::Point&) {
            log.push_back(signals.getId().str() + ":press");
        });
        signals.click.connect([this, &signals](const ButtonImpl::tSignalData*) {
            log.push_back(signals.getId().str() + ":click");
        });
        signals.release.connect([this, &signals] { log.push_back(signals.getId().str() + ":release"); });
        signals.enter.connect([this, &signals] { log.push_back(signals.getId().str() + ":enter"); });
        signals.leave.connect([this, &signals] { log.push_back(signals.getId().str() + ":leave"); });
        return made;
    }

    void pass()
    {
        GP::Region dirty;
        pane.collectDirtyRegion(dirty);
    }

    void send(const tStep& step) { sendStep(pane, step); }

    Pane pane;
    std::vector<std::string> log;
    std::shared_ptr<TestWidget> root;
    std::shared_ptr<LoggedButton> a;
    std::shared_ptr<LoggedButton> b;
};

struct tPressedCase {
    const char* name;
    std::function<void(Button&)> takeAway;
    std::vector<std::string> expected;
};
void PrintTo(const tPressedCase& c, std::ostream* out)
{
    *out << c.name;
}

class PaneDispatchPressedOutOfReach : public ::testing::TestWithParam<tPressedCase> {};

// Pressed, then hidden or disabled while the button is held: the press's moves and its
// release stay with it, and the button under the pointer hears nothing of them.
TEST_P(PaneDispatchPressedOutOfReach, KeepsItsMovesAndItsRelease)
{
    const tPressedCase& c = GetParam();
    ButtonPairFixture f;
    f.send(press(20, 20));
    // The button is taken away while still pressed, and the pass that follows must not drop the
    // press.
    c.takeAway(*f.a);
    f.pass();
    EXPECT_EQ(f.pane.getPressed(), f.a.get());
    f.send(drag(110, 60));
    f.send(release(110, 60));
    EXPECT_EQ(f.pane.getPressed(), nullptr);
    EXPECT_EQ(f.log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PaneDispatchPressedOutOfReach,
    ::testing::Values(tPressedCase{"Hidden", [](Button& a) { a.setVisible(false); },
                                   {"a:press", "a:drag", "a:release"}},
                      tPressedCase{"Disabled", [](Button& a) { a.setEnabled(false); },
                                   {"a:press", "a:drag", "a:release"}}),
    [](const ::testing::TestParamInfo<tPressedCase>& info) { return std::string(info.param.name); });

struct tRemoveCase {
    const char* name;
    int removeOn;
    tJournal expected;
};

class PaneDispatchRemoval : public ::testing::TestWithParam<tRemoveCase> {};

// A slot of the button removes the button from the tree in the middle of a release.
TEST_P(PaneDispatchRemoval, AWidgetThatLeavesGetsNothingMore)
{
    const tRemoveCase& c = GetParam();
    DispatchFixture f;
    // After the reset the root's vector is the last owner, so removing a in its hook destroys it;
    // the weak pointer checks that it is gone.
    std::weak_ptr<Widget> watch = f.a;
    Widget* root = f.root.get();
    // removeOn selects which of a's events triggers the removal; a is root's first child.
    f.a->mouseHook = [root, removeOn = c.removeOn](int code, const UIA::MouseEventData*) {
        if (code == removeOn)
            root->removeChild(root->getChildren().cbegin());
    };
    f.a.reset();
    f.run({press(20, 20), release(20, 20), move(20, 20)});
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(f.pane.getPressed(), nullptr);
    EXPECT_EQ(f.journal, c.expected);
}

// Removed on the press, a never gets its release: the release goes to root at (20, 20) with no
// click.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaneDispatchRemoval,
    ::testing::Values(tRemoveCase{"OnClick",
                                  100014,
                                  {{100002, "a", 10, 10, 1},
                                   {100008, "a", 10, 10, 2},
                                   {100014, "a", 10, 10, 2},
                                   {Testing::kRecordPaneChanged, "a", 0, 0, 0},
                                   {1004, "root", 20, 20, 0},
                                   {1002, "root", 20, 20, 0}}},
                      tRemoveCase{"OnRelease",
                                  100008,
                                  {{100002, "a", 10, 10, 1},
                                   {100008, "a", 10, 10, 2},
                                   {Testing::kRecordPaneChanged, "a", 0, 0, 0},
                                   {1004, "root", 20, 20, 0},
                                   {1002, "root", 20, 20, 0}}},
                      tRemoveCase{"OnPress",
                                  100002,
                                  {{100002, "a", 10, 10, 1},
                                   {Testing::kRecordPaneChanged, "a", 0, 0, 0},
                                   {100008, "root", 20, 20, 2},
                                   {1004, "root", 20, 20, 0},
                                   {1002, "root", 20, 20, 0}}}),
    [](const ::testing::TestParamInfo<tRemoveCase>& info) { return std::string(info.param.name); });

TEST(PaneDispatch, HoverSensitiveWidgetsRepaintOnHoverChanges)
{
    DispatchFixture f;
    f.a->setHoverSensitive(true);
    f.b->setHoverSensitive(true);
    f.b->setEnabled(false);
    // b is disabled, which is why it is cleared separately from the root.
    f.root->discardDirtyMarks();
    f.b->discardDirtyMarks();
    f.pane.setHovered(f.a.get());
    EXPECT_NE(f.a->getDirtyMask(), 0u);
    f.a->discardDirtyMarks();
    f.pane.setHovered(f.b.get());
    EXPECT_NE(f.a->getDirtyMask(), 0u);
    // a, losing the hover, is marked dirty, but b is not, since it is disabled.
    EXPECT_EQ(f.b->getDirtyMask(), 0u);  // gaining the hover while disabled
}

TEST(PaneDispatch, EventFilterVetoTurnsEventsIntoALeave)
{
    DispatchFixture f;
    std::vector<int> seen;
    f.pane.setEventFilter(
        [&](Widget*, int code, const UIA::MouseEventData*) {
            seen.push_back(code);
            return code == UIA::kEventMouseButton;
        },
        f.root.get());
    // The move reaches a, and the vetoed press turns into a leave for it; the filter is asked
    // about both.
    f.run({move(20, 20), press(20, 20)});
    EXPECT_EQ(f.journal, (tJournal{{1004, "a", 10, 10, 0}, {1002, "a", 10, 10, 0}, {1005, "a", 10, 10, 0}}));
    EXPECT_EQ(seen, (std::vector<int>{UIA::kEventMouseMove, UIA::kEventMouseButton}));
}

class InterceptingWidget : public TestWidget {
public:
    using TestWidget::TestWidget;
    // Claims every mouse event, wherever it is; drags are claimed only when inside.
    bool interceptMouseEvent(bool, int, int) override { return true; }
    bool interceptDragEvent(bool inside, int, int) override { return inside; }
};

TEST(PaneDispatch, HitTestingClaimsAndShapes)
{
    DispatchFixture f;
    auto claimer = std::make_shared<InterceptingWidget>(&f.journal);
    f.a->addChild(claimer, "claimer");
    // In pane coordinates the claimer spans (20, 20) to (25, 25) inside a.
    Testing::place(*claimer, 10, 10, 5, 5);
    // Claims the mouse even outside itself, but only inside its parent.
    Pane::tHitResult hit = f.pane.hitTest(GP::Point{40, 30});
    EXPECT_TRUE(hit.claimed);
    EXPECT_EQ(hit.widget.get(), claimer.get());
    hit = f.pane.hitTest(GP::Point{110, 60});
    EXPECT_FALSE(hit.claimed);
    EXPECT_EQ(hit.widget.get(), f.b.get());
    hit = f.pane.hitTestDrag(GP::Point{40, 30});
    EXPECT_EQ(hit.widget.get(), f.a.get());
    hit = f.pane.hitTestDrag(GP::Point{12, 12});
    EXPECT_TRUE(hit.claimed);
    // Outside the pane's widgets nothing is hit.
    EXPECT_EQ(f.pane.hitTest(GP::Point{250, 50}).widget, nullptr);
    // A claimed event without a pressed widget becomes a leave.
    f.journal.clear();
    f.send(press(40, 30));
    EXPECT_EQ(f.pane.getPressed(), nullptr);
}

TEST(PaneDispatch, KeysFollowTheInputThenTheFocusChain)
{
    DispatchFixture f;
    int key = 'A';
    // Before any widget accepts input, a key goes nowhere and is not taken.
    EXPECT_FALSE(f.pane.handleEvent(UIA::kEventKeyDown, &key));  // no widget takes keys
    f.a->changeFlags(Widget::eAcceptsInput, 0);
    f.root->changeFlags(Widget::eFocusable, 0);
    f.send(press(20, 20));
    f.send(release(20, 20));
    // The click gives the input to a, which accepts it, and the focus to root, a's nearest
    // focusable ancestor.
    EXPECT_EQ(f.pane.getInputWidget(), f.a.get());
    EXPECT_EQ(f.pane.getFocusWidget(), f.root.get());
    f.journal.clear();
    EXPECT_FALSE(f.pane.handleEvent(UIA::kEventKeyDown, &key));
    // The key goes first to the input widget and then along the focus chain; neither takes it, so
    // the event is answered false.
    EXPECT_EQ(f.journal, (tJournal{{Testing::kRecordKey, "a", 1100, 0, 0}, {Testing::kRecordKey, "root", 1100, 0, 0}}));
    f.root->takesKeys = true;
    f.pane.setFocusKeys(false);
    f.journal.clear();
    EXPECT_FALSE(f.pane.handleEvent(UIA::kEventKeyUp, &key));
    // With focus keys off, only the input widget hears the key, even though root would now take
    // it.
    EXPECT_EQ(f.journal, (tJournal{{Testing::kRecordKey, "a", 1101, 0, 0}}));
    f.pane.setFocusKeys(true);
    EXPECT_TRUE(f.pane.handleEvent(UIA::kEventChar, &key));
    f.a->takesKeys = true;
    f.journal.clear();
    EXPECT_TRUE(f.pane.dispatchKeyEvent(UIA::kEventKeyDown, &key));
    // Once a takes the key, it is the only widget that hears it.
    EXPECT_EQ(f.journal.size(), 1u);
}

TEST(PaneDispatch, InputWidgetChangesAreAnnounced)
{
    DispatchFixture f;
    f.a->changeFlags(Widget::eAcceptsInput | Widget::eFocusable, 0);
    f.b->changeFlags(Widget::eAcceptsInput, 0);
    f.pane.setInputWidget(f.a.get());
    // Setting the same input widget twice is announced twice.
    f.pane.setInputWidget(f.a.get());
    f.pane.setInputWidget(f.b.get());
    EXPECT_EQ(f.journal, (tJournal{{Testing::kRecordInputFocus, "a", 0, 0, 0},
                                   {Testing::kRecordInputFocus, "a", 0, 0, 0},
                                   {Testing::kRecordInputFocus, "b", 0, 0, 0}}));
    // b takes the input but not the focus, which stays on a since b is not focusable.
    EXPECT_EQ(f.pane.getFocusWidget(), f.a.get());
    // A disabled input widget cannot take the input.
    f.b->setEnabled(false);
    f.pane.setInputWidget(f.root.get());
    f.pane.setInputWidget(f.b.get());
    // The root does not accept input, and a disabled b cannot take it, so the input ends up with
    // no widget.
    EXPECT_EQ(f.pane.getInputWidget(), nullptr);
}

TEST(PaneDispatch, FocusMovesToTheNearestFocusableAncestor)
{
    DispatchFixture f;
    f.root->changeFlags(Widget::eFocusable, 0);
    f.pane.setFocusWidget(f.a.get());
    EXPECT_EQ(f.pane.getFocusWidget(), f.root.get());
    f.b->changeFlags(Widget::eFocusable, 0);
    f.pane.setFocusWidget(f.b.get());
    EXPECT_EQ(f.pane.getFocusWidget(), f.b.get());
    EXPECT_EQ(f.pane.getPreviousFocusWidget(), f.root.get());
    f.pane.setFocusWidget(nullptr);
    // A null focus widget leaves the current focus in place.
    EXPECT_EQ(f.pane.getFocusWidget(), f.b.get());
}

TEST(PaneDispatch, ADragStartTakesThePressAndClearsThePressedWidget)
{
    HA::OS::ManualClockScope clock;
    DispatchFixture f;
    std::vector<GP::Point> started;
    f.a->setDragFilter([](const UIA::MouseEventData*) { return true; });
    f.a->setDragStart([&](const UIA::MouseEventData* data) { started.push_back(GP::Point{data->x, data->y}); });
    // The press and the first short move are held back from the journal while the detector waits.
    f.run({press(20, 20), drag(22, 21)});
    // The press is taken by the detector and the small move keeps it waiting.
    EXPECT_TRUE(f.journal.empty());
    EXPECT_EQ(f.pane.getPressed(), f.a.get());
    f.send(drag(23, 20));
    // The drag start is reported in a's local coordinates: (23, 20) minus a's origin (10, 10).
    EXPECT_EQ(started, (std::vector<GP::Point>{{13, 10}}));
    EXPECT_EQ(f.pane.getPressed(), nullptr);
    EXPECT_EQ(f.pane.getHovered(), nullptr);
    // The drag ends with the release over b, which gets it with no click.
    f.send(release(110, 60));
    EXPECT_EQ(f.journal, (tJournal{{100008, "b", 10, 10, 2}}));
}

class FakeHelp : public HelpProvider {
public:
    // Only help id 7 has help.
    bool hasHelp(int helpId) override { return helpId == 7; }
    void showHelp(Widget* hovered, int helpId) override { calls.push_back(hovered->getId().str() + ":" + std::to_string(helpId)); }
    void hideHelp() override { calls.push_back("hide"); }
    std::vector<std::string> calls;
};

TEST(PaneDispatch, HoverCallbackAndHelpProvider)
{
    DispatchFixture f;
    FakeHelp help;
    std::vector<std::string> hovered;
    f.pane.setHelpProvider(&help);
    f.pane.setHoverCallback([&](Widget* w) { hovered.push_back(w ? w->getId().str() : "-"); });
    // The moves run: onto a, out of the window, then entering over b.
    f.run({move(20, 20), leave(20, 20), {UIA::kEventMouseEnter, 110, 60}});
    // The callback hears a, then no widget twice, even though the pane holds b afterwards.
    EXPECT_EQ(hovered, (std::vector<std::string>{"a", "-", "-"}));
    // No widget carries a help id here.
    EXPECT_EQ(help.calls, (std::vector<std::string>{"hide", "hide"}));
    EXPECT_EQ(f.pane.getHovered(), f.b.get());
}

}  // namespace
}  // namespace HA::HWL
