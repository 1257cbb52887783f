// The two storages as prepared_kernels.inl sees them, and the scalar update
// for the ends of a range. Part of prepared_kernels.inl: included there,
// inside a target region.
#pragma once

#include <cstdint>

#include "quantum/complex.hpp"
#include "quantum/simulator/gate_update.hpp"

namespace tesvi_quantum::simulator::statevector {
namespace {

using complex::Complex;

// Split storage: amplitude k's parts at re[k] and im[k]; a part's register
// is loaded and stored alone.
template <class L>
struct SplitParts {
    using V = typename L::V;
    static constexpr uint64_t SCALE = 1;  // doubles of `re` per amplitude
    static constexpr bool SEPARATE = true;
    static double* im_at(double* im, uint64_t offset) { return im + offset; }
    static void load(const double* re, const double* im, V& r, V& i) {
        r = L::load(re), i = L::load(im);
    }
    static void store(double* re, double* im, V r, V i) { L::store(re, r), L::store(im, i); }
};

// Interleaved storage: amplitude k's parts at re[2k] and re[2k + 1] (im is
// unused); L::WIDTH amplitudes are two registers, whose parts are sorted into
// a register of each as they are loaded, and back as they are stored.
template <class L>
struct InterleavedParts {
    using V = typename L::V;
    static constexpr uint64_t SCALE = 2;
    static constexpr bool SEPARATE = false;
    static double* im_at(double*, uint64_t) { return nullptr; }
    static void load(const double* x, const double*, V& r, V& i) {
        L::unzip(L::load(x), L::load(x + L::WIDTH), r, i);
    }
    static void store(double* x, double*, V r, V i) {
        V a, b;
        L::zip(r, i, a, b);
        L::store(x, a), L::store(x + L::WIDTH, b);
    }
};

// One update: the slots at p + slot[s], 2^W of them.
template <class S, int W>
inline void update_scalar(double* re, double* im, uint64_t p, const uint64_t* slot,
                          const Complex* m) {
    if constexpr (S::SEPARATE)
        update<W>(re, im, p, slot, m);
    else
        update<W>(reinterpret_cast<Complex*>(re), p, slot, m);
}

}  // namespace
}  // namespace tesvi_quantum::simulator::statevector
