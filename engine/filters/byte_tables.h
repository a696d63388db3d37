// Pixels mapped channel by channel through tables of 256 bytes: the inner loop of the tonal effects
// that look each byte up (Histogram equalize, Shadow/Highlights on the channels).
#pragma once

#include <cstddef>
#include <cstdint>

namespace rovidiro {

// Each of `pixels` B, G, R triples of `from` through mapB, mapG, mapR into `to`. from and to may
// be the same row, not overlapping otherwise.
void MapPixelBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels, const std::uint8_t* mapB,
                   const std::uint8_t* mapG, const std::uint8_t* mapR);

// Every byte of `from` through `map`.
void MapBytes(const std::uint8_t* from, std::uint8_t* to, std::size_t bytes, const std::uint8_t* map);

} // namespace rovidiro
