/*
 * Tests a single-instance marker in which a window claims a key that is backed by a Unix-domain
 * socket at a path inside a per-user runtime folder. Peers send a hand-over to the holder, either
 * an optional WM_COPYDATA record followed by WM_INSTANCERAISE or the raise alone, and the holder
 * handles it on its own window's thread. The tests cover claiming and re-claiming a key,
 * hand-overs on the same thread and on another thread, refusals for an unknown key, an oversized
 * record or a foreign peer uid, stale sockets, unsafe folders, a holder that is ending, a holder
 * that does not answer, and the claim hook. The fixture's holder window stores the last record it
 * received in mTag and mBytes for later checks.
 */
#include "os/windows/instance/InstanceMarker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "os/kernel/Errors.h"
#include "os/kernel/Kernel.h"
#include "os/kernel/Process.h"
#include "os/tests/RuntimeFolder.h"
#include "os/tests/WindowTestSupport.h"

using namespace HA::OS;
using HA::OS::Testing::RuntimeFolder;
using HA::OS::Testing::WindowTest;

namespace {

class InstanceMarkerThreaded : public WindowTest {
protected:
    // A holder window that answers WM_COPYDATA with 7 and keeps the record's bytes.
    HWND holder()
    {
        // A message-only window. It answers a record with 7 and stores its tag and bytes, so the
        // result and contents can be checked after the send returns, and it answers the raise with
        // 1.
        return create(0, HWND_MESSAGE, [this](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
            if (m == WM_COPYDATA) {
                const COPYDATASTRUCT* r = copyDataOf(l);
                mTag = r->dwData;
                mBytes.assign(static_cast<const char*>(r->lpData), static_cast<const char*>(r->lpData) + r->cbData);
                return 7;
            }
            if (m == WM_INSTANCERAISE)
                return 1;
            return std::nullopt;
        });
    }
    std::vector<UINT> handOverMessages(HWND hwnd) { return messages(hwnd, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}); }
    // Delivers what reached this thread, so that a hand-over on its way is in the journal.
    void pump()
    {
        MSG msg;
        while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE))
            dispatchMessage(msg);
    }

    // The folder the marker paths are placed in, as the check on instanceMarkerPath shows.
    RuntimeFolder mFolder;
    std::uintptr_t mTag = 0;
    std::string mBytes;
};

}  // namespace

TEST_F(InstanceMarkerThreaded, OneWindowClaimsAKeyUntilItGoes)
{
    // A key has one holder at a time, and keys are independent of each other. Destroying the
    // holder frees its key for a new claim, and a null window cannot claim.
    HWND first = holder();
    HWND second = holder();
    EXPECT_EQ(claimInstanceMarker(u"key-a", first), eInstanceClaim::Claimed);
    EXPECT_EQ(claimInstanceMarker(u"key-a", second), eInstanceClaim::Held);
    EXPECT_EQ(claimInstanceMarker(u"key-b", second), eInstanceClaim::Claimed);
    EXPECT_EQ(DETAIL::instanceMarkerPath(u"key-a").rfind(mFolder.path() + "/", 0), 0u);
    destroyWindow(first);
    HWND third = holder();
    EXPECT_EQ(claimInstanceMarker(u"key-a", third), eInstanceClaim::Claimed);
    EXPECT_EQ(claimInstanceMarker(u"key-a", nullptr), eInstanceClaim::Failed);
}

TEST_F(InstanceMarkerThreaded, AHolderOnTheSendersThreadGetsTheRecordThenTheRaise)
{
    struct Case {
        const char* name;
        bool withRecord;
        LRESULT result;
        std::vector<UINT> messages;
    };
    const std::vector<Case> cases = {
        {"record", true, 7, {WM_COPYDATA, WM_INSTANCERAISE}},
        {"bare raise", false, 0, {WM_INSTANCERAISE}},
    };
    for (const Case& c : cases) {
        HWND hwnd = holder();
        ASSERT_EQ(claimInstanceMarker(u"hand-over", hwnd), eInstanceClaim::Claimed);
        clearJournal();
        // The text has embedded zeros. sizeof minus 1 drops only the literal's own terminator, so
        // 9 bytes are sent, and the comparison builds the string with an explicit length to keep
        // them.
        const char text[] = "p\0a\0t\0h\0\0";
        COPYDATASTRUCT record{10003, sizeof(text) - 1, text};
        LRESULT result = -1;
        // The call returns after the holder answers. result is the WM_COPYDATA answer (7) when a
        // record is sent, or 0 for a bare raise.
        ASSERT_TRUE(sendToInstanceMarker(u"hand-over", c.withRecord ? &record : nullptr, 5000, &result)) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(handOverMessages(hwnd), c.messages) << c.name;
        // Every message in the journal was handled on this test's thread.
        for (const auto& l : journal())
            EXPECT_EQ(l.thread, currentThreadId()) << c.name;
        if (c.withRecord) {
            EXPECT_EQ(mTag, 10003u);
            EXPECT_EQ(mBytes, std::string(text, sizeof(text) - 1));
        }
        destroyWindow(hwnd);
    }
}

TEST_F(InstanceMarkerThreaded, RefusedHandOvers)
{
    HWND hwnd = holder();
    ASSERT_EQ(claimInstanceMarker(u"guarded", hwnd), eInstanceClaim::Claimed);
    clearJournal();
    LRESULT result = -1;
    // A key that no one holds fails with ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(sendToInstanceMarker(u"nobody holds this", nullptr, 1000, &result));
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
    std::vector<char> big(kInstanceRecordLimit + 2, 'x');
    COPYDATASTRUCT huge{10003, static_cast<DWORD>(big.size()), big.data()};
    // A record larger than kInstanceRecordLimit is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(sendToInstanceMarker(u"guarded", &huge, 1000, &result));
    EXPECT_EQ(getLastError(), ERROR_INVALID_PARAMETER);
    const int refusedBefore = DETAIL::refusedHandOvers();
    {
        // For this scope the holder sees a peer uid that is not its own, so the hand-over is
        // refused, counted, and never reaches the window.
        DETAIL::PeerUidScope stranger(::getuid() + 1);
        EXPECT_FALSE(sendToInstanceMarker(u"guarded", nullptr, 2000, &result));
    }
    EXPECT_EQ(DETAIL::refusedHandOvers(), refusedBefore + 1);
    EXPECT_TRUE(handOverMessages(hwnd).empty());
    // The holder still serves its own user afterwards.
    EXPECT_TRUE(sendToInstanceMarker(u"guarded", nullptr, 5000, &result));
    EXPECT_EQ(handOverMessages(hwnd), (std::vector<UINT>{WM_INSTANCERAISE}));
}

// A peer speaking to the socket directly: the request header, then nothing.
TEST_F(InstanceMarkerThreaded, APeerAnnouncingARecordAboveTheLimitIsRefused)
{
    HWND hwnd = holder();
    ASSERT_EQ(claimInstanceMarker(u"raw", hwnd), eInstanceClaim::Claimed);
    clearJournal();
    const int refusedBefore = DETAIL::refusedHandOvers();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", DETAIL::instanceMarkerPath(u"raw").c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The request header as the peer writes it: 4+4+8+4+4 bytes. cbData announces one byte above
    // the limit, and no record follows.
    struct {
        std::uint32_t magic, hasRecord;
        std::uint64_t dwData;
        std::uint32_t cbData, reserved;
    } header{0x4D494148, 1, 10003, kInstanceRecordLimit + 1, 0};
    ASSERT_EQ(::send(fd, &header, sizeof(header), MSG_NOSIGNAL), static_cast<ssize_t>(sizeof(header)));
    char reply;
    // The holder closes the connection without answering, so recv reads end-of-stream and returns
    // 0.
    EXPECT_EQ(::recv(fd, &reply, 1, 0), 0);  // closed without an answer
    ::close(fd);
    EXPECT_EQ(DETAIL::refusedHandOvers(), refusedBefore + 1);
    EXPECT_TRUE(handOverMessages(hwnd).empty());
    LRESULT result = 0;
    // The refused peer did not stop the holder from serving later hand-overs.
    EXPECT_TRUE(sendToInstanceMarker(u"raw", nullptr, 5000, &result));  // still serving
}

TEST_F(InstanceMarkerThreaded, TheSocketOfADeadHolderIsTakenOver)
{
    const std::string path = DETAIL::instanceMarkerPath(u"stale");
    ASSERT_FALSE(path.empty());
    // What a holder that died leaves: a bound socket nobody listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    HWND hwnd = holder();
    // The claim takes over the socket file left behind by the closed bind, and hand-overs then
    // reach the new holder.
    EXPECT_EQ(claimInstanceMarker(u"stale", hwnd), eInstanceClaim::Claimed);
    LRESULT result = 0;
    EXPECT_TRUE(sendToInstanceMarker(u"stale", nullptr, 5000, &result));
}

TEST_F(InstanceMarkerThreaded, AnUnsafeRuntimeFolderIsNotUsed)
{
    // With the runtime folder opened to group and others, the marker path falls back to
    // /tmp/ha-instance-<uid>/, which is created with mode 0700.
    ASSERT_EQ(::chmod(mFolder.path().c_str(), 0755), 0);
    const std::string path = DETAIL::instanceMarkerPath(u"k");
    EXPECT_EQ(path.rfind("/tmp/ha-instance-" + std::to_string(::getuid()) + "/", 0), 0u) << path;
    struct stat st;
    ASSERT_EQ(::lstat(("/tmp/ha-instance-" + std::to_string(::getuid())).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(mFolder.path().c_str(), 0700);
}

TEST(InstanceMarkerHolderThreaded, AHolderOnAnotherThreadAnswersOnItsOwnThread)
{
    ManualClockScope clock;
    RuntimeFolder folder;
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<bool> stop{false};
    std::atomic<DWORD> copyThread{0};
    std::atomic<DWORD> raiseThread{0};
    // The window procedure is a captureless lambda, so it can reach the test's atomics only
    // through these static pointers.
    static std::atomic<DWORD>* sCopy;
    static std::atomic<DWORD>* sRaise;
    sCopy = &copyThread;
    sRaise = &raiseThread;
    WNDCLASSEXW wc;
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_COPYDATA) {
            *sCopy = currentThreadId();
            return 5;
        }
        if (m == WM_INSTANCERAISE) {
            *sRaise = currentThreadId();
            return 1;
        }
        return defWindowProc(h, m, w, l);
    };
    wc.lpszClassName = u"HAMarkerThreadTest";
    ASSERT_NE(registerClass(wc), 0);
    std::atomic<DWORD> holderThread{0};
    // The holder thread creates its window, claims the key, publishes the handle and then pumps
    // until it is told to stop. The main thread spins on hwnd so that it sends only after the
    // claim exists.
    std::thread holderLoop([&] {
        holderThread = currentThreadId();
        HWND h = createWindow(0, u"HAMarkerThreadTest", u"", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr);
        EXPECT_EQ(claimInstanceMarker(u"threaded", h), eInstanceClaim::Claimed);
        hwnd = h;
        MSG msg;
        while (!stop) {
            while (peekMessage(msg, nullptr, 0, 0, PM_REMOVE))
                dispatchMessage(msg);
            std::this_thread::yield();
        }
        destroyWindow(h);
    });
    while (!hwnd)
        std::this_thread::yield();
    const char text[] = "x\0\0";
    COPYDATASTRUCT record{10003, sizeof(text) - 1, text};
    LRESULT result = 0;
    // The send blocks until the holder thread handles the record. 5 is that thread's WM_COPYDATA
    // answer.
    EXPECT_TRUE(sendToInstanceMarker(u"threaded", &record, 5000, &result));
    EXPECT_EQ(result, 5);
    // Stops the loop and joins, so the thread ids are read only after the holder thread has
    // finished writing them.
    stop = true;
    holderLoop.join();
    EXPECT_EQ(copyThread.load(), holderThread.load());
    EXPECT_EQ(raiseThread.load(), holderThread.load());
    unregisterClass(u"HAMarkerThreadTest");
}

// A program that ends stops the hand-overs: its window gets nothing more, peers are told
// that it ends and in what time, and a peer's wait for its end lasts until the claim goes.
TEST_F(InstanceMarkerThreaded, AnEndingHolderAnswersItselfUntilItsClaimEnds)
{
    HWND hwnd = holder();
    ASSERT_EQ(claimInstanceMarker(u"ending", hwnd), eInstanceClaim::Claimed);
    clearJournal();
    // A wait with a zero timeout returns true at once for a holder that is not ending.
    EXPECT_TRUE(waitForInstanceMarkerEnd(u"ending", 0)) << "a holder that is not ending is not waited for";
    pump();
    EXPECT_TRUE(handOverMessages(hwnd).empty()) << "a wait for the end raises nothing";
    // From now on, peers are answered directly with ERROR_SHUTDOWN_IN_PROGRESS and 30000 as the
    // result, and the window receives nothing.
    endInstanceMarkerHandOvers(hwnd, 30000);
    clearJournal();
    const char text[] = "p\0\0";
    COPYDATASTRUCT record{10003, sizeof(text) - 1, text};
    const COPYDATASTRUCT* sends[] = {nullptr, &record};
    for (const COPYDATASTRUCT* sent : sends) {
        LRESULT result = -1;
        // The last error is cleared so that the check sees only the error set by this send.
        setLastError(0);
        EXPECT_FALSE(sendToInstanceMarker(u"ending", sent, 5000, &result));
        EXPECT_EQ(getLastError(), ERROR_SHUTDOWN_IN_PROGRESS);
        EXPECT_EQ(result, 30000);
    }
    EXPECT_TRUE(handOverMessages(hwnd).empty()) << "nothing reached the window";
    // While the claim lasts, a 50 ms wait fails with WAIT_TIMEOUT.
    EXPECT_FALSE(waitForInstanceMarkerEnd(u"ending", 50));
    EXPECT_EQ(getLastError(), WAIT_TIMEOUT);

    // The claim ends with the window, while a peer waits on another thread.
    std::atomic<bool> ended{false};
    // The peer waits up to 10 s on its own thread. Destroying the window ends the claim, and the
    // wait then returns true.
    std::thread peer([&] { ended = waitForInstanceMarkerEnd(u"ending", 10000); });
    destroyWindow(hwnd);
    peer.join();
    EXPECT_TRUE(ended.load());
    EXPECT_TRUE(waitForInstanceMarkerEnd(u"ending", 0)) << "nobody holds the key";
}

// A holder that keeps its claim but does not answer in time (its thread stuck) has not
// ended: the wait gives up at its deadline, not before, and says so.
TEST_F(InstanceMarkerThreaded, AHolderThatDoesNotAnswerInTimeIsNotTakenForGone)
{
    // A bound socket that listens but never accepts or answers stands for a holder whose thread is
    // stuck.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", DETAIL::instanceMarkerPath(u"silent").c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    setLastError(0);
    // A zero timeout gives up at once with WAIT_TIMEOUT, rather than taking the holder for gone.
    EXPECT_FALSE(waitForInstanceMarkerEnd(u"silent", 0));
    EXPECT_EQ(getLastError(), WAIT_TIMEOUT);
    // The claim ends only now, past the wait's deadline.
    ::close(fd);
    ::unlink(address.sun_path);
}

// The process entry hears what each claim found, on the claiming thread, and the claim's own
// last error stays for its caller.
TEST_F(InstanceMarkerThreaded, TheClaimHookHearsWhatEachClaimFound)
{
    // Static so the captureless hook can reach it. The hook sets ERROR_GEN_FAILURE to show that a
    // claim's own last error survives the hook.
    static std::vector<std::pair<eInstanceClaim, DWORD>> heard;
    heard.clear();
    setInstanceMarkerClaimHook([](eInstanceClaim claim) {
        heard.emplace_back(claim, currentThreadId());
        setLastError(ERROR_GEN_FAILURE);
    });
    struct Case {
        const char* name;
        bool window;
        eInstanceClaim found;
        DWORD lastError;  // 0: not looked at
    };
    const Case cases[] = {
        {"first", true, eInstanceClaim::Claimed, 0},
        {"second", true, eInstanceClaim::Held, 0},
        {"without a window", false, eInstanceClaim::Failed, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        // The hook hears the outcome of every claim exactly once, on the claiming thread. For the
        // failed claim, ERROR_INVALID_WINDOW_HANDLE is still the last error after the hook has
        // run.
        EXPECT_EQ(claimInstanceMarker(u"hooked", c.window ? holder() : nullptr), c.found);
        if (c.lastError) {
            EXPECT_EQ(getLastError(), c.lastError);
        }
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].first, c.found);
        EXPECT_EQ(heard[0].second, currentThreadId());
    }
    // A null hook removes it, so the later claim is not heard.
    setInstanceMarkerClaimHook(nullptr);
    heard.clear();
    claimInstanceMarker(u"not hooked", holder());
    EXPECT_TRUE(heard.empty());
}
