// Matrices of the shapes the prepared kernels tell apart by their zero
// entries, diagonal and controlled, built from the entries whose signs and
// exact values a road of fewer products must get right. Shared by the
// kernel and engine tests.
#pragma once

#include <cstdint>
#include <vector>

#include "quantum/complex.hpp"
#include "quantum/simulator/random_stream.hpp"

namespace shaped_test {

using tesvi_quantum::complex::Complex;
using tesvi_quantum::simulator::RandomStream;

inline double signed_zero(RandomStream& rng) {
    return rng.below(2) ? 0.0 : -0.0;
}

// Zeros of every sign, 1 with an imaginary zero of either sign, -1, +-i,
// parts so small that their products with the smallest parts of a state
// come to zeros, 1 with another imaginary part (no identity), and general
// values; real: every imaginary part a zero.
inline Complex shaped_entry(RandomStream& rng, bool real) {
    auto tiny = [&] { return rng.below(2) ? 1e-300 : -1e-300; };
    switch (rng.below(10)) {
        case 0:
            return {signed_zero(rng), signed_zero(rng)};
        case 1:
            return {1.0, signed_zero(rng)};
        case 2:
            return {-1.0, signed_zero(rng)};
        case 3:
            return {tiny(), real ? signed_zero(rng) : tiny()};
        case 4:
            if (!real) return {signed_zero(rng), rng.below(2) ? 1.0 : -1.0};
            [[fallthrough]];
        case 5:
            if (!real) return {1.0, rng.uniform() * 2 - 1};
            [[fallthrough]];
        default:
            return {rng.uniform() * 2 - 1, real ? signed_zero(rng) : rng.uniform() * 2 - 1};
    }
}

// A matrix of `width` qubits whose nonzero entries mix only the index bits
// `mixes` (0: diagonal; for two qubits 1 or 2: controlled by the other
// bit): entries whose row and column differ elsewhere are zeros of either
// sign. The rows with every unmixed bit clear (a controlled gate's control-0
// block, a diagonal's first row) are identity rows half the time, any other
// row one time in four: 1 with an imaginary zero of either sign on the
// diagonal, zeros of either sign beside it. One diagonal in four has an
// exact zero on its diagonal too.
inline std::vector<Complex> shaped_matrix(RandomStream& rng, uint64_t width, uint64_t mixes,
                                          bool real) {
    const uint64_t d = uint64_t{1} << width, unmixed = (d - 1) & ~mixes;
    std::vector<Complex> m(d * d);
    for (uint64_t r = 0; r < d; ++r) {
        const bool identity = rng.below((r & unmixed) == 0 ? 2 : 4) == 0;
        for (uint64_t c = 0; c < d; ++c) {
            Complex& e = m[r * d + c];
            if (((r ^ c) & unmixed) != 0 || (identity && r != c))
                e = {signed_zero(rng), signed_zero(rng)};
            else
                e = identity ? Complex{1.0, signed_zero(rng)} : shaped_entry(rng, real);
        }
    }
    if (mixes == 0 && rng.below(4) == 0) {
        const uint64_t r = rng.below(d);
        m[r * d + r] = {signed_zero(rng), signed_zero(rng)};
    }
    return m;
}

}  // namespace shaped_test
