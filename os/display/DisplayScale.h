#pragma once
// The display's scale as the presenter applies it to a window that is not aware of it: the
// lengths a window shows at, the window pixel a display point shows, the display pixels that a
// rectangle of window pixels reaches, and the enlargement itself. At a whole-number scale each
// window pixel is a square of display pixels; at any other scale the window is enlarged by the
// resampler's bilinear filter, as the platform stretches such a window. No display is needed.

#include <cstdint>

#include "os/windows/Window.h"

namespace HA::OS {

class DisplayScale {
public:
    // The largest scale the platform has.
    static constexpr double kLargest = 5;

    DisplayScale() = default;
    // Display pixels per window pixel, bounded to [1, kLargest]; 1 for what is not a number.
    explicit DisplayScale(double factor);
    // The scale of a desktop's Xft.dpi resource: the resource over 96.
    static DisplayScale ofDpi(double dpi);

    double factor() const { return mFactor; }
    // A whole number: window pixels are duplicated.
    bool whole() const;

    // The display length of a window length (rounded half away from zero; an offset may be
    // negative).
    int displayLength(int windowLength) const;
    // The window coordinate of a display coordinate in a window `windowLength` long: the window
    // pixel that the display pixel's centre falls in, outside the window too.
    int windowCoordinate(int displayCoordinate, int windowLength) const;
    // The display pixels whose value depends on a rectangle of the window's pixels (clipped to
    // the window): its enlargement and the filter's reach into the neighbours around it.
    RECT displayRect(const RECT& windowRect, int windowWidth, int windowHeight) const;

private:
    double mFactor = 1;
};

inline bool operator==(const DisplayScale& a, const DisplayScale& b)
{
    return a.factor() == b.factor();
}

// Writes the display pixels `displayRect` (inside the window's display size) of the window's
// enlargement to `out`, rows `outStride` pixels apart: the same pixels as enlarging all of the
// window, whatever the rectangle. `window` holds `width` x `height` pixels, row by row. False
// when the resampler refuses (nothing is written).
bool enlargeWindowPixels(const std::uint32_t* window, int width, int height, const DisplayScale& scale,
                         const RECT& displayRect, std::uint32_t* out, int outStride);

}  // namespace HA::OS
