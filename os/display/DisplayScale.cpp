#include "os/display/DisplayScale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "resample/Resample.h"

namespace HA::OS {

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b)
{
    return -floorDiv(-a, b);
}

// Display pixel i of a window length w shown at D takes the window pixels around
// d = (i + 1/2) w / D - 1/2, the resampler's centre-aligned position: floor(d) and the one after
// it. Where d is a whole number the filter's rounded weights may lean on either side, so both
// neighbours count. Window pixels [from, to) then reach the display pixels with
// from - 1 <= d <= to.
void reach(std::int64_t from, std::int64_t to, std::int64_t w, std::int64_t D, LONG& first, LONG& end)
{
    const std::int64_t a = ceilDiv(D * (2 * from - 1) - w, 2 * w);
    const std::int64_t b = floorDiv(D * (2 * to + 1) - w, 2 * w) + 1;
    first = static_cast<LONG>(std::clamp<std::int64_t>(a, 0, D));
    end = static_cast<LONG>(std::clamp<std::int64_t>(b, 0, D));
}

// Each window pixel a square of `scale` x `scale` display pixels.
void duplicate(const std::uint32_t* window, int width, int scale, const RECT& r, std::uint32_t* out, int outStride)
{
    const size_t length = static_cast<size_t>(r.right - r.left);
    const std::uint32_t* previous = nullptr;
    int previousY = -1;
    for (LONG y = r.top; y < r.bottom; ++y) {
        std::uint32_t* row = out + static_cast<size_t>(y - r.top) * outStride;
        const int windowY = y / scale;
        if (windowY == previousY) {
            std::copy_n(previous, length, row);
            continue;
        }
        const std::uint32_t* from = window + static_cast<size_t>(windowY) * width;
        std::uint32_t* to = row;
        LONG x = r.left;
        for (int windowX = r.left / scale; x < r.right; ++windowX) {
            const LONG runEnd = std::min<LONG>(r.right, static_cast<LONG>(windowX + 1) * scale);
            const std::uint32_t pixel = from[windowX];
            for (; x < runEnd; ++x)
                *to++ = pixel;
        }
        previous = row;
        previousY = windowY;
    }
}

// The resampler's enlargement of the whole window, one tile of it written: bilinear, or by the
// nearest pixel for a window one pixel wide or high, which the bilinear filter does not take
// (there it only repeats that pixel anyway).
bool resample(const std::uint32_t* window, int width, int height, int displayWidth, int displayHeight, const RECT& r,
              std::uint32_t* out, int outStride)
{
    const bool linear = width >= 2 && height >= 2;
    std::int32_t specSize = 0, initSize = 0, workSize = 0;
    if (Resample::getSize(width, height, displayWidth, displayHeight, linear ? Resample::kLinear : Resample::kNearest,
                          0, &specSize, &initSize) != Resample::kOk)
        return false;
    std::vector<std::uint8_t> spec(static_cast<size_t>(specSize));
    const Resample::Status made =
        linear ? Resample::initLinear(width, height, displayWidth, displayHeight, spec.data())
               : Resample::initNearest(width, height, displayWidth, displayHeight, spec.data());
    const int tileWidth = r.right - r.left, tileHeight = r.bottom - r.top;
    if (made != Resample::kOk ||
        Resample::getBufferSize(spec.data(), tileWidth, tileHeight, 4, &workSize) != Resample::kOk)
        return false;
    std::vector<std::uint8_t> work(static_cast<size_t>(workSize));
    // The tile's source origin, as the resampler asks for it; its neighbours lie around it in the
    // window's own pixels, and the picture's sides are repeated.
    const std::int64_t x0 = std::int64_t(r.left) * width / displayWidth;
    const std::int64_t y0 = std::int64_t(r.top) * height / displayHeight;
    const std::uint32_t* origin = window + y0 * width + x0;
    const std::int32_t srcStep = width * 4, dstStep = outStride * 4;
    const Resample::Status done =
        linear ? Resample::resizeLinear4x8(origin, srcStep, out, dstStep, r.left, r.top, tileWidth, tileHeight,
                                           Resample::kBorderReplicate, nullptr, spec.data(), work.data())
               : Resample::resizeNearest4x8(origin, srcStep, out, dstStep, r.left, r.top, tileWidth, tileHeight,
                                            spec.data(), work.data());
    return done == Resample::kOk;
}

}  // namespace

DisplayScale::DisplayScale(double factor)
    : mFactor(std::isfinite(factor) ? std::clamp(factor, 1.0, kLargest) : 1.0)
{
}

DisplayScale DisplayScale::ofDpi(double dpi)
{
    return DisplayScale(dpi / 96);
}

bool DisplayScale::whole() const
{
    return mFactor == std::floor(mFactor);
}

int DisplayScale::displayLength(int windowLength) const
{
    if (whole())
        return windowLength * static_cast<int>(mFactor);
    return static_cast<int>(std::lround(windowLength * mFactor));
}

int DisplayScale::windowCoordinate(int displayCoordinate, int windowLength) const
{
    if (whole())
        return static_cast<int>(floorDiv(displayCoordinate, static_cast<std::int64_t>(mFactor)));
    if (windowLength <= 0)
        return static_cast<int>(std::floor((displayCoordinate + 0.5) / mFactor));
    // The window's own ratio, as its pixels were enlarged to its display length.
    const std::int64_t w = windowLength, D = displayLength(windowLength);
    return static_cast<int>(floorDiv((2 * std::int64_t(displayCoordinate) + 1) * w, 2 * D));
}

RECT DisplayScale::displayRect(const RECT& windowRect, int windowWidth, int windowHeight) const
{
    const RECT r{std::max<LONG>(windowRect.left, 0), std::max<LONG>(windowRect.top, 0),
                 std::min<LONG>(windowRect.right, windowWidth), std::min<LONG>(windowRect.bottom, windowHeight)};
    if (r.left >= r.right || r.top >= r.bottom)
        return RECT{0, 0, 0, 0};
    if (whole()) {
        const LONG s = static_cast<LONG>(mFactor);
        return RECT{r.left * s, r.top * s, r.right * s, r.bottom * s};
    }
    RECT out{};
    reach(r.left, r.right, windowWidth, displayLength(windowWidth), out.left, out.right);
    reach(r.top, r.bottom, windowHeight, displayLength(windowHeight), out.top, out.bottom);
    return out;
}

bool enlargeWindowPixels(const std::uint32_t* window, int width, int height, const DisplayScale& scale,
                         const RECT& displayRect, std::uint32_t* out, int outStride)
{
    const int displayWidth = scale.displayLength(width), displayHeight = scale.displayLength(height);
    const RECT& r = displayRect;
    if (!window || !out || width <= 0 || height <= 0 || r.left < 0 || r.top < 0 || r.right > displayWidth ||
        r.bottom > displayHeight || r.left >= r.right || r.top >= r.bottom || outStride < r.right - r.left)
        return false;
    if (scale.whole()) {
        duplicate(window, width, static_cast<int>(scale.factor()), r, out, outStride);
        return true;
    }
    return resample(window, width, height, displayWidth, displayHeight, r, out, outStride);
}

}  // namespace HA::OS
