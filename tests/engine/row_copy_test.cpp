// The row copies every block goes through: every start alignment and length, and not a byte
// outside the row (the bytes beside it belong to the neighbouring block, written by another worker).
#include "engine/row_copy.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace rovidiro;

TEST(RowCopy, EveryAlignmentAndLengthCopiesExactlyTheRow) {
    std::mt19937 random(3);
    std::vector<std::uint8_t> from(4096);
    for (auto& b : from) b = std::uint8_t(random());
    for (auto copy : {&CopyRow, &StreamRow})
        for (std::size_t start = 0; start < 64; ++start)
            for (std::size_t bytes : {0, 1, 15, 63, 64, 65, 127, 128, 129, 191, 200, 2400}) {
                alignas(64) std::uint8_t to[2600];
                std::fill(std::begin(to), std::end(to), std::uint8_t(0xA5));
                copy(to + start, from.data() + 7, bytes);
                StreamedRowsDone();
                for (std::size_t i = 0; i < sizeof to; ++i) {
                    const bool inside = i >= start && i < start + bytes;
                    ASSERT_EQ(to[i], inside ? from[7 + i - start] : 0xA5)
                        << (copy == &StreamRow ? "streamed" : "plain") << " start " << start << " bytes "
                        << bytes << " at " << i;
                }
            }
}
