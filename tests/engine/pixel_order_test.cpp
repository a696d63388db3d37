#include "engine/pixel_order.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace rovidiro {
namespace {

// Every row length from none to past several vectors, and rows starting at every byte offset, at
// every level: each pixel's bytes reversed, nothing outside the row written.
TEST(PixelOrder, SwapRedBlueReversesEachPixelAtEveryLevel) {
    std::mt19937 random(5);
    for (TIsa isa : test::LevelsOfThisProcessor()) {
        const test::ScopedIsa level(isa);
        for (int pixels = 0; pixels <= 90; ++pixels)
            for (int offset = 0; offset < 4; ++offset) {
                std::vector<std::uint8_t> from(std::size_t(3 * pixels + 8)), to(from.size(), 0xA5);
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
