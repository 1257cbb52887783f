// Gate updates for a lane type L of L::WIDTH doubles per register, over either
// storage: the arithmetic runs on registers of real parts and registers of
// imaginary parts, which split storage holds as they are and interleaved
// storage sorts into lanes as it loads and back as it stores (the storage
// policies of prepared_storage.inl).
//
// Not a header: the body of the kernels of one instruction set. A file
// named *_avx2.cpp or *_avx512.cpp includes it inside its target region,
// after its lane type L's definition, so that every template here is built
// for that instruction set alone (common/target_avx2.hpp says why), and
// takes prepared_kernels<L> from it. The parts it includes are in the same
// case: prepared_storage.inl, prepared_update.inl, prepared_moves.inl,
// prepared_diagonal.inl, prepared_sweep.inl.
//
// A gate's qubits below L::BITS lie inside one register, the others across
// registers. A group is the registers holding whole updates: a register of
// real parts and one of imaginary parts for each value of the cross-register
// bits (L::WIDTH amplitudes each), at one base. For output slot s and term c
// the input is slot c of the same update, so each lane takes it from the
// register of c's cross-register bits, at the lane whose in-register bits are
// c's; the coefficient m[s][c] is a per-lane vector. Every lane sums its terms
// in column order with the scalar product's operations, so the bits are the
// scalar loops' bits.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

#include "quantum/complex.hpp"
#include "quantum/simulator/prepared_diagonal.inl"
#include "quantum/simulator/prepared_moves.inl"
#include "quantum/simulator/prepared_storage.inl"
#include "quantum/simulator/prepared_sweep.inl"
#include "quantum/simulator/prepared_update.inl"
#include "quantum/simulator/statevector_kernels.hpp"

namespace tesvi_quantum::simulator::statevector {
namespace {

// Updates k0 .. k1 - 1 of u; offset(k) is update k's base. Whole groups of
// L::WIDTH >> popcount(IN) updates take the vector path, the rest the scalar
// one. Groups follow each other L::WIDTH amplitudes apart through a span of
// `span` updates. STEP: each span's base is worked out once and its groups
// stepped through, for spans of several groups; otherwise each group's base
// is worked out, which costs short spans less. re and im are restrict: the
// groups' stores then leave u's constants in registers.
//
// Road: SplitUpdate's ComplexRoad, whose groups take group; its
// DiagonalRoad, whose groups take group_diagonal, and then returns whether
// every part of the range is nonzero and finite after it (split storage);
// or its RealRoad: the imaginary parts are all +0 and the groups take
// group_on_real on that road; then returns whether they all still are.
// (Otherwise the return means nothing.)
//
// Over a state in memory, slots near each other or far apart (Distance)
// ask ahead for their lines: near, for each span's; far, for each block's.
enum class Distance : uint8_t { Usual, Near, Far };

// Whether a part is neither zero nor infinite nor NaN.
inline bool clean_part(double x) {
    return x != 0.0 && std::isfinite(x);
}

template <bool STEP, class Road, class L, class S, int W, int IN, class Offset>
bool split_run(const SplitUpdate<L, S, W, IN>& u, double* __restrict re, double* __restrict im,
               uint64_t k0, uint64_t k1, const Complex* m, uint64_t span, const Offset& offset,
               Distance distance) {
    constexpr uint64_t GROUP = uint64_t{L::WIDTH} >> std::popcount(unsigned{IN});
    // Each group takes L::WIDTH amplitudes of every slot across registers.
    constexpr uint64_t NEAR_AHEAD_AMPLITUDES = NEAR_AHEAD / (S::SCALE * sizeof(double));
    constexpr uint64_t FAR_UPDATES = FAR_BLOCK / L::WIDTH * GROUP;
    constexpr bool ON_REAL = Road::ON_REAL;
    bool holds = true;
    auto one = [&](uint64_t k) __attribute__((always_inline)) {
        update_scalar<S, W>(re, im, offset(k), u.slot, m);
        if constexpr (ON_REAL)
            for (uint64_t s : u.slot)
                holds = holds && std::bit_cast<uint64_t>(im[offset(k) + s]) == 0;
        if constexpr (Road::DIAGONAL && S::SEPARATE)
            for (uint64_t s : u.slot)
                holds = holds && clean_part(re[offset(k) + s]) && clean_part(im[offset(k) + s]);
    };
    bool try_real = u.real;
    auto group = [&](double* r, double* i) __attribute__((always_inline)) {
        if constexpr (ON_REAL)
            holds = u.template group_on_real<Road>(r, i) && holds;
        else if constexpr (Road::DIAGONAL)
            holds = u.template group_diagonal<Road::MIXES, Road::CLEAN, Road::ALONE>(r, i) && holds;
        else
            u.group(r, i, try_real);
    };
    uint64_t k = k0;
    for (; k < k1 && k % GROUP != 0; ++k) one(k);
    const uint64_t end = k + (k1 - std::min(k, k1)) / GROUP * GROUP;
    if constexpr (STEP) {
        while (k < end) {
            uint64_t span_end = std::min(end, (k | (span - 1)) + 1);
            if (distance == Distance::Far) span_end = std::min(span_end, k + FAR_UPDATES);
            double *r = re + S::SCALE * offset(k), *i = S::im_at(im, offset(k));
            if (distance == Distance::Near)
                u.ask(r, i, NEAR_AHEAD_AMPLITUDES, (span_end - k) / GROUP * L::WIDTH);
            else if (distance == Distance::Far)
                u.ask(r, i, FAR_AHEAD, FAR_BLOCK);
            for (; k < span_end; k += GROUP) {
                group(r, i);
                r += S::SCALE * L::WIDTH;
                if constexpr (S::SEPARATE) i += L::WIDTH;
            }
        }
    } else {
        for (; k < end; k += GROUP) group(re + S::SCALE * offset(k), S::im_at(im, offset(k)));
    }
    for (; k < k1; ++k) one(k);
    return holds;
}

struct PairOffset {
    uint64_t t;
    uint64_t operator()(uint64_t k) const { return pair_offset(k, t); }
};

struct QuadOffset {
    uint64_t lo, hi;
    uint64_t operator()(uint64_t k) const { return quad_offset(k, lo, hi); }
};

// What a PreparedGate holds: the update, its matrix and its loop.
template <bool STEP, class L, class S, int W, int IN, class Offset>
struct Prepared {
    SplitUpdate<L, S, W, IN> u;
    const Complex* m;
    uint64_t span;
    Offset offset;
    Distance distance;  // of the slots across registers

    Distance streamed(const PreparedGate& g) const {
        if (g.streaming == Streaming::Cached) return Distance::Usual;
        if (distance == Distance::Near && g.streaming != Streaming::Shared) return Distance::Usual;
        return distance;
    }
    // run and run_diagonal are flattened: the loops of all their roads are
    // built inside them, with the update's constants in registers (a road's
    // loop left out of line took them through memory, and QAOA's RZZ 10%
    // longer). run_real is left to the compiler: flattened, the real-state
    // circuits took longer (Circuit figures, H and CNOT chain).
    [[gnu::flatten]] static void run(const PreparedGate& g, double* re, double* im, uint64_t k0,
                                     uint64_t k1) {
        const auto& p = *std::launder(reinterpret_cast<const Prepared*>(g.bytes));
        // A local copy, which the compiler can keep in registers as it
        // could not the gate's own bytes.
        const SplitUpdate<L, S, W, IN> u = p.u;
        u.with_road([&]<class Road>(Road) {
            split_run<STEP, Road>(u, re, im, k0, k1, p.m, p.span, p.offset, p.streamed(g));
        });
    }
    static bool run_real(const PreparedGate& g, double* re, double* im, uint64_t k0, uint64_t k1) {
        const auto& p = *std::launder(reinterpret_cast<const Prepared*>(g.bytes));
        const SplitUpdate<L, S, W, IN> u = p.u;
        return u.with_real_road([&]<class Road>(Road) {
            return split_run<STEP, Road>(u, re, im, k0, k1, p.m, p.span, p.offset, p.streamed(g));
        });
    }
    [[gnu::flatten]] static bool run_diagonal(const PreparedGate& g, double* re, double* im,
                                              uint64_t k0, uint64_t k1, bool clean) {
        const auto& p = *std::launder(reinterpret_cast<const Prepared*>(g.bytes));
        const SplitUpdate<L, S, W, IN> u = p.u;
        auto run = [&]<class Road>(Road) {
            return split_run<STEP, Road>(u, re, im, k0, k1, p.m, p.span, p.offset, p.streamed(g));
        };
        return clean ? u.template with_diagonal_road<true>(run)
                     : u.template with_diagonal_road<false>(run);
    }
};

// A span is 2^(lowest qubit outside the register - qubits inside) updates.
template <class L, class S, int W, int IN, class Offset>
void prepare_form(PreparedGate& g, const uint64_t* position, const Complex* m, const Shape& shape,
                  Offset offset) {
    constexpr int INSIDE = std::popcount(unsigned{IN});
    uint64_t span = uint64_t{1} << 62;  // beyond any state: no qubit outside the register
    Distance distance = Distance::Usual;
    for (int j = 0; j < W; ++j) {
        if (((IN >> j) & 1) != 0) continue;
        span = std::min(span, uint64_t{1} << (position[j] - INSIDE));
        const uint64_t bytes = S::SCALE * sizeof(double) << position[j];
        if (bytes >= FAR_BYTES)
            distance = Distance::Far;
        else if (near_slots(bytes) && distance == Distance::Usual)
            distance = Distance::Near;
    }
    auto place = [&]<bool STEP>() {
        using P = Prepared<STEP, L, S, W, IN, Offset>;
        static_assert(sizeof(P) <= sizeof(g.bytes) && alignof(P) <= alignof(PreparedGate));
        const auto& p = *new (g.bytes) P{SplitUpdate<L, S, W, IN>(position, m, shape), m, span,
                                         offset, distance};
        g.run = P::run;
        g.run_real = nullptr;
        g.run_diagonal = nullptr;
        if constexpr (S::SEPARATE) {
            if (p.u.keeps_real) g.run_real = P::run_real;
            if (p.u.mixes >= 0) g.run_diagonal = P::run_diagonal;
        }
    };
    if (span >= 4 * (uint64_t{L::WIDTH} >> INSIDE))
        place.template operator()<true>();
    else
        place.template operator()<false>();
}

// The pairs of target a (width 1) or the quadruples of qubits (a, b), in storage S.
template <class L, class S>
void prepare_gate(PreparedGate& g, uint64_t width, uint64_t a, uint64_t b, const Complex* m,
                  const Shape& shape) {
    const uint64_t bits = L::BITS;
    if (width == 1) {
        const uint64_t position[1] = {a};
        if (a < bits) return prepare_form<L, S, 1, 1>(g, position, m, shape, PairOffset{a});
        return prepare_form<L, S, 1, 0>(g, position, m, shape, PairOffset{a});
    }
    const uint64_t position[2] = {b, a};
    const QuadOffset offset{std::min(a, b), std::max(a, b)};
    switch ((b < bits ? 1 : 0) | (a < bits ? 2 : 0)) {
        case 0:
            return prepare_form<L, S, 2, 0>(g, position, m, shape, offset);
        case 1:
            return prepare_form<L, S, 2, 1>(g, position, m, shape, offset);
        case 2:
            return prepare_form<L, S, 2, 2>(g, position, m, shape, offset);
        default:
            return prepare_form<L, S, 2, 3>(g, position, m, shape, offset);
    }
}

// count interleaved amplitudes into split storage, and back; a null im
// stands for +0 imaginary parts, neither read nor written.
template <class L>
void split_parts(const Complex* x, double* re, double* im, uint64_t count) {
    uint64_t i = 0;
    for (; i + L::WIDTH <= count; i += L::WIDTH) {
        typename L::V r, m;
        InterleavedParts<L>::load(&x[i].re, nullptr, r, m);
        L::store(re + i, r);
        if (im) L::store(im + i, m);
    }
    for (; i < count; ++i) {
        re[i] = x[i].re;
        if (im) im[i] = x[i].im;
    }
}

template <class L>
void join_parts(Complex* x, const double* re, const double* im, uint64_t count) {
    uint64_t i = 0;
    const typename L::V zero = L::set1(0.0);
    for (; i + L::WIDTH <= count; i += L::WIDTH)
        InterleavedParts<L>::store(&x[i].re, nullptr, L::load(re + i), im ? L::load(im + i) : zero);
    for (; i < count; ++i) x[i] = {re[i], im ? im[i] : 0.0};
}

// The prepared kernels of lane type L.
template <class L>
constexpr PreparedKernels prepared_kernels{prepare_gate<L, SplitParts<L>>,
                                           prepare_gate<L, InterleavedParts<L>>, split_parts<L>,
                                           join_parts<L>, prepare_sweep<L>};

}  // namespace
}  // namespace tesvi_quantum::simulator::statevector
