/*
 * Gives an X server a desktop scale for one object's life: the constructor replaces the root
 * window's RESOURCE_MANAGER with one Xft.dpi line, and the destructor deletes that property.
 */
#include "os/display/tests/smoke/DesktopScale.h"

#include <X11/Xatom.h>

#include <string>

namespace HA::SMOKE {

DesktopScale::DesktopScale(Display* display, int dpi) : mDisplay(display), mDpi(dpi)
{
    if (mDpi <= 0)
        return;
    const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
    // Waits until the server holds the property, so a display opened next reads it.
    XSync(display, False);
}

DesktopScale::~DesktopScale()
{
    if (mDpi <= 0)
        return;
    XDeleteProperty(mDisplay, DefaultRootWindow(mDisplay), XA_RESOURCE_MANAGER);
    XSync(mDisplay, False);
}

}  // namespace HA::SMOKE
