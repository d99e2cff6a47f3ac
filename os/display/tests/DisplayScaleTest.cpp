#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "os/display/DisplayScale.h"
#include "resample/Resample.h"

namespace HA::OS {
namespace {

using Pixels = std::vector<std::uint32_t>;

Pixels randomPixels(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    Pixels p(static_cast<size_t>(width) * height);
    for (std::uint32_t& v : p)
        v = random();
    return p;
}

// All of the window enlarged.
Pixels enlargedWhole(const Pixels& window, int width, int height, const DisplayScale& scale)
{
    const int w = scale.displayLength(width), h = scale.displayLength(height);
    Pixels out(static_cast<size_t>(w) * h);
    EXPECT_TRUE(enlargeWindowPixels(window.data(), width, height, scale, RECT{0, 0, w, h}, out.data(), w));
    return out;
}

std::string text(const RECT& r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") - (" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

TEST(DisplayScale, OfTheDesktopsDpi)
{
    struct Row {
        double dpi;
        double factor;
        bool whole;
    };
    const Row rows[] = {
        {96, 1, true},    {120, 1.25, false}, {144, 1.5, false}, {168, 1.75, false}, {192, 2, true},
        {288, 3, true},   {480, 5, true},     {600, 5, true},    {72, 1, true},      {0, 1, true},
        {-96, 1, true},   {std::numeric_limits<double>::quiet_NaN(), 1, true},
        {std::numeric_limits<double>::infinity(), 1, true},
    };
    for (const Row& row : rows) {
        const DisplayScale scale = DisplayScale::ofDpi(row.dpi);
        EXPECT_EQ(scale.factor(), row.factor) << "Xft.dpi " << row.dpi;
        EXPECT_EQ(scale.whole(), row.whole) << "Xft.dpi " << row.dpi;
    }
    EXPECT_EQ(DisplayScale().factor(), 1);
}

TEST(DisplayScale, DisplayLengthOfAWindowLength)
{
    struct Row {
        double factor;
        int window;
        int display;
    };
    const Row rows[] = {
        {1, 627, 627},   {1.25, 627, 784}, {1.25, 335, 419}, {1.5, 627, 941}, {1.5, 335, 503},
        {2, 627, 1254},  {3, 335, 1005},   {5, 627, 3135},   {1.5, 0, 0},     {1.5, 1, 2},
        // An offset left of or above its owner.
        {1.5, -3, -5},   {2, -3, -6},      {1.25, -10, -13},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DisplayScale(row.factor).displayLength(row.window), row.display)
            << row.window << " at " << row.factor;
}

TEST(DisplayScale, WindowCoordinateOfADisplayCoordinate)
{
    struct Row {
        double factor;
        int window;  // the window's length
        int display;
        int expected;
    };
    const Row rows[] = {
        // Whole numbers: each window pixel a square, beyond the window too.
        {2, 627, 1091, 545}, {2, 627, 1090, 545}, {3, 335, 8, 2}, {2, 627, -1, -1}, {2, 627, -2, -1},
        {2, 627, -3, -2},    {1, 627, 700, 700},
        // 1.5: 627 shows as 941; the display pixel's centre lies in the window pixel.
        {1.5, 627, 0, 0},    {1.5, 627, 1, 0},    {1.5, 627, 2, 1},  {1.5, 627, 818, 545}, {1.5, 335, 446, 297},
        {1.5, 627, 940, 626}, {1.5, 627, 941, 627}, {1.5, 627, -1, -1}, {1.5, 627, -2, -1}, {1.5, 627, -3, -2},
        // 1.25: 627 shows as 784.
        {1.25, 627, 682, 545}, {1.25, 627, 783, 626}, {1.25, 627, 784, 627},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DisplayScale(row.factor).windowCoordinate(row.display, row.window), row.expected)
            << row.display << " of " << row.window << " at " << row.factor;
}

// Every display pixel of the window shows a window pixel, and every window pixel is shown.
TEST(DisplayScale, TheWindowsDisplayPixelsShowAllOfItsPixels)
{
    for (double factor : {1.0, 1.25, 1.5, 1.75, 2.0, 110 / 96.0, 3.0}) {
        const DisplayScale scale(factor);
        for (int length : {1, 2, 3, 7, 335, 627}) {
            std::vector<int> hits(static_cast<size_t>(length), 0);
            for (int x = 0; x < scale.displayLength(length); ++x) {
                const int at = scale.windowCoordinate(x, length);
                ASSERT_TRUE(at >= 0 && at < length) << x << " of " << length << " at " << factor;
                ++hits[static_cast<size_t>(at)];
            }
            for (int k = 0; k < length; ++k)
                EXPECT_GT(hits[static_cast<size_t>(k)], 0) << k << " of " << length << " at " << factor;
        }
    }
}

TEST(DisplayScale, DisplayRectOfAWindowRect)
{
    struct Row {
        double factor;
        int width, height;
        RECT window;
        RECT display;
    };
    const Row rows[] = {
        // Whole numbers: the squares of the rectangle's pixels, no more.
        {2, 10, 10, {4, 4, 5, 5}, {8, 8, 10, 10}},
        {3, 10, 10, {0, 0, 10, 10}, {0, 0, 30, 30}},
        {1, 10, 10, {2, 3, 4, 5}, {2, 3, 4, 5}},
        // 1.5 (10 shows as 15): pixel 4 spans display 6 to 7.5; display pixels 5 to 7 blend it.
        {1.5, 10, 10, {4, 4, 5, 5}, {5, 5, 8, 8}},
        // At the window's sides the repeated edge reaches the display's sides.
        {1.5, 10, 10, {0, 0, 1, 1}, {0, 0, 2, 2}},
        {1.5, 10, 10, {9, 9, 10, 10}, {13, 13, 15, 15}},
        {1.5, 10, 10, {0, 0, 10, 10}, {0, 0, 15, 15}},
        // Clipped to the window; all of it for the note of everything.
        {1.5, 10, 10, {-5, -5, 100, 100}, {0, 0, 15, 15}},
        {1.5, 627, 335, {0, 0, 1 << 29, 1 << 29}, {0, 0, 941, 503}},
        {1.5, 10, 10, {10, 10, 20, 20}, {0, 0, 0, 0}},
        {1.5, 10, 10, {3, 3, 3, 8}, {0, 0, 0, 0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DisplayScale(row.factor).displayRect(row.window, row.width, row.height), row.display)
            << text(row.window) << " of " << row.width << " x " << row.height << " at " << row.factor << " gives "
            << text(DisplayScale(row.factor).displayRect(row.window, row.width, row.height));
}

// A whole-number scale duplicates each pixel, as before any other scale was shown.
TEST(DisplayScale, AWholeNumberScaleDuplicatesEachPixel)
{
    const int width = 7, height = 5;
    const Pixels window = randomPixels(width, height, 7);
    for (int s : {1, 2, 3, 5}) {
        const Pixels out = enlargedWhole(window, width, height, DisplayScale(s));
        for (int y = 0; y < height * s; ++y)
            for (int x = 0; x < width * s; ++x)
                ASSERT_EQ(out[static_cast<size_t>(y) * width * s + x], window[static_cast<size_t>(y / s) * width + x / s])
                    << x << ", " << y << " at " << s;
    }
}

// Any other scale is the resampler's bilinear enlargement of the window.
TEST(DisplayScale, AnyOtherScaleIsTheBilinearEnlargement)
{
    for (double factor : {1.25, 1.5, 1.75}) {
        const int width = 31, height = 17;
        const DisplayScale scale(factor);
        const int w = scale.displayLength(width), h = scale.displayLength(height);
        const Pixels window = randomPixels(width, height, 3);
        std::int32_t specSize = 0, initSize = 0, workSize = 0;
        ASSERT_EQ(Resample::getSize(width, height, w, h, Resample::kLinear, 0, &specSize, &initSize), Resample::kOk);
        std::vector<std::uint8_t> spec(static_cast<size_t>(specSize));
        ASSERT_EQ(Resample::initLinear(width, height, w, h, spec.data()), Resample::kOk);
        ASSERT_EQ(Resample::getBufferSize(spec.data(), w, h, 4, &workSize), Resample::kOk);
        std::vector<std::uint8_t> work(static_cast<size_t>(workSize));
        Pixels expected(static_cast<size_t>(w) * h);
        ASSERT_EQ(Resample::resizeLinear4x8(window.data(), width * 4, expected.data(), w * 4, 0, 0, w, h,
                                            Resample::kBorderReplicate, nullptr, spec.data(), work.data()),
                  Resample::kOk);
        EXPECT_EQ(enlargedWhole(window, width, height, scale), expected) << "at " << factor;
    }
    // A picture of one colour stays that colour; a window one pixel high repeats its pixels.
    const Pixels grey(12 * 1, 0xFF808080u);
    EXPECT_EQ(enlargedWhole(grey, 12, 1, DisplayScale(1.5)), Pixels(18 * 2, 0xFF808080u));
}

struct Case {
    double factor;
    int width, height;
};

const Case kCases[] = {
    {1.25, 41, 23}, {1.5, 41, 23}, {1.75, 41, 23}, {110 / 96.0, 41, 23}, {1.5, 2, 2},
    {1.5, 1, 9},    {2, 41, 23},   {3, 13, 11},   {1.5, 627, 335},
};

// Rectangles of every kind: inside, at each side, one pixel, a row, a column, all.
std::vector<RECT> windowRects(int width, int height, unsigned seed)
{
    std::vector<RECT> rects = {{0, 0, width, height},         {0, 0, 1, 1},
                               {width - 1, height - 1, width, height}, {0, height / 2, width, height / 2 + 1},
                               {width / 2, 0, width / 2 + 1, height}};
    std::mt19937 random(seed);
    for (int i = 0; i < 40; ++i) {
        const int l = static_cast<int>(random() % width), t = static_cast<int>(random() % height);
        const int r = l + 1 + static_cast<int>(random() % (width - l)), b = t + 1 + static_cast<int>(random() % (height - t));
        rects.push_back(RECT{l, t, r, b});
    }
    return rects;
}

// What a changed rectangle is put on the display as: the display pixels it maps to hold every
// display pixel that the change made different, the filter's reach into its neighbours included.
TEST(DisplayScale, TheDisplayRectOfAChangeHoldsEveryPixelItChanged)
{
    for (const Case& c : kCases) {
        const DisplayScale scale(c.factor);
        const int w = scale.displayLength(c.width);
        const Pixels before = randomPixels(c.width, c.height, 11);
        const Pixels shownBefore = enlargedWhole(before, c.width, c.height, scale);
        for (const RECT& changed : windowRects(c.width, c.height, 5)) {
            Pixels after = before;
            for (LONG y = changed.top; y < changed.bottom; ++y)
                for (LONG x = changed.left; x < changed.right; ++x)
                    after[static_cast<size_t>(y) * c.width + x] ^= 0xFFFFFFFFu;
            const Pixels shownAfter = enlargedWhole(after, c.width, c.height, scale);
            const RECT r = scale.displayRect(changed, c.width, c.height);
            for (size_t i = 0; i < shownAfter.size(); ++i) {
                const LONG x = static_cast<LONG>(i % w), y = static_cast<LONG>(i / w);
                if (shownAfter[i] != shownBefore[i]) {
                    ASSERT_TRUE(x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                        << "display pixel " << x << ", " << y << " changed outside " << text(r) << " of " << text(changed)
                        << " at " << c.factor << ", window " << c.width << " x " << c.height;
                }
            }
        }
    }
}

// A rectangle enlarged alone gives the pixels that enlarging all of the window gives there: no
// seam where it meets what was shown before.
TEST(DisplayScale, ARectangleEnlargedAloneIsThatPartOfTheWholeEnlargement)
{
    for (const Case& c : kCases) {
        const DisplayScale scale(c.factor);
        const int w = scale.displayLength(c.width);
        const Pixels window = randomPixels(c.width, c.height, 13);
        const Pixels whole = enlargedWhole(window, c.width, c.height, scale);
        for (const RECT& changed : windowRects(c.width, c.height, 17)) {
            const RECT r = scale.displayRect(changed, c.width, c.height);
            const int rw = r.right - r.left, rh = r.bottom - r.top;
            // Rows wider than the rectangle, as a surface's pitch is.
            const int stride = rw + 3;
            Pixels part(static_cast<size_t>(stride) * rh, 0xDEADBEEFu);
            ASSERT_TRUE(enlargeWindowPixels(window.data(), c.width, c.height, scale, r, part.data(), stride));
            for (int y = 0; y < rh; ++y)
                for (int x = 0; x < stride; ++x) {
                    const std::uint32_t expected =
                        x < rw ? whole[static_cast<size_t>(r.top + y) * w + r.left + x] : 0xDEADBEEFu;
                    ASSERT_EQ(part[static_cast<size_t>(y) * stride + x], expected)
                        << "at " << x << ", " << y << " of " << text(r) << " (" << text(changed) << ") at "
                        << c.factor << ", window " << c.width << " x " << c.height;
                }
        }
    }
}

TEST(DisplayScale, ARectangleOutsideTheDisplaySizeIsRefused)
{
    const Pixels window = randomPixels(10, 10, 1);
    Pixels out(400);
    const DisplayScale scale(1.5);
    for (const RECT& r : {RECT{0, 0, 16, 15}, RECT{-1, 0, 5, 5}, RECT{3, 3, 3, 5}, RECT{0, 0, 15, 16}})
        EXPECT_FALSE(enlargeWindowPixels(window.data(), 10, 10, scale, r, out.data(), 20)) << text(r);
    EXPECT_FALSE(enlargeWindowPixels(window.data(), 10, 10, scale, RECT{0, 0, 15, 15}, out.data(), 14));
}

}  // namespace
}  // namespace HA::OS
