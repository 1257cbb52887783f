// The arithmetic of a gate's update, defined once. A gate of W qubits
// updates independent groups of D = 2^W amplitudes (a pair, a quadruple):
// output slot s is the sum over columns c of m[s][c] * y[c], added in column
// order from the first term, with the complex product's own operations and
// no fused multiply-add. Every kernel, whatever its registers or its order
// of updates, computes exactly these operations, so its bits are these
// bits; the plain loops and the vector kernels' scalar ends call them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "quantum/complex.hpp"

namespace tesvi_quantum::simulator::statevector {

// The offset of pair k for target t: k with a zero bit inserted at position t.
inline uint64_t pair_offset(uint64_t k, uint64_t t) {
    return ((k >> t) << (t + 1)) | (k & ((uint64_t{1} << t) - 1));
}

// The offset of quad k for the qubit pair with lower bit lo and higher bit hi.
inline uint64_t quad_offset(uint64_t k, uint64_t lo, uint64_t hi) {
    return pair_offset(pair_offset(k, lo), hi);
}

// The base of update k of a gate on target a (W = 1) or qubits (a, b).
template <int W>
inline uint64_t update_offset(uint64_t k, uint64_t a, uint64_t b) {
    if constexpr (W == 1) return pair_offset(k, a);
    return quad_offset(k, std::min(a, b), std::max(a, b));
}

// The offsets of an update's slots from its base: slot s holds the
// amplitude whose bit position[j] is bit j of s.
template <int W>
using Slots = std::array<uint64_t, 1 << W>;

template <int W>
inline Slots<W> slot_offsets(const uint64_t* position) {
    Slots<W> slot{};
    for (int s = 0; s < (1 << W); ++s)
        for (int j = 0; j < W; ++j)
            if ((s >> j) & 1) slot[s] |= uint64_t{1} << position[j];
    return slot;
}

// The slots of a gate on target a (W = 1) or on qubits (a, b), whose first
// qubit is the matrix's high index bit: 0, 2^b, 2^a, 2^a + 2^b.
template <int W>
inline Slots<W> gate_slots(uint64_t a, uint64_t b) {
    const uint64_t position[2] = {W == 1 ? a : b, a};
    return slot_offsets<W>(position);
}

// Row s of the product: m points at the row's D entries.
template <int D>
inline complex::Complex row(const complex::Complex* m, const complex::Complex* y) {
    complex::Complex v = m[0] * y[0];
    for (int c = 1; c < D; ++c) v = v + m[c] * y[c];
    return v;
}

// The update at base p of interleaved storage x, slots at p + slot[s].
template <int W>
inline void update(complex::Complex* x, uint64_t p, const uint64_t* slot,
                   const complex::Complex* m) {
    constexpr int D = 1 << W;
    complex::Complex y[D];
    for (int s = 0; s < D; ++s) y[s] = x[p + slot[s]];
    for (int s = 0; s < D; ++s) x[p + slot[s]] = row<D>(m + s * D, y);
}

// The same update over split storage: parts re[i] and im[i].
template <int W>
inline void update(double* re, double* im, uint64_t p, const uint64_t* slot,
                   const complex::Complex* m) {
    constexpr int D = 1 << W;
    complex::Complex y[D];
    for (int s = 0; s < D; ++s) y[s] = {re[p + slot[s]], im[p + slot[s]]};
    for (int s = 0; s < D; ++s) {
        const complex::Complex v = row<D>(m + s * D, y);
        re[p + slot[s]] = v.re, im[p + slot[s]] = v.im;
    }
}

// Updates [k0, k1) of a gate on target a (W = 1) or qubits (a, b), over
// either storage (parts: x, or re and im), in ascending order.
template <int W, class... Parts>
inline void updates(uint64_t a, uint64_t b, uint64_t k0, uint64_t k1, const complex::Complex* m,
                    Parts*... parts) {
    const Slots<W> slot = gate_slots<W>(a, b);
    for (uint64_t k = k0; k < k1; ++k)
        update<W>(parts..., update_offset<W>(k, a, b), slot.data(), m);
}

}  // namespace tesvi_quantum::simulator::statevector
