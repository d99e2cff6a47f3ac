#pragma once
// What DisplayChoice.cpp decides from facts alone, without a display, so that its tests can
// give it facts no display here has.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Xlib's connection, declared as Xlib declares it.
typedef struct _XDisplay Display;

namespace HA::OS::DETAIL {

// An X display name as Xlib reads it: [protocol/][host]:display[.screen].
struct XDisplayName {
    std::string server;      // the name without its screen ("host:0" for "host:0.1")
    std::string remoteHost;  // the host to look up, empty on this machine (no host, "unix")
    int screen = -1;         // the screen it names, -1 when it names none
};
// Nothing for a name Xlib cannot read. A name that begins with '/' is a socket's path and is
// kept whole, as Xlib keeps it.
std::optional<XDisplayName> readXDisplayName(const std::string& name);

// Why a compositor with these seats (each one's WL_SEAT_CAPABILITY_ bits) cannot be used;
// empty when it can.
std::string whyNoSeatToUse(const std::vector<std::uint32_t>& seatCapabilities);

// Called first by Xlib's I/O error handler, on the thread whose connection broke. When it is
// the connection of a probe of the start's own on that thread (the X server's reason, the
// desktop's scale), that probe fails as if its connection had not opened, and this call does
// not return: it jumps back into the probe, past Xlib's frames, which hold no global lock
// there. Otherwise it returns at once, and the break is the handler's to take.
void leaveBrokenProbe(Display* display);

}  // namespace HA::OS::DETAIL
