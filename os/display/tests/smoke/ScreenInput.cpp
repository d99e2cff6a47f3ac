/*
 * Fakes pointer and key input through the X server's test extension, each call flushed with XSync
 * so the server has the events before it returns.
 */
#include "os/display/tests/smoke/ScreenInput.h"

#include <X11/extensions/XTest.h>

#include <initializer_list>

namespace HA::SMOKE {

void clickAt(Display* display, int x, int y)
{
    const int screen = DefaultScreen(display);
    XTestFakeMotionEvent(display, -1, DisplayWidth(display, screen) - 1, DisplayHeight(display, screen) - 1,
                         CurrentTime);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    for (Bool press : {True, False})
        XTestFakeButtonEvent(display, Button1, press, CurrentTime);
    XSync(display, False);
}

void pressKey(Display* display, KeySym key, bool down)
{
    // XKeysymToKeycode gives 0 for a keysym the server's keyboard map lacks.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False, CurrentTime);
    XSync(display, False);
}

}  // namespace HA::SMOKE
