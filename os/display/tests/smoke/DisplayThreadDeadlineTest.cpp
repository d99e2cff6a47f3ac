// The window thread's waits for the display thread end at their deadlines: an X server of the
// test's own is stopped (it answers nothing, its connection stays open) while the display thread
// opens the display, closes it, or while a test's work holds the display thread. Each wait must
// end by its deadline with one line that says where the display thread stalled.

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "os/display/Presenter.h"
#include "os/display/tests/smoke/XServer.h"
#include "os/kernel/Clock.h"
#include "os/windows/Message.h"
#include "os/windows/Window.h"
#include "os/windows/timers/MessagePump.h"

using namespace HA::OS;
using namespace std::chrono_literals;

namespace {

// Far longer than the deadlines below on any machine, far shorter than a wait without end.
constexpr auto kBound = 15s;
const char16_t* const kClass = u"HADeadlineWindow";

class PresenterDeadlinesThreaded : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Clock::isManual());
        ASSERT_TRUE(mServer.ok()) << mServer.failure();
        setenv("DISPLAY", mServer.name().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        WNDCLASSEXW wc;
        wc.lpfnWndProc = &defWindowProc;
        wc.lpszClassName = kClass;
        ASSERT_NE(registerClass(wc), 0);
    }
    void TearDown() override
    {
        setDisplayThreadDeadlines(nullptr);
        // A display thread left behind in the stopped server's connection: the server's end
        // ends its wait (and the display thread with the display's loss).
        mServer.end(SIGKILL);
    }

    void shorten(std::chrono::milliseconds start, std::chrono::milliseconds stop, std::chrono::milliseconds task)
    {
        const DisplayThreadDeadlines deadlines{start, stop, task};
        setDisplayThreadDeadlines(&deadlines);
    }

    // A window on the display, its display window made.
    void showAWindow()
    {
        HWND hwnd = createWindow(0, kClass, u"Deadline", WS_CAPTION | WS_SYSMENU, 40, 40, 200, 100, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        showWindow(hwnd, SW_SHOW);
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!presentedWindowOf(hwnd) && std::chrono::steady_clock::now() < end) {
            pumpMessagesFor(10);
            presentNow();
        }
        ASSERT_NE(presentedWindowOf(hwnd), nullptr) << "no display window within 30 s";
    }

    HA::SMOKE::XServer mServer{{"-screen", "0", "640x480x24", "-noreset"}};
};

TEST_F(PresenterDeadlinesThreaded, AStartWhoseDisplayDoesNotAnswerEndsAsADisplayThatDoesNotOpen)
{
    shorten(500ms, 10s, 10s);
    mServer.freeze(true);
    std::string failure;
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(startPresenter(&failure));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, kBound);
    EXPECT_EQ(failure, "the display DISPLAY=\"" + mServer.name() +
                           "\" does not open (the display thread stalled opening the display (the display "
                           "library's start) for 0.5 s)");
    EXPECT_FALSE(presenterRunning());
    // Left behind, the display thread still ends once its server does.
    mServer.end(SIGKILL);
    EXPECT_TRUE(displayThreadEnded(30s));
}

TEST_F(PresenterDeadlinesThreaded, AStopWhoseDisplayDoesNotAnswerSaysWhereItStalled)
{
    shorten(20s, 500ms, 10s);
    ASSERT_TRUE(startPresenter());
    showAWindow();
    mServer.freeze(true);
    testing::internal::CaptureStderr();
    const auto begun = std::chrono::steady_clock::now();
    stopPresenter();
    const auto took = std::chrono::steady_clock::now() - begun;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_LT(took, kBound);
    EXPECT_EQ(said, "os: presenter: the display thread did not end within 0.5 s: it stalled closing the display\n");
}

TEST_F(PresenterDeadlinesThreaded, WorkThatHoldsTheDisplayThreadIsLeftAtItsDeadline)
{
    shorten(20s, 10s, 500ms);
    ASSERT_TRUE(startPresenter());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    testing::internal::CaptureStderr();
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_FALSE(runOnDisplayThread([released] { released.wait_for(30s); }));
    const auto took = std::chrono::steady_clock::now() - begun;
    const std::string said = testing::internal::GetCapturedStderr();
    release.set_value();
    EXPECT_LT(took, kBound);
    EXPECT_EQ(said, "os: presenter: work on the display thread did not end within 0.5 s: it stalled in that work\n");
    // The display thread goes on once the work ends.
    EXPECT_TRUE(runOnDisplayThread([] {}));
    stopPresenter();
}

// Writes over the stack below its caller, where a call that returned had its frame.
[[gnu::noinline]] void scribbleOnTheStack()
{
    volatile unsigned char frame[4096];
    for (size_t i = 0; i < sizeof frame; ++i)
        frame[i] = 0xA5;
}

// An event push that the display library holds past the deadline ends on its own later, with
// its own copy of the event and of its result: nothing of the caller's, whose frame is gone by
// then (the thread sanitizer tells a write into it).
TEST_F(PresenterDeadlinesThreaded, AnEventPushLeftAtItsDeadlineTouchesNothingOfItsCaller)
{
    shorten(20s, 10s, 500ms);
    ASSERT_TRUE(startPresenter());
    static std::promise<void> release;
    static std::shared_future<void> released = release.get_future().share();
    static std::atomic<Uint32> seen{0};
    static const Uint32 type = SDL_RegisterEvents(1);
    auto holdIt = [](void*, SDL_Event* e) -> int {
        if (e->type == type) {
            released.wait_for(30s);
            seen.store(e->user.code);
        }
        return 1;
    };
    ASSERT_TRUE(runOnDisplayThread([&] { SDL_AddEventWatch(holdIt, nullptr); }));
    SDL_Event e{};
    e.type = type;
    e.user.code = 42;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(pushDisplayEvent(e));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "os: presenter: work on the display thread did not end within 0.5 s: it stalled in that work\n");
    e.user.code = 7;
    release.set_value();
    scribbleOnTheStack();
    EXPECT_TRUE(runOnDisplayThread([&] { SDL_DelEventWatch(holdIt, nullptr); }));
    EXPECT_EQ(seen.load(), 42u) << "the push did not end with the event it was given";
    stopPresenter();
}

}  // namespace
