#pragma once
// The desktop's scale on an X server, as a desktop sets it: its Xft.dpi resource on the root
// window, read by a display that opens after it.

#include <X11/Xlib.h>

namespace HA::SMOKE {

class DesktopScale {
public:
    // Sets the resource for the life of the object on `display`'s server; none for a dpi of 0 or
    // less.
    DesktopScale(Display* display, int dpi);
    ~DesktopScale();
    DesktopScale(const DesktopScale&) = delete;
    DesktopScale& operator=(const DesktopScale&) = delete;

private:
    Display* mDisplay;
    int mDpi;
};

}  // namespace HA::SMOKE
