// The filters' two ways to vector code, both choosing from the one level that ActiveIsa() holds
// (ROVIDIRO_ISA forces any level):
// - A kernel written with Highway's operations is one source compiled for each Highway target
//   (foreach_target.h) and called through ROVIDIRO_DISPATCH(Kernel), which applies the level before
//   Highway's dynamic dispatch chooses.
// - A plain loop that the compiler vectorises is written once as an always-inline body
//   (ROVIDIRO_VECTOR_BODY) and called through OnIsa / Dispatched, which compile it once more with the
//   instruction sets of Highway's AVX2 and AVX3 targets.
// No ifunc resolver is involved, so the same code works under GCC, clang and the thread sanitizer.
// Every body and kernel must give the same bits on every level: only arithmetic that is exact in
// either form (or proven to round alike) may use it.
#pragma once

#include "engine/cpu_features.h"

#include <hwy/highway.h>

#include <type_traits>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ROVIDIRO_HAS_VECTOR_TARGETS 1
#endif

#define ROVIDIRO_VECTOR_BODY [[gnu::always_inline]] inline

// Highway's dispatch of a kernel exported with HWY_EXPORT, at the level in force.
#define ROVIDIRO_DISPATCH(KERNEL) (::rovidiro::ActiveIsa(), HWY_DYNAMIC_DISPATCH(KERNEL))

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
// The instruction sets of Highway's targets, so that a level means the same in both ways (AVX-512
// with BW, VL and DQ: with F alone the compiler leaves byte and word loops at 256 bits or scalar).
template <auto Body, class... A> [[gnu::target(HWY_TARGET_STR_AVX2)]] decltype(auto) OnAvx2(A&&... a) {
    return InvokeInline<Body>(std::forward<A>(a)...);
}
template <auto Body, class... A> [[gnu::target(HWY_TARGET_STR_AVX3)]] decltype(auto) OnAvx512(A&&... a) {
    return InvokeInline<Body>(std::forward<A>(a)...);
}
#endif
} // namespace vector_detail

// The name of the Highway target that ROVIDIRO_DISPATCH chooses now ("SCALAR", "AVX2", "AVX3").
const char* DispatchedHighwayTarget();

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
