#include "updater/tests/smoke/SmokeSupport.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <png.h>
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
#include <thread>

extern char** environ;

namespace HA::SMOKE {

namespace {

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::string titleOf(Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    if (XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

bool viewable(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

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
    XFlush(display);
}

Picture readBack(Display* display, Window window, int width, int height)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width != width ||
        attributes.height != height)
        return Picture{};
    return readImage(display, window, width, height);
}

void click(Display* display, Window window, int x, int y)
{
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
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
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 1200, 1000);
    XSync(display, False);
}

// The compositor's X backend moves its own pointer by each motion's distance from the last
// one it saw, and the two drift apart (its pointer stops at its output's edges, the X one
// does not): the pointer first leaves the compositor's window, so that it comes in with a
// crossing, which carries the place itself. The X server hands the crossing, the press and
// the release over in that order; nothing needs to wait between them.
void clickOnScreen(Display* display, int x, int y)
{
    const int screen = DefaultScreen(display);
    XTestFakeMotionEvent(display, -1, DisplayWidth(display, screen) - 1, DisplayHeight(display, screen) - 1,
                         CurrentTime);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    for (Bool press : {True, False})
        XTestFakeButtonEvent(display, Button1, press, CurrentTime);
    XSync(display, False);
    parkPointer(display);
}

void closeWindow(Display* display, Window window)
{
    sendClientMessage(display, window, NoEventMask, window, "WM_PROTOCOLS",
                      long(XInternAtom(display, "WM_DELETE_WINDOW", False)), CurrentTime);
}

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

bool readPng(const char* file, Picture& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file))
        return false;
    image.format = PNG_FORMAT_BGRA;
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        return false;
    for (std::uint32_t& p : out.pixels)
        p &= 0xFFFFFF;
    return true;
}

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

std::string readFile(const std::string& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

bool waitForWindowManager(Display* display, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (!within(ms, [&] { return windowManagerRuns(display); }))
        return false;
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom wmState = XInternAtom(display, "WM_STATE", False);
    auto asked = std::chrono::steady_clock::time_point{};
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
    XDestroyWindow(display, probe);
    XSync(display, False);
    return managed;
}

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
    setenv("HA_OS_VIREO", "fresh", 1);
    setenv("XDG_STATE_HOME", pattern.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("HA_OS_PRESENTER");
    return pattern;
}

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

}  // namespace HA::SMOKE
