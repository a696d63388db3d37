// Square roots of a whole array at the widest vector level in force. A std::sqrt may set errno, so
// the compiler keeps it out of the ROVIDIRO_VECTOR_BODY loops; this kernel takes a vector at a time
// instead. Every level rounds each root correctly, so every level gives the same bits.
#pragma once

namespace rovidiro {

// Replaces each of v[0 .. n - 1] by its correctly rounded square root.
void SquareRoots(double* v, int n);

} // namespace rovidiro
