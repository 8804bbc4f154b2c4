// The blur's allocations, seen through a replaced operator new: a program of its own, so that every other test
// keeps the sanitizer's own checks of new and delete.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Bitmap.hpp"
#include "UI/Backdrop.hpp"

namespace {
thread_local bool watching = false;
thread_local std::size_t largest = 0;
}

void* operator new(std::size_t size) {
    if (watching) largest = std::max(largest, size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tarnwick::ui {

// The glass of an open island's first frame blurs what lies behind it at up to a million pixels. The blur holds in
// floats only the rows its windows reach: the largest block it asks for is the image it gives back, never the
// image in floats (four times as large).
TEST(BlurAllocation, TheLargestBlockABlurTakesIsTheImageItGivesBack) {
    struct Case {
        int w, h;
        double sigma;
    };
    for (const Case c : { Case { 1092, 668, 12 }, Case { 972, 492, 6 }, Case { 444, 274, 6 }, Case { 600, 200, 3 } }) {
        const std::size_t bytes = std::size_t(c.w) * c.h * 4;
        std::vector<std::uint8_t> px(bytes);
        for (std::size_t i = 0; i < bytes; ++i) px[i] = std::uint8_t(i * 7 + i / 4093);
        const platform::Bitmap image(c.w, c.h, std::move(px));
        largest = 0;
        watching = true;
        const platform::Bitmap b = detail::blurred(image, c.sigma);
        watching = false;
        ASSERT_EQ(b.width(), c.w);
        ASSERT_EQ(b.height(), c.h);
        EXPECT_LE(largest, bytes) << c.w << "x" << c.h << " sigma " << c.sigma;
    }
}

}
