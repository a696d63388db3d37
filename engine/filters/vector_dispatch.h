// The filters' one way to pick vector code. A plain loop is written once as an always-inline body
// (ROVIDIRO_VECTOR_BODY) and called through OnIsa / Dispatched, which compile it once more for AVX2
// and for AVX-512 and choose at run time from ActiveIsa(). Hand-written intrinsics choose with
// IsaActive(). No ifunc resolver is involved, so the same code works under GCC, clang and the thread
// sanitizer, and ROVIDIRO_ISA can force any path.
// Every body must give the same bits on every path: only arithmetic that is exact in either form (or
// proven to round alike) may use it.
#pragma once

#include "engine/cpu_features.h"

#include <type_traits>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ROVIDIRO_HAS_VECTOR_TARGETS 1
#endif

#define ROVIDIRO_VECTOR_BODY [[gnu::always_inline]] inline

namespace rovidiro {

namespace vector_detail {
// Calls a free function, or a member function on the first argument, inline into the caller.
template <auto Body, class First, class... Rest>
[[gnu::always_inline]] inline decltype(auto) InvokeInline(First&& first, Rest&&... rest) {
    if constexpr (std::is_member_function_pointer_v<decltype(Body)>)
        return (std::forward<First>(first).*Body)(std::forward<Rest>(rest)...);
    else
        return Body(std::forward<First>(first), std::forward<Rest>(rest)...);
}

#ifdef ROVIDIRO_HAS_VECTOR_TARGETS
template <auto Body, class... A> [[gnu::target("avx2")]] decltype(auto) OnAvx2(A&&... a) {
    return InvokeInline<Body>(std::forward<A>(a)...);
}
template <auto Body, class... A> [[gnu::target("avx512f")]] decltype(auto) OnAvx512(A&&... a) {
    return InvokeInline<Body>(std::forward<A>(a)...);
}
#endif
} // namespace vector_detail

// Runs Body compiled for isa (the caller makes sure the processor has it).
template <auto Body, class... A> decltype(auto) OnIsa(TIsa isa, A&&... a) {
#ifdef ROVIDIRO_HAS_VECTOR_TARGETS
    if (isa == TIsa::Avx512) return vector_detail::OnAvx512<Body>(std::forward<A>(a)...);
    if (isa == TIsa::Avx2) return vector_detail::OnAvx2<Body>(std::forward<A>(a)...);
#endif
    (void)isa;
    return vector_detail::InvokeInline<Body>(std::forward<A>(a)...);
}

// Runs Body compiled for the active level. Bodies that gain nothing from AVX-512 may cap it at Avx2.
template <auto Body, TIsa Highest = TIsa::Avx2, class... A> decltype(auto) Dispatched(A&&... a) {
    const TIsa isa = ActiveIsa();
    return OnIsa<Body>(isa > Highest ? Highest : isa, std::forward<A>(a)...);
}

} // namespace rovidiro
