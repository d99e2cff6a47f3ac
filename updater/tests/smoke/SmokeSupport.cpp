// Before Xlib, whose macros would rewrite the simulated device's names.
#include "os/sim/DeviceControl.h"

#include "updater/tests/smoke/SmokeSupport.h"

#include <X11/Xatom.h>
#include <X11/extensions/record.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "os/display/tests/smoke/ProcessorTime.h"
#include "os/display/tests/smoke/ScreenInput.h"

// Handed to posix_spawn in spawn, so a started program inherits the test's environment, including
// whatever makeRunFolder and quietLeakReport set before it.
extern char** environ;

namespace HA::SMOKE {

namespace {

// Installed by openDisplay for the whole process; returning 0 drops the error, where Xlib's
// default handler would print it and exit, so a request on a window that vanished meanwhile does
// not end the test.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// How long the run's program has to say what its simulated device does.
constexpr int kDeviceAnswerMs = 5000;
// What it says of a run's fresh device that no update has reached.
constexpr const char* kUntouchedDevice = "runtime mode, firmware 0.3.5";

}  // namespace

// Reads _NET_WM_NAME with any type, at most 1024 longs (4096 bytes); for 8-bit data count is the
// byte count. A window without the property, or a failed read, gives an empty string.
std::string titleOf(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // With False the atom is created when the server does not know it yet, so the lookup itself
    // never fails for a missing name.
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    if (XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// IsViewable needs the window and all its ancestors mapped; a failed attribute query counts as not
// viewable.
bool viewable(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// XQueryTree lists the children in stacking order, bottom first; the list is copied before XFree
// releases it. Failure gives an empty vector.
std::vector<Window> childrenOf(Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        out.assign(children, children + count);
        XFree(children);
    }
    return out;
}

// 0 when the query fails; the children list is not wanted here but still has to be freed.
Window parentOf(Display* display, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return parent;
}

// Depth first: each child is checked before its own subtree, so under a reparenting manager the
// client window inside a frame is still found. A titled window that is not viewable does not stop
// the search. 0 when nothing matches.
Window findWindow(Display* display, Window under, const std::string& title, bool viewableOnly)
{
    for (Window child : childrenOf(display, under)) {
        if (titleOf(display, child) == title && (!viewableOnly || viewable(display, child)))
            return child;
        if (Window found = findWindow(display, child, title, viewableOnly))
            return found;
    }
    return 0;
}

// Format 32 makes data.l carry longs. `to` is who receives the event and `window` the window it
// names; with NoEventMask it goes to the client that made `to`, with substructure masks to whoever
// listens on it, such as a window manager on the root.
void sendClientMessage(Display* display, Window to, long mask, Window window, const char* type, long first,
                       long second)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    XSendEvent(display, to, False, mask, &event);
    // Flushed at once, as nothing else may send the queued request soon.
    XFlush(display);
}

// An empty Picture when the window's size differs from the asked one, so callers treat a window
// still being laid out as "not yet" instead of comparing pictures of different sizes.
Picture readBack(Display* display, Window window, int width, int height)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width != width ||
        attributes.height != height)
        return Picture{};
    return readImage(display, window, width, height);
}

// The pointer is warped into the window first and given 300 ms, so the program has seen it there
// before the synthetic button events arrive.
void click(Display* display, Window window, int x, int y)
{
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Press, then release, each synced and followed by 100 ms so the program handles them as two
    // separate events.
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.same_screen = True;
        event.xbutton.button = Button1;
        // X reports the button state from before the event, so a release carries Button1Mask and a
        // press none.
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Afterwards the pointer goes to 1200,1000 of the root, off the spot just clicked.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 1200, 1000);
    XSync(display, False);
}

// The same click in screen coordinates, through clickAt, then the pointer is parked again.
void clickOnScreen(Display* display, int x, int y)
{
    clickAt(display, x, y);
    parkPointer(display);
}

// What a window manager sends when the close box is used: WM_PROTOCOLS naming WM_DELETE_WINDOW,
// with CurrentTime as the timestamp. Nothing is destroyed; the program decides what to do.
void closeWindow(Display* display, Window window)
{
    sendClientMessage(display, window, NoEventMask, window, "WM_PROTOCOLS",
                      long(XInternAtom(display, "WM_DELETE_WINDOW", False)), CurrentTime);
}

// Nothing is bounds-checked here; callers keep the rectangle inside the picture. Example: in a
// picture 10 wide, left 2 and top 1 take their first pixel from index 1*10+2 = 12.
Picture crop(const Picture& picture, int left, int top, int width, int height)
{
    Picture out;
    out.width = width;
    out.height = height;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            out.pixels.push_back(picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)]);
    return out;
}

// Nearest neighbour: each source pixel becomes a scale x scale block. With scale 2, output pixel
// (3,5) reads source pixel (1,2).
Picture enlarged(const Picture& picture, int scale)
{
    Picture out;
    out.width = picture.width * scale;
    out.height = picture.height * scale;
    out.pixels.reserve(size_t(out.width) * size_t(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels.push_back(picture.pixels[size_t(y / scale) * size_t(picture.width) + size_t(x / scale)]);
    return out;
}

// Uses libpng's simplified API; the format is set between begin and finish so libpng converts
// whatever the file holds to BGRA.
bool readPng(const char* file, Picture& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // On failure `out` is left as it was; a failure in finish leaves it sized and zero-filled.
    if (!png_image_begin_read_from_file(&image, file))
        return false;
    image.format = PNG_FORMAT_BGRA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    // Row stride 0 means rows packed at width * 4 bytes, which matches the pixel vector.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        return false;
    // Stored as BGRA bytes, a little-endian uint32 reads 0xAARRGGBB; clearing the top byte makes
    // pictures compare by colour alone, whatever alpha the file had.
    for (std::uint32_t& p : out.pixels)
        p &= 0xFFFFFF;
    return true;
}

// Writes a copy with alpha forced to opaque, as Picture pixels carry no alpha and would otherwise
// come out transparent. A failed write goes unreported.
void writePng(const std::string& file, const Picture& picture)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint32_t> opaque(picture.pixels);
    for (std::uint32_t& p : opaque)
        p |= 0xFF000000u;
    png_image_write_to_file(&image, file.c_str(), 0, opaque.data(), 0, nullptr);
}

// A missing or unreadable file gives an empty string.
std::string readFile(const std::string& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `done` is asked before the deadline is checked, so it runs at least once even with ms 0; it is
// then polled every 20 ms.
bool within(int ms, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Walks PATH at its colons; `start <= size` lets a trailing empty entry be tried too. Example:
// PATH "/a:/b" tries "/a/prog", then "/b/prog". Without PATH, /usr/bin and /bin are searched.
// Empty when no executable is found.
std::string onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// EWMH: a running manager puts one window id in _NET_SUPPORTING_WM_CHECK on the root.
bool windowManagerRuns(Display* display)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       data && count == 1;
    if (data)
        XFree(data);
    return found;
}

// Both stages share one budget: the check property is waited for first, and the probe window then
// gets only the time left, so the whole call keeps within ms.
bool waitForWindowManager(Display* display, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (!within(ms, [&] { return windowManagerRuns(display); }))
        return false;
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    // Starts at the clock's epoch, so the first poll maps the probe at once.
    auto asked = std::chrono::steady_clock::time_point{};
    // Measured from the shared end; max with 0 keeps within from getting a negative wait, and it
    // still asks once.
    const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                             .count());
    // The manager sets WM_STATE on a window it manages; a map request it lost is made again
    // (mapping a window it already shows does nothing).
    const bool managed = within(std::max(left, 0), [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - asked >= std::chrono::milliseconds(500)) {
            XMapWindow(display, probe);
            XSync(display, False);
            asked = now;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, probe, wmState, 0, 2, False, AnyPropertyType, &type, &format,
                                              &count, &after, &data) == Success &&
                           data && count > 0;
        if (data)
            XFree(data);
        return found;
    });
    // The probe is destroyed whether or not it was managed, so it leaves nothing on the screen.
    XDestroyWindow(display, probe);
    XSync(display, False);
    return managed;
}

// Opens the display named by DISPLAY. The handler it sets is process-wide, so the other
// connections made later (SlowWindowManager, ClientWatch) drop their errors the same way.
Display* openDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return nullptr;
    }
    XSetErrorHandler(ignoreXErrors);
    return display;
}

// Failure of the first mkdir is ignored, as the base may already exist; mkdtemp then fills in the
// XXXXXX with a fresh unique name.
std::string makeRunFolder(const std::string& base)
{
    ::mkdir(base.c_str(), 0700);
    std::string pattern = base + "/run-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot make a folder in %s\n", base.c_str());
        return std::string();
    }
    const std::string runtime = pattern + "/run";
    ::mkdir(runtime.c_str(), 0700);
    ::chmod(runtime.c_str(), 0700);
    // Environment for every later spawn; a caller that wants another HA_OS_VIREO sets it after
    // this call.
    setenv("HA_OS_VIREO", "fresh", 1);
    setenv("XDG_STATE_HOME", pattern.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("HA_OS_PRESENTER");
    return pattern;
}

// posix_spawn takes argv[0] as a path without searching PATH. The char pointers borrow the strings
// in `args`, which outlive the call. With an error file, the child's fd 2 is opened on it
// truncated, mode 0600. -1 when the start fails.
pid_t spawn(const std::vector<std::string>& args, const std::string& errorFile)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
}

// SIGTERM, then up to 250 * 20 ms = 5 s for a clean end, then SIGKILL and a blocking wait, so the
// child is always reaped. A pid from a failed spawn is ignored.
void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 250; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The device's state file under the run folder (which makeRunFolder made XDG_STATE_HOME); empty
// when there is none.
std::string deviceState(const std::string& folder)
{
    return readFile(folder + "/vireo-updater/simulated-vireo.state");
}

// Appended after a colon so existing options stay; when none were set the value starts with a
// colon. Programs started afterwards inherit it.
void quietLeakReport()
{
    const char* leaks = std::getenv("LSAN_OPTIONS");
    setenv("LSAN_OPTIONS", (std::string(leaks ? leaks : "") + ":print_suppressions=0").c_str(), 1);
}

// Example: a normal exit with 3 gives "status 3", an end on SIGKILL "signal 9".
std::string describe(int status)
{
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(WEXITSTATUS(status));
}

// Processor time used over wall time elapsed: 0.5 s used in 1.0 s gives 0.5, half a core. -1 when
// either reading failed, which processorTimeOf marks with a negative count.
double coreShare(pid_t pid, int ms)
{
    const auto before = processorTimeOf(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const auto after = processorTimeOf(pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (before.count() < 0 || after.count() < 0 || seconds <= 0)
        return -1;
    return std::chrono::duration<double>(after - before).count() / seconds;
}

// The error file is named inside the run folder; mPid stays -1 when the start fails.
ProgramRun::ProgramRun(const std::string& program, const std::string& folder, const std::string& errors)
    : mErrors(folder + "/" + errors)
{
    mPid = spawn({program}, mErrors);
}

// Only a program not yet reaped is stopped; stop reaps it.
ProgramRun::~ProgramRun()
{
    if (!ended())
        stop(mPid);
}

// A child can be reaped only once, so the status is kept after the first successful waitpid; while
// the program runs mStatus is put back to -1.
bool ProgramRun::ended()
{
    if (mStatus == -1 && mPid > 0 && waitpid(mPid, &mStatus, WNOHANG) != mPid)
        mStatus = -1;
    return mStatus != -1;
}

// Asked again after the one-second measurement, as the program may end during it. The share is
// rounded to whole percent: 0.456 gives "46 %".
std::string ProgramRun::whatItDoes()
{
    if (ended())
        return "ended with " + describe(mStatus);
    const double share = coreShare(mPid, 1000);
    if (ended())
        return "ended with " + describe(mStatus);
    if (share < 0)
        return "still runs";
    return "still runs, using " + std::to_string(int(share * 100 + 0.5)) + " % of a core";
}

// Empty when accepted. oneLine means the standard error is a single newline-ended line naming
// `named` and without Xlib's "XIO:" message; an end on a signal maps to -1 and is never accepted.
std::string notEndedAsItsDisplayWentAway(ProgramRun& run, const std::string& named, bool orDidNotOpen)
{
    if (!run.ended())
        return "it still runs";
    const std::string said = run.errors();
    const bool oneLine = !said.empty() && said.find('\n') == said.size() - 1 && said.find(named) != std::string::npos &&
                         said.find("XIO:") == std::string::npos;
    const int status = WIFEXITED(run.status()) ? WEXITSTATUS(run.status()) : -1;
    if (oneLine && status == 2 && said.find("went away") != std::string::npos)
        return std::string();
    if (orDidNotOpen && oneLine && status == 1 && said.find("does not open") != std::string::npos)
        return std::string();
    return "it ended with " + describe(run.status()) + ", not status 2 with one line saying that " + named +
           " went away" + (orDidNotOpen ? " (nor status 1 with one line saying that it does not open)" : "") +
           "; its standard error:\n" + said;
}

// The window is looked up again on each poll, as it may be replaced. `last` keeps the latest
// read-back of the right size even when time runs out, for the failure pictures; 0 on timeout.
Window waitForWindow(Display* display, int width, int height, int ms, const std::function<bool(const Picture&)>& shows,
                     Picture& last)
{
    Window found = 0;
    within(ms, [&] {
        const Window window = findWindow(display, DefaultRootWindow(display), kTitle, true);
        if (!window)
            return false;
        Picture now = readBack(display, window, width, height);
        if (now.pixels.empty())
            return false;
        last = std::move(now);
        if (!shows(last))
            return false;
        found = window;
        return true;
    });
    return found;
}

// Accepted only on exact equality of every pixel.
Window waitForPicture(Display* display, const Picture& picture, int ms, Picture& last)
{
    return waitForWindow(display, picture.width, picture.height, ms,
                         [&](const Picture& now) { return now.pixels == picture.pixels; }, last);
}

// The picture must fit inside the window from left, top: in a window 100 wide, a picture 30 wide
// at left 80 needs 110 and gives false.
bool showsAt(const Picture& window, const Picture& picture, int left, int top)
{
    if (left + picture.width > window.width || top + picture.height > window.height)
        return false;
    return crop(window, left, top, picture.width, picture.height).pixels == picture.pixels;
}

void writePictures(const std::string& name, const Picture& shown, const Picture& expected)
{
    writePng(name + "-FAILED.png", shown);
    writePng(name + "-expected-FAILED.png", expected);
    std::fprintf(stderr, "  the window is written to %s-FAILED.png, what was expected to %s-expected-FAILED.png\n",
                 name.c_str(), name.c_str());
}

// Asks the simulated device what it does, waiting up to 5 s. Example: an answer "ok: runtime mode,
// firmware 0.3.5" contains kUntouchedDevice and reads as untouched, quoted without its "ok: ".
std::string updateDidNotStart(Display* display, int width, int height, const std::string& name,
                              const Picture& expected)
{
    std::string device;
    std::string answer;
    switch (OS::SIM::sendDeviceRequest("show", kDeviceAnswerMs, answer)) {
    case OS::SIM::eSent::Answered:
        device = answer.find(kUntouchedDevice) != std::string::npos
                     ? "the device was not touched, the update never reached it"
                     : "the device was touched, the window did not show the update";
        device += " (it says \"" + (answer.rfind("ok: ", 0) == 0 ? answer.substr(4) : answer) + "\")";
        break;
    case OS::SIM::eSent::NobodyListens:
        device = "no program answers for the device";
        break;
    case OS::SIM::eSent::NoAnswer:
        device = "the program did not say within " + std::to_string(kDeviceAnswerMs / 1000) + " s what its device does";
        break;
    }
    const Window window = findWindow(display, DefaultRootWindow(display), kTitle, true);
    const Picture now = window ? readBack(display, window, width, height) : Picture{};
    // Without a window of that size the whole screen is saved instead, so there is still something
    // to look at.
    if (now.pixels.empty())
        std::fprintf(stderr, "  no window \"%s\" of %d x %d is on the X server: the whole screen is kept\n", kTitle,
                     width, height);
    writePictures(name, now.pixels.empty() ? readScreen(display) : now, expected);
    return "the click on UPDATE did not start the update: " + device;
}

// Like the end of updateDidNotStart, but from the last read-back the caller kept.
void writeShown(Display* display, const std::string& name, const Picture& last, const Picture& expected)
{
    if (last.pixels.empty())
        std::fprintf(stderr, "  no window \"%s\" of %d x %d is on the display\n", kTitle, expected.width,
                     expected.height);
    writePictures(name, last.pixels.empty() ? readScreen(display) : last, expected);
}

void parkPointerAway(Display* display)
{
    // The screen's bottom right corner, which no window reaches on the larger screens of the
    // scaled rows either.
    const int screen = DefaultScreen(display);
    // Synced so the pointer is there before the next read-back.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, DisplayWidth(display, screen) - 1,
                 DisplayHeight(display, screen) - 1);
    XSync(display, False);
}

// ICCCM's WM_STATE property has the type WM_STATE itself; its first long is the state the manager
// set (1 normal, 3 iconic, 0 withdrawn). -1 when absent.
long wmState(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(display, "WM_STATE", False);
    long state = -1;
    if (XGetWindowProperty(display, window, property, 0, 2, False, property, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count > 0)
        state = reinterpret_cast<const long*>(data)[0];
    if (data)
        XFree(data);
    return state;
}

// XIconifyWindow asks the manager and is repeated once a second until the window stops being
// viewable or time runs out.
bool minimizeByWindowManager(Display* display, Window window, int ms)
{
    auto asked = std::chrono::steady_clock::time_point{};
    return within(ms, [&] {
        if (!viewable(display, window))
            return true;
        if (std::chrono::steady_clock::now() - asked >= std::chrono::seconds(1)) {
            XIconifyWindow(display, window, DefaultScreen(display));
            XFlush(display);
            asked = std::chrono::steady_clock::now();
        }
        return false;
    });
}

// Repeated once a second until the window is viewable again. A map request on an iconic window
// asks the manager to show it in the normal state.
bool restoreByWindowManager(Display* display, Window window, eRestore how, int ms)
{
    auto asked = std::chrono::steady_clock::time_point{};
    return within(ms, [&] {
        if (viewable(display, window))
            return true;
        if (std::chrono::steady_clock::now() - asked >= std::chrono::seconds(1)) {
            if (how == eRestore::Activate)
                // Source 2: a pager, which the window manager obeys without asking the user.
                sendClientMessage(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask,
                                  window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
            else
                XMapWindow(display, window);
            XFlush(display);
            asked = std::chrono::steady_clock::now();
        }
        return false;
    });
}

// The root coordinates of the window's origin; false when the translation fails.
bool placeOf(Display* display, Window window, int& x, int& y)
{
    Window child = 0;
    return XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0;
}

// Success is any change of place, not arrival at x,y, since a manager may place the window itself,
// for example with its frame's offset.
bool moveByWindowManager(Display* display, Window window, int x, int y, int ms)
{
    int fromX = 0, fromY = 0;
    if (!placeOf(display, window, fromX, fromY))
        return false;
    XMoveWindow(display, window, x, y);
    XFlush(display);
    return within(ms, [&] {
        int nowX = 0, nowY = 0;
        return placeOf(display, window, nowX, nowY) && (nowX != fromX || nowY != fromY);
    });
}

// Runs on its own connection. Without a title to drop, drops is taken as 0.
SlowWindowManager::SlowWindowManager(int delayMs, const std::string& dropFirstMapOf, int drops)
    : mDelayMs(delayMs), mDropTitle(dropFirstMapOf), mDropsLeft(dropFirstMapOf.empty() ? 0 : drops)
{
    mDisplay = XOpenDisplay(nullptr);
    if (!mDisplay)
        return;
    XSelectInput(mDisplay, DefaultRootWindow(mDisplay), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(mDisplay, False);
    // Another window manager would hold the redirect: its refusal is an error, which the
    // handler of openDisplay drops; the mask then says whether this one got it.
    XWindowAttributes root;
    mOk = XGetWindowAttributes(mDisplay, DefaultRootWindow(mDisplay), &root) &&
          (root.all_event_masks & SubstructureRedirectMask) && (root.your_event_mask & SubstructureRedirectMask);
    if (mOk)
        mThread = std::thread([this] { run(); });
}

// Same as stop, its result discarded.
SlowWindowManager::~SlowWindowManager()
{
    stop();
}

// The windows whose map requests are held and not yet answered.
std::vector<Window> SlowWindowManager::waiting()
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<Window> out;
    for (const Request& r : mRequests)
        out.push_back(r.window);
    return out;
}

// Time from the dropped window's first map request to its mapping, or to now while still unmapped:
// a first request at 0 s answered at 1.2 s gives 1200.
SlowWindowManager::HeldMap SlowWindowManager::heldMap()
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto end = mAnswered.value_or(std::chrono::steady_clock::now());
    HeldMap held;
    held.requests = mHeldRequests;
    if (mHeldRequests > 0)
        held.heldMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - mFirstRequest).count());
    return held;
}

// The thread is joined before the connection it reads is closed. Requests still held are returned,
// never mapped, and cleared.
std::vector<Window> SlowWindowManager::stop()
{
    mStop.store(true);
    if (mThread.joinable())
        mThread.join();
    if (mDisplay)
        XCloseDisplay(mDisplay);
    mDisplay = nullptr;
    std::vector<Window> left = waiting();
    std::lock_guard<std::mutex> lock(mMutex);
    mRequests.clear();
    return left;
}

// Map requests are held for mDelayMs before the window is mapped; configure requests are granted
// at once.
void SlowWindowManager::run()
{
    while (!mStop.load()) {
        while (XPending(mDisplay) > 0) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (event.type == MapRequest) {
                const Window window = event.xmaprequest.window;
                // Only the first window with that title is marked, since mDropped is nonzero
                // afterwards.
                if (!mDropTitle.empty() && !mDropped.load() && titleOf(mDisplay, window) == mDropTitle)
                    mDropped.store(window);
                std::lock_guard<std::mutex> lock(mMutex);
                if (window == mDropped.load() && !mAnswered) {
                    // Each request for the marked window counts until it is mapped; the first one
                    // starts the clock of heldMap.
                    if (mHeldRequests++ == 0)
                        mFirstRequest = std::chrono::steady_clock::now();
                    // A dropped request is not queued at all, so the window stays unmapped until
                    // the program asks again.
                    if (mDropsLeft > 0) {
                        --mDropsLeft;
                        continue;
                    }
                }
                mRequests.push_back(
                    {event.xmaprequest.window, std::chrono::steady_clock::now() + std::chrono::milliseconds(mDelayMs)});
            } else if (event.type == ConfigureRequest) {
                const XConfigureRequestEvent& r = event.xconfigurerequest;
                // XWindowChanges runs x, y, width, height, border_width, sibling, stack_mode; the
                // request's `above` and `detail` are the last two, and value_mask picks the fields
                // used.
                XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
                XConfigureWindow(mDisplay, r.window, static_cast<unsigned int>(r.value_mask), &changes);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            const auto now = std::chrono::steady_clock::now();
            for (auto it = mRequests.begin(); it != mRequests.end();) {
                if (it->due > now) {
                    ++it;
                    continue;
                }
                // Each request whose delay has passed is mapped and removed; mapping the marked
                // window sets the end time for heldMap.
                XMapWindow(mDisplay, it->window);
                if (it->window == mDropped.load() && !mAnswered)
                    mAnswered = now;
                it = mRequests.erase(it);
            }
        }
        XFlush(mDisplay);
        // Waits at most 10 ms for events, so a stop is noticed soon and due requests are mapped on
        // time.
        pollfd fd{ConnectionNumber(mDisplay), POLLIN, 0};
        ::poll(&fd, 1, 10);
    }
}

namespace {

// XRecord calls this for each intercepted datum; each client start counts one connection, and
// every datum must be freed here.
void countConnection(XPointer closure, XRecordInterceptData* data)
{
    if (data->category == XRecordClientStarted)
        ++*reinterpret_cast<int*>(closure);
    XRecordFreeData(data);
}

}  // namespace

// XRecord needs two connections: one controls the context, the other carries the enabled context's
// data.
ClientWatch::ClientWatch()
{
    int major = 0, minor = 0;
    mControl = XOpenDisplay(nullptr);
    mData = XOpenDisplay(nullptr);
    if (!mControl || !mData || !XRecordQueryVersion(mControl, &major, &minor))
        return;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordRange* range = XRecordAllocRange();
    if (!range)
        return;
    // Only client starts and ends are recorded, for all clients.
    range->client_started = True;
    range->client_died = True;
    mContext = XRecordCreateContext(mControl, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(mControl, False);
    // The async enable returns at once; the callback then runs only from XRecordProcessReplies.
    mOk = mContext != 0 && XRecordEnableContextAsync(mData, mContext, countConnection,
                                                     reinterpret_cast<XPointer>(&mConnected));
}

ClientWatch::~ClientWatch()
{
    close();
}

// Handles waiting replies, which runs countConnection and raises mConnected.
int ClientWatch::connected()
{
    if (mOk)
        XRecordProcessReplies(mData);
    return mConnected;
}

// Polls the data connection in slices of at most 100 ms until `count` connections have started or
// the time is up.
bool ClientWatch::waitForConnections(int count, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (connected() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (!mOk || left <= 0)
            return false;
        pollfd fd{ConnectionNumber(mData), POLLIN, 0};
        ::poll(&fd, 1, int(std::min<long long>(left, 100)));
    }
    return true;
}

// Grabbing the server stops it from serving every other client; the result is the number of root
// children at that moment, or -1 without a connection.
int ClientWatch::holdServer()
{
    if (!mControl)
        return -1;
    XGrabServer(mControl);
    XSync(mControl, False);
    mHolding = true;
    return int(childrenOf(mControl, DefaultRootWindow(mControl)).size());
}

// Otherwise the context is disabled and freed, then both connections are closed, data first.
void ClientWatch::close()
{
    if (mHolding) {
        // Closing the connection would let the server go on; the server's end closes them.
        mControl = mData = nullptr;
        mOk = false;
        return;
    }
    if (mControl && mContext) {
        XRecordDisableContext(mControl, mContext);
        XRecordFreeContext(mControl, mContext);
        XSync(mControl, False);
    }
    mContext = 0;
    mOk = false;
    for (Display** d : {&mData, &mControl}) {
        if (*d)
            XCloseDisplay(*d);
        *d = nullptr;
    }
}

}  // namespace HA::SMOKE
