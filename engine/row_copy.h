// Copies of block rows (a few kilobytes each) between the pictures and the workers' buffers. Every
// run moves the whole picture this way at least twice, so it bounds the cheapest effects.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define ROVIDIRO_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define ROVIDIRO_SANITIZED_BUILD 1
#endif

namespace rovidiro {

// Whether the processor's string move is fast for rows of this size (ERMSB).
bool CpuHasFastStringMoves();

// memcpy of one row. On a processor with fast string moves a string move writes whole cache lines
// without reading them first, which the vector loop memcpy uses for rows of this size does not: a
// quarter to a third less time for a block copy. The sanitizers do not see into the instruction, so
// their builds keep memcpy.
inline void CopyRow(void* to, const void* from, std::size_t bytes) {
#if defined(__x86_64__) && !defined(ROVIDIRO_SANITIZED_BUILD)
    static const bool stringMoves = CpuHasFastStringMoves();
    if (stringMoves) {
        asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
        return;
    }
#endif
    std::memcpy(to, from, bytes);
}

} // namespace rovidiro
