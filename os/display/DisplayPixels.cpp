// Puts a window's pixels on its display window: a rectangle read from the stand-in, enlarged
// to the display's scale (DisplayScale), copied into the display library's surface and updated
// there. Display thread only; it makes, sizes and raises no display window and
// takes no note and no event.

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "os/display/detail/DisplaySide.h"
#include "os/windows/drawing/Drawing.h"

namespace HA::OS {

using namespace DETAIL;

namespace DETAIL {

void presentWindow(DisplaySide& d, HWND hwnd, Shown& s, RECT rect)
{
    WindowPixels pixels;
    if (!readWindowPixels(hwnd, pixels))
        return;
    SDL_Surface* surface = SDL_GetWindowSurface(s.window);
    if (!surface)
        return;
    // The library frees a replaced surface before it makes the new one, which may then have
    // the same address: a surface that carries no mark is new.
    static int mark;
    if (surface != s.surface || surface->userdata != &mark) {
        s.surface = surface;
        surface->userdata = &mark;
        rect = kEverything;
    }
    // The display pixels that show the rectangle, the scale's filter reach included.
    RECT shown = d.shared.scale.displayRect(rect, pixels.width, pixels.height);
    shown.right = std::min<LONG>(shown.right, surface->w);
    shown.bottom = std::min<LONG>(shown.bottom, surface->h);
    if (shown.left >= shown.right || shown.top >= shown.bottom)
        return;
    const SDL_Rect r{shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top};
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    const Uint32 format = surface->format->format;
    auto* to = static_cast<Uint8*>(surface->pixels) + static_cast<size_t>(r.y) * surface->pitch +
               static_cast<size_t>(r.x) * surface->format->BytesPerPixel;
    const bool same = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
    if (d.shared.scale.factor() == 1) {
        const std::uint32_t* from = pixels.pixels.data() + static_cast<size_t>(r.y) * pixels.width + r.x;
        if (same) {
            for (int y = 0; y < r.h; ++y)
                std::memcpy(to + static_cast<size_t>(y) * surface->pitch, from + static_cast<size_t>(y) * pixels.width,
                            static_cast<size_t>(r.w) * 4);
        } else {
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, pixels.width * 4, format, to, surface->pitch);
        }
    } else if (same && surface->pitch % 4 == 0) {
        // Enlarged straight into the surface.
        enlargeWindowPixels(pixels.pixels.data(), pixels.width, pixels.height, d.shared.scale, shown,
                            reinterpret_cast<std::uint32_t*>(to), surface->pitch / 4);
    } else {
        std::vector<std::uint32_t> enlarged(static_cast<size_t>(r.w) * r.h);
        if (enlargeWindowPixels(pixels.pixels.data(), pixels.width, pixels.height, d.shared.scale, shown, enlarged.data(),
                                r.w))
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, enlarged.data(), r.w * 4, format, to, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurfaceRects(s.window, &r, 1);
    d.shared.presents.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace DETAIL

}  // namespace HA::OS
