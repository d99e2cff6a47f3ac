#pragma once
// Input as the X server's own, through its test extension: what a compositor on the server
// takes as its seat's (it takes no sent events), and an X client as a person's.

#include <X11/Xlib.h>

namespace HA::SMOKE {

// A left click at a point of the screen, the pointer left there. It first goes to the screen's
// far corner: the compositor's X backend moves its own pointer by each motion's distance from
// the last one it saw, and the two drift apart (its pointer stops at its output's edges, the X
// one does not); leaving the compositor's window, the pointer comes in with a crossing, which
// carries the place itself. The server hands the crossing, the press and the release over in
// that order; nothing needs to wait between them.
void clickAt(Display* display, int x, int y);
// A key pressed or released.
void pressKey(Display* display, KeySym key, bool down);

}  // namespace HA::SMOKE
