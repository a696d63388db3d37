#include "engine/pixel_order.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace rovidiro {
namespace {

// Every row length from none to past several vectors and long ones, rows starting at every byte
// offset of a vector, at every level: each pixel's bytes reversed, nothing outside the row written.
TEST(PixelOrder, SwapRedBlueReversesEachPixelAtEveryLevel) {
    std::mt19937 random(5);
    for (TIsa isa : test::LevelsOfThisProcessor()) {
        const test::ScopedIsa level(isa);
        std::vector<int> lengths;
        for (int pixels = 0; pixels <= 90; ++pixels) lengths.push_back(pixels);
        // Long rows take the streamed path, its head of up to 15 pixels at any alignment.
        for (int pixels : {255, 256, 257, 271, 300, 1001}) lengths.push_back(pixels);
        for (int pixels : lengths)
            for (int offset = 0; offset < 16; ++offset) {
                std::vector<std::uint8_t> from(std::size_t(3 * pixels + 32)), to(from.size(), 0xA5);
                for (std::uint8_t& b : from) b = std::uint8_t(random());
                SwapRedBlueRow(from.data() + offset, to.data() + offset, pixels);
                for (int i = 0; i < offset; ++i) ASSERT_EQ(to[std::size_t(i)], 0xA5);
                for (int x = 0; x < pixels; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(to[std::size_t(offset + 3 * x + c)],
                                  from[std::size_t(offset + 3 * x + 2 - c)])
                            << int(isa) << " pixels " << pixels << " x " << x;
                for (std::size_t i = std::size_t(offset + 3 * pixels); i < to.size(); ++i)
                    ASSERT_EQ(to[i], 0xA5) << int(isa) << " pixels " << pixels;
            }
    }
}

} // namespace
} // namespace rovidiro
