// Copies of block rows (a few kilobytes each) between the pictures and the workers' buffers. Every
// run moves the whole picture this way at least twice, so it bounds the cheapest effects.
#pragma once

#include <hwy/cache_control.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define ROVIDIRO_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define ROVIDIRO_SANITIZED_BUILD 1
#endif

// The string move and the streamed stores are x86-64's, and the sanitizers do not see into either:
// their builds keep memcpy.
#if defined(__x86_64__) && !defined(ROVIDIRO_SANITIZED_BUILD)
#include <emmintrin.h>
#define ROVIDIRO_RAW_ROW_COPIES 1
#endif

namespace rovidiro {

// Whether the processor's string move is fast for rows of this size (ERMSB).
bool CpuHasFastStringMoves();

// memcpy of one row. On a processor with fast string moves a string move writes whole cache lines
// without reading them first, which the vector loop memcpy uses for rows of this size does not: a
// quarter to a third less time for a block copy.
inline void CopyRow(void* to, const void* from, std::size_t bytes) {
#ifdef ROVIDIRO_RAW_ROW_COPIES
    static const bool stringMoves = CpuHasFastStringMoves();
    if (stringMoves) {
        asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
        return;
    }
#endif
    std::memcpy(to, from, bytes);
}

// A row copied into the displayed picture with stores that bypass the caches: the worker's block
// goes there once and this core does not read it again, and a store that misses would first read
// the line it fills (about half the time of the whole copy). Only whole 64-byte lines inside the
// row are streamed, so a line shared with the neighbouring block's row is written as usual.
// StreamedRowsDone must follow before the rows are handed to another thread.
// The stores are SSE2's, on every x86-64 processor, rather than Highway's Stream: that needs a
// dispatched kernel out of line (below AVX2 there is only Highway's scalar target, whose Stream is an
// ordinary store), and a row streamed that way in 64-byte stores measured no faster than these
// inline 16-byte ones, the dispatch per row costing what the wider stores save.
inline void StreamRow(void* to, const void* from, std::size_t bytes) {
#ifdef ROVIDIRO_RAW_ROW_COPIES
    auto* d = static_cast<std::uint8_t*>(to);
    const auto* s = static_cast<const std::uint8_t*>(from);
    const std::size_t head = (64 - (reinterpret_cast<std::uintptr_t>(d) & 63)) & 63;
    if (bytes >= head + 64) {
        std::memcpy(d, s, head);
        std::size_t i = head;
        for (; i + 64 <= bytes; i += 64)
            for (std::size_t k = 0; k < 64; k += 16)
                _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + k),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + k)));
        std::memcpy(d + i, s + i, bytes - i);
        return;
    }
#endif
    std::memcpy(to, from, bytes);
}

// Streamed stores are not ordered with later ones: this fence puts them before the release of the
// lock that hands the rows over.
inline void StreamedRowsDone() {
#ifdef ROVIDIRO_RAW_ROW_COPIES
    hwy::FlushStream();
#endif
}

} // namespace rovidiro
