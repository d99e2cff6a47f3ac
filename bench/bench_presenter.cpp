// The presenter: a changed rectangle of the 627 x 335 main window put on the display, the
// whole window and the 22 x 22 of the spinning wheel, beside a memcpy of the same bytes; and
// the window's pixels enlarged to a display at a scale (no display needed), beside a memcpy of
// the enlarged bytes. The presenting rows need a display: run it under
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/normal/bench/bench_presenter

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os/display/DisplayScale.h"
#include "os/display/Presenter.h"
#include "os/windows/DisplayHooks.h"
#include "os/windows/drawing/Drawing.h"
#include "os/windows/Message.h"
#include "os/windows/timers/MessagePump.h"

using namespace HA::OS;

namespace {

constexpr int kWidth = 627;
constexpr int kHeight = 335;

LRESULT plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return defWindowProc(hwnd, message, wParam, lParam);
}

// The main window on the display, painted with a gradient.
struct PresentedWindow {
    HWND hwnd = nullptr;
    bool ok = false;

    PresentedWindow()
    {
        WNDCLASSEXW wc;
        wc.lpfnWndProc = &plainProc;
        wc.lpszClassName = u"HABenchPresented";
        registerClass(wc);
        hwnd = createWindow(0, u"HABenchPresented", u"bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                            nullptr, nullptr, nullptr);
        std::vector<std::uint32_t> picture(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture[size_t(y) * kWidth + x] = 0xFF000000u | std::uint32_t(x & 0xFF) << 16 | std::uint32_t(y) << 8;
        BITMAPINFO info{};
        info.bmiHeader = BITMAPINFOHEADER{40, kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HDC dc = getDC(hwnd);
        setDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, picture.data(), &info, DIB_RGB_COLORS);
        releaseDC(hwnd, dc);
        if (!startPresenter())
            return;
        for (int i = 0; i < 500 && presentCount() == 0; ++i)
            pumpMessagesFor(10);
        ok = presentCount() > 0;
    }
    ~PresentedWindow()
    {
        stopPresenter();
        destroyWindow(hwnd);
        unregisterClass(u"HABenchPresented");
    }
};

void BM_PresentRectangle(benchmark::State& state)
{
    PresentedWindow window;
    if (!window.ok) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    RECT rect{100, 100, 100 + width, 100 + height};
    if (width == kWidth)
        rect = RECT{0, 0, kWidth, kHeight};
    // The display thread puts them on the display: each round waits until it has.
    for (auto _ : state) {
        const std::uint64_t before = presentCount();
        notePixelsChanged(window.hwnd, rect);
        while (presentCount() == before)
            std::this_thread::yield();
    }
    state.SetBytesProcessed(state.iterations() * width * height * 4);
}
BENCHMARK(BM_PresentRectangle)->Args({kWidth, kHeight})->Args({22, 22})->UseRealTime()->Unit(benchmark::kMicrosecond);

// A rectangle of the window (the range's width and height at 100, 100; all of it at the window's
// size) enlarged at a scale in hundredths: its display pixels with the filter's reach, written
// into a display frame. The peer is BM_MemcpyRectangle of the display rectangle's size (941 x 503
// for all of the window at 150 %, 35 x 35 for the wheel).
void BM_EnlargeRectangle(benchmark::State& state)
{
    const DisplayScale scale(static_cast<double>(state.range(0)) / 100);
    const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
    std::vector<std::uint32_t> window(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            window[size_t(y) * kWidth + x] = 0xFF000000u | std::uint32_t(x & 0xFF) << 16 | std::uint32_t(y) << 8;
    const RECT changed = width == kWidth ? RECT{0, 0, kWidth, kHeight} : RECT{100, 100, 100 + width, 100 + height};
    const RECT r = scale.displayRect(changed, kWidth, kHeight);
    const int frameWidth = scale.displayLength(kWidth), frameHeight = scale.displayLength(kHeight);
    std::vector<std::uint32_t> frame(size_t(frameWidth) * frameHeight);
    for (auto _ : state) {
        std::uint32_t* at = frame.data() + size_t(r.top) * frameWidth + r.left;
        if (!enlargeWindowPixels(window.data(), kWidth, kHeight, scale, r, at, frameWidth)) {
            state.SkipWithError("the enlargement was refused");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(r.right - r.left) * (r.bottom - r.top) * 4);
    state.SetLabel(std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top));
}
BENCHMARK(BM_EnlargeRectangle)
    ->Args({150, kWidth, kHeight})
    ->Args({125, kWidth, kHeight})
    ->Args({200, kWidth, kHeight})
    ->Args({150, 22, 22})
    ->Unit(benchmark::kMicrosecond);

// The peer: copying the same bytes once.
void BM_MemcpyRectangle(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MemcpyRectangle)
    ->Args({kWidth, kHeight})
    ->Args({22, 22})
    ->Args({941, 503})
    ->Args({35, 35})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
