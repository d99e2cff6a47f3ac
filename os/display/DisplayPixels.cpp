// Puts a window's pixels on its display window: a rectangle read from the stand-in, each
// pixel enlarged to the display's scale, copied into the display library's surface and
// updated there. Display thread only; it makes, sizes and raises no display window and
// takes no note and no event.

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "os/display/detail/PresenterState.h"
#include "os/windows/drawing/Drawing.h"

namespace HA::OS {

using namespace DETAIL;

namespace {

// `width` x `height` pixels from rows `stride` pixels apart, each enlarged to `scale` x `scale`.
std::vector<std::uint32_t> enlarge(const std::uint32_t* from, int stride, int width, int height, int scale)
{
    const size_t rowLength = static_cast<size_t>(width) * scale;
    std::vector<std::uint32_t> out(rowLength * height * scale);
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = out.data() + static_cast<size_t>(y) * scale * rowLength;
        for (int x = 0; x < width; ++x)
            std::fill_n(row + static_cast<size_t>(x) * scale, scale, from[static_cast<size_t>(y) * stride + x]);
        for (int copy = 1; copy < scale; ++copy)
            std::copy_n(row, rowLength, row + copy * rowLength);
    }
    return out;
}

}  // namespace

namespace DETAIL {

void presentWindow(Presenter& p, HWND hwnd, Shown& s, RECT rect)
{
    WindowPixels pixels;
    if (!readWindowPixels(hwnd, pixels))
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(s.window);
    if (!surface)
        return;
    if (surface != s.surface) {
        s.surface = surface;
        rect = kEverything;
    }
    const int scale = p.scale;
    rect.left = std::max<LONG>(rect.left, 0);
    rect.top = std::max<LONG>(rect.top, 0);
    rect.right = std::min<LONG>({rect.right, pixels.width, surface->w / scale});
    rect.bottom = std::min<LONG>({rect.bottom, pixels.height, surface->h / scale});
    if (rect.left >= rect.right || rect.top >= rect.bottom)
        return;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const std::uint32_t* from = pixels.pixels.data() + static_cast<size_t>(rect.top) * pixels.width + rect.left;
    int stride = pixels.width;
    std::vector<std::uint32_t> enlarged;
    if (scale > 1) {
        enlarged = enlarge(from, stride, width, height, scale);
        from = enlarged.data();
        stride = width * scale;
    }
    const SDL_Rect r{rect.left * scale, rect.top * scale, width * scale, height * scale};
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    const Uint32 format = surface->format->format;
    auto* to = static_cast<Uint8*>(surface->pixels) + static_cast<size_t>(r.y) * surface->pitch +
               static_cast<size_t>(r.x) * surface->format->BytesPerPixel;
    if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
        for (int y = 0; y < r.h; ++y)
            std::memcpy(to + static_cast<size_t>(y) * surface->pitch, from + static_cast<size_t>(y) * stride,
                        static_cast<size_t>(r.w) * 4);
    } else {
        SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, stride * 4, format, to, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurfaceRects(s.window, &r, 1);
    p.presents.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace DETAIL

}  // namespace HA::OS
