#pragma once
// What the smoke programs share: they start the real updater on a virtual X server and read
// its window back from the server.

#include <X11/Xlib.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/display/tests/smoke/ScreenPicture.h"

namespace HA::SMOKE {

// The main window's title on the display.
constexpr const char* kTitle = "Vireo Updater";
// What the simulated device's state file holds after the update to 0.3.6.
constexpr const char* kUpdatedState = "flash-valid=1\nrevision=54\n";
// The middle of the wizard's action button in its window (UPDATE on the offer, RESCAN on the
// connect screen).
constexpr int kActionX = 545;
constexpr int kActionY = 297;
// The stand-by text of the download screen (without the turning wheel left of it).
constexpr int kStandByLeft = 70;
constexpr int kStandByTop = 205;
constexpr int kStandByWidth = 490;
constexpr int kStandByHeight = 35;
// The quit box's question in the screenshot of the quit question (without its frame and
// buttons, which the display draws its own way).
constexpr int kQuestionLeft = 100;
constexpr int kQuestionTop = 110;
constexpr int kQuestionWidth = 430;
constexpr int kQuestionHeight = 70;

// A window's UTF-8 title (_NET_WM_NAME); empty when it has none.
std::string titleOf(Display* display, Window window);
bool viewable(Display* display, Window window);
// A window's children, bottom to top of the stacking order.
std::vector<Window> childrenOf(Display* display, Window window);
// A window's parent; 0 for the root or when it is gone.
Window parentOf(Display* display, Window window);
// The first window with the title below `under`, searched from it down; with `viewableOnly`
// only a viewable one counts.
Window findWindow(Display* display, Window under, const std::string& title, bool viewableOnly);

// Sends a 32-bit client message about `window` (type and its first two items) to `to` with
// the event mask given, and flushes.
void sendClientMessage(Display* display, Window to, long mask, Window window, const char* type, long first,
                       long second);

// The window's pixels, or an empty picture while it is not there at that size.
Picture readBack(Display* display, Window window, int width, int height);
// A left click at a point of the window: the pointer moved there (the server sends the
// motion), then the press and the release sent to it; the pointer then goes off the window
// (to 1200, 1000 of the screen), so that nothing stays drawn hovered.
void click(Display* display, Window window, int x, int y);

// A left click at a point of the screen as the X server's own input (a compositor takes no
// sent events), then the pointer parked off the compositor's windows (parkPointer).
void clickOnScreen(Display* display, int x, int y);

// Asks for the window to be closed as a window manager's close button does.
void closeWindow(Display* display, Window window);

// The part of a picture inside a rectangle.
Picture crop(const Picture& picture, int left, int top, int width, int height);
// The picture enlarged `scale` times, each pixel a square of scale x scale.
Picture enlarged(const Picture& picture, int scale);
// A PNG file as 0x00RRGGBB pixels; false when it cannot be read.
bool readPng(const char* file, Picture& out);
void writePng(const std::string& file, const Picture& picture);

// A file's content; empty when it cannot be read.
std::string readFile(const std::string& file);

// Polls `done` every 20 ms for at most `ms`.
bool within(int ms, const std::function<bool()>& done);
// The program's path in PATH; empty when it is not there.
std::string onPath(const char* program);
// Whether a window manager that says so on the root window (_NET_SUPPORTING_WM_CHECK) runs.
bool windowManagerRuns(Display* display);
// Waits at most `ms` for a window manager that runs and manages a window mapped now (a probe
// of its own, destroyed again): one that has just said so may still be starting, and a map
// request made then can be lost, leaving the window unmapped for good.
bool waitForWindowManager(Display* display, int ms);

// Opens the display that DISPLAY names and ignores the errors of windows that go while they
// are looked at; null (with a line) without one.
Display* openDisplay();

// A new folder of this run's own inside `base` (made when missing), holding the simulated
// device's state (a fresh device at 0.3.5) and, in its sub-folder "run", the single-instance
// key, so that an updater of the user's is never met; the environment the updaters started
// from here inherit names them. Empty (with a line) when it cannot be made.
std::string makeRunFolder(const std::string& base);

// Starts args[0] with the arguments after it and this process's environment, its standard
// error written to `errorFile` when one is named; -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& args, const std::string& errorFile = std::string());
// Asks the process to end, and kills it when it has not within 5 s.
void stop(pid_t pid);

// The simulated device's state file in a run's folder (makeRunFolder); empty when it cannot be
// read.
std::string deviceState(const std::string& folder);
// A sanitizer build's report of the display library's suppressed leftovers is no line of the
// program's: the updaters started from here do not print it.
void quietLeakReport();

// "status N" or "signal N" for a wait status.
std::string describe(int status);
// The share of one core that the process used over the next `ms` (1.0 for a whole core), from
// its times in /proc; negative when they cannot be read.
double coreShare(pid_t pid, int ms);

// The updater started by a check, its standard error kept in a file of the run's folder.
class ProgramRun {
public:
    // Its standard error in `errors` inside the folder (a second start's in a file of its own).
    ProgramRun(const std::string& program, const std::string& folder,
               const std::string& errors = "standard-error.txt");
    ~ProgramRun();  // stops it when it still runs
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool started() const { return mPid > 0; }
    pid_t pid() const { return mPid; }
    bool ended();
    // The wait status once ended() said so.
    int status() const { return mStatus; }
    std::string errors() const { return readFile(mErrors); }
    // "ended with status N", or "still runs, using N % of a core" (measured over 1 s).
    std::string whatItDoes();

private:
    std::string mErrors;
    pid_t mPid = -1;
    int mStatus = -1;
};

// What is wrong with a run that should have ended as after its display went away: status 2,
// no signal, and on standard error exactly one line, naming `named` (DISPLAY=":N") and saying
// it went away (with `orDidNotOpen` also status 1 with the line of a display that does not
// open); nothing from Xlib. Empty when nothing is.
std::string notEndedAsItsDisplayWentAway(ProgramRun& run, const std::string& named, bool orDidNotOpen = false);

// The program's viewable window with the title, read back until `shows` holds for its pixels
// at that size (at most `ms`): the window, or 0 with the last pixels read in `last`.
Window waitForWindow(Display* display, int width, int height, int ms, const std::function<bool(const Picture&)>& shows,
                     Picture& last);
// The same until the window shows the picture.
Window waitForPicture(Display* display, const Picture& picture, int ms, Picture& last);
// Whether the picture stands in the window's pixels at (left, top).
bool showsAt(const Picture& window, const Picture& picture, int left, int top);
// What a row says when the click on UPDATE did not start the update, whose window of `width` x
// `height` was to show `expected`: whether the run's simulated device was touched (asked as
// device.sh asks it: still in runtime mode at 0.3.5, the update never reached it), with the
// window as it shows now written as <name>-FAILED.png (the whole screen when it is not there).
std::string updateDidNotStart(Display* display, int width, int height, const std::string& name,
                              const Picture& expected);
// The pixels shown and expected, as <name>-FAILED.png and <name>-expected-FAILED.png.
void writePictures(const std::string& name, const Picture& shown, const Picture& expected);
// The same with what the window showed last, or the whole screen when no window was there.
void writeShown(Display* display, const std::string& name, const Picture& last, const Picture& expected);
// The pointer off where the window shows, so that no button is drawn hovered.
void parkPointerAway(Display* display);

// The window's WM_STATE as the window manager set it (NormalState, IconicState, ...); -1
// without one.
long wmState(Display* display, Window window);
// Minimises the window as the window manager's own minimise does (asked again each second
// while it still shows: a request is now and then left undone on a busy machine); true once
// the window is no longer viewable within `ms`.
bool minimizeByWindowManager(Display* display, Window window, int ms);
// How another client asks the window manager to restore a minimised window.
enum class eRestore {
    Activate,  // a pager's or task bar's activation (_NET_ACTIVE_WINDOW)
    Map,       // a map request for the window
};
// Restores it so (asked again each second while it does not show); true once the window is
// viewable within `ms`.
bool restoreByWindowManager(Display* display, Window window, eRestore how, int ms);
// Where the window's top-left corner is on the screen; false when it is gone.
bool placeOf(Display* display, Window window, int& x, int& y);
// Asks the window manager to move the window's top-left corner to (x, y) of the screen, as
// another client's move does (`xdotool windowmove`); true once the window stands elsewhere
// than it stood within `ms`.
bool moveByWindowManager(Display* display, Window window, int x, int y, int ms);

// A window manager of the test's own, on a connection and a thread of its own: it takes the
// map and configure requests of the screen's top-level windows, answers each configure
// request at once and each map request only `delayMs` after it came. With `dropFirstMapOf` it
// never answers the first `drops` map requests of a window with that title, as a window manager
// that comes up with the window may lose them, and answers the later ones. Made after
// XInitThreads.
class SlowWindowManager {
public:
    explicit SlowWindowManager(int delayMs, const std::string& dropFirstMapOf = std::string(), int drops = 1);
    ~SlowWindowManager();
    SlowWindowManager(const SlowWindowManager&) = delete;
    SlowWindowManager& operator=(const SlowWindowManager&) = delete;

    // It took the screen's requests.
    bool ok() const { return mOk; }
    // The windows whose map request came and is not answered yet.
    std::vector<Window> waiting();
    // The window whose first map request it dropped; 0 before that.
    Window dropped() const { return mDropped.load(); }
    // The map requests of that window until it answered one, and the milliseconds from the
    // first to that answer (to now while it answered none).
    struct HeldMap {
        int requests = 0;
        int heldMs = 0;
    };
    HeldMap heldMap();
    // Ends it and closes its connection (before the server ends, which would break it): the
    // map requests not answered by then never are. The windows that were still waiting.
    std::vector<Window> stop();

private:
    struct Request {
        Window window;
        std::chrono::steady_clock::time_point due;
    };
    void run();

    Display* mDisplay = nullptr;
    int mDelayMs;
    std::string mDropTitle;
    int mDropsLeft;
    std::atomic<Window> mDropped{0};
    // The dropped window's map requests until the first answer, under mMutex.
    int mHeldRequests = 0;
    std::chrono::steady_clock::time_point mFirstRequest{};
    std::optional<std::chrono::steady_clock::time_point> mAnswered;
    bool mOk = false;
    std::atomic<bool> mStop{false};
    std::mutex mMutex;
    std::vector<Request> mRequests;
    std::thread mThread;
};

// The clients that connect to the X server from its start on, as the server's record
// extension reports them to two connections of this watch's own.
class ClientWatch {
public:
    ClientWatch();
    ~ClientWatch();
    ClientWatch(const ClientWatch&) = delete;
    ClientWatch& operator=(const ClientWatch&) = delete;

    // The server records for it.
    bool ok() const { return mOk; }
    // Takes what the server reported so far: the number of clients whose connection was set
    // up since the watch began.
    int connected();
    // Waits at most `ms` until that number reaches `count`, taking each report as it comes.
    bool waitForConnections(int count, int ms);
    // Grabs the server on the watch's own connection, which it keeps: no other client is heard
    // until the server ends. The number of windows on the root window then; -1 when it fails.
    int holdServer();
    // Ends the watch and closes its connections (before the server ends, which would break
    // them); after holdServer they are left to the server's end.
    void close();

private:
    Display* mControl = nullptr;
    Display* mData = nullptr;
    unsigned long mContext = 0;
    bool mOk = false;
    bool mHolding = false;
    int mConnected = 0;
};

}  // namespace HA::SMOKE
