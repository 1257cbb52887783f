// DiagonalSweep for a lane type L (statevector_kernels.hpp declares it).
// Part of prepared_kernels.inl: included there, inside a target region.
//
// A sweep takes a tile in chunks of CHUNK registers of neighbours, which stay
// in registers while every gate of the sweep passes over them. Each register
// takes from a gate the register of its own diagonal entries: the gate's
// qubits inside the register (below L::BITS) tell the lanes apart, the others
// are bits of the register's place in the tile. So a gate's entries for a
// chunk follow from the tile bits above the chunk at its qubits (the
// variant), and its qubits among the chunk's own bits pick each register's.
//
// Where a variant's entries are all exactly 1 (the rows a controlled phase
// or T leaves alone), the chunk skips the gate: 1 * y is y for a part that
// is neither zero nor infinite nor NaN, and so is y plus zeros. Every other
// register is multiplied by its entries, and the products are checked: the
// chunk's parts before the first gate and after each, by one product of the
// two parts of each amplitude, which is zero or not finite exactly when one
// of them is (or, rarely, by underflow or overflow: the sweep then reports
// a failure it need not have, and the gates run one by one).
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "quantum/complex.hpp"
#include "quantum/simulator/statevector_kernels.hpp"

namespace tesvi_quantum::simulator::statevector {
namespace {

template <class L>
struct SweepStep {
    // A chunk holds CHUNK registers of each part, as many as stay in the
    // registers beside a gate's entries and products (16 of AVX-512's 32,
    // 8 of AVX2's 16): the tile bits from L::BITS up to CHUNK_BITS tell them
    // apart.
    static constexpr int CHUNK = L::WIDTH, CHUNK_BITS = 2 * L::BITS;

    // entry_re[e], entry_im[e]: the lanes' entries where the gate's row bits
    // of its qubits outside the register are e (bit 1 the first qubit of a
    // two-qubit gate, bit 0 the second; bit 0 a one-qubit gate's). Plain
    // doubles: a register type's alignment is the instruction set's, which
    // the containers built outside it need not know.
    alignas(64) double entry_re[4][L::WIDTH], entry_im[4][L::WIDTH];
    // The variant of a chunk: its tile index's bits at the gate's qubits
    // above the chunk (above), lowest first.
    uint64_t above = 0;
    // changes[variant]: the chunk's registers whose entries are not all 1;
    // register k takes entries[variant][k]. uniform: no qubit of the gate
    // lies among the chunk's bits, so that every register of a chunk takes
    // the same entries.
    uint8_t changes[4] = {};
    uint8_t entries[4][CHUNK] = {};
    bool uniform = true;

    explicit SweepStep(const DiagonalGate& g) {
        const int width = static_cast<int>(g.width), d = 1 << width;
        const uint64_t qubit[2] = {g.a, g.b};
        // The row bits of the gate's qubits in [from, 64) at tile index i:
        // the first qubit is the matrix's high index bit.
        auto rows = [&](uint64_t i, uint64_t from) {
            int r = 0;
            for (int j = 0; j < width; ++j)
                if (qubit[j] >= from) r |= int((i >> qubit[j]) & 1) << (width - 1 - j);
            return r;
        };
        // The lanes' rows in a register whose row bits across registers are e.
        auto row = [&](int e, int lane) {
            int r = e;
            for (int j = 0; j < width; ++j)
                if (qubit[j] < uint64_t{L::BITS}) r |= ((lane >> qubit[j]) & 1) << (width - 1 - j);
            return r;
        };
        auto identity = [&](int e) {
            for (int lane = 0; lane < L::WIDTH; ++lane) {
                const Complex x = g.m[row(e, lane) * (d + 1)];
                if (x.re != 1.0 || x.im != 0.0) return false;
            }
            return true;
        };
        for (int e = 0; e < d; ++e)
            for (int lane = 0; lane < L::WIDTH; ++lane) {
                const Complex x = g.m[row(e, lane) * (d + 1)];
                entry_re[e][lane] = x.re, entry_im[e][lane] = x.im;
            }
        for (int j = 0; j < width; ++j) {
            if (qubit[j] >= uint64_t{CHUNK_BITS})
                above |= uint64_t{1} << qubit[j];
            else if (qubit[j] >= uint64_t{L::BITS})
                uniform = false;
        }
        for (int variant = 0; variant < (1 << std::popcount(above)); ++variant)
            for (int k = 0; k < CHUNK; ++k) {
                const uint64_t index = _pdep_u64(uint64_t(variant), above) | uint64_t(k) << L::BITS;
                const int e = rows(index, L::BITS);
                entries[variant][k] = static_cast<uint8_t>(e);
                if (!identity(e)) changes[variant] |= static_cast<uint8_t>(1u << k);
            }
    }
};

// The parts yr, yi times entries er, ei, as the complex product forms them;
// bad gains the lanes whose result is zero or not finite.
template <class L>
[[gnu::always_inline]] inline void turn_by(typename L::V er, typename L::V ei, typename L::V& yr,
                                           typename L::V& yi, typename L::Mask& bad) {
    const typename L::V r = L::sub(L::mul(er, yr), L::mul(ei, yi));
    const typename L::V i = L::add(L::mul(er, yi), L::mul(ei, yr));
    yr = r, yi = i;
    bad = L::either(bad, L::special_lanes(L::mul(r, i)));
}

template <class L>
bool run_sweep(const DiagonalSweep& s, const double* re, const double* im, double* out_re,
               double* out_im, uint64_t length) {
    using Step = SweepStep<L>;
    using V = typename L::V;
    constexpr int CHUNK = Step::CHUNK;
    constexpr uint64_t AMPLITUDES = uint64_t{CHUNK} * L::WIDTH;
    const auto& steps = *static_cast<const std::vector<Step>*>(s.form.get());
    if (length % AMPLITUDES != 0) return false;
    for (uint64_t base = 0; base < length; base += AMPLITUDES) {
        V yr[CHUNK], yi[CHUNK];
        yr[0] = L::load(re + base), yi[0] = L::load(im + base);
        typename L::Mask bad = L::special_lanes(L::mul(yr[0], yi[0]));
        for (int k = 1; k < CHUNK; ++k) {
            yr[k] = L::load(re + base + k * L::WIDTH), yi[k] = L::load(im + base + k * L::WIDTH);
            bad = L::either(bad, L::special_lanes(L::mul(yr[k], yi[k])));
        }
        for (const Step& g : steps) {
            const uint64_t v = _pext_u64(base, g.above);
            const unsigned on = g.changes[v];
            if (on == 0) continue;
            if (g.uniform) {
                const int e = g.entries[v][0];
                const V er = L::load(g.entry_re[e]), ei = L::load(g.entry_im[e]);
                for (int k = 0; k < CHUNK; ++k) turn_by<L>(er, ei, yr[k], yi[k], bad);
                continue;
            }
            for (int k = 0; k < CHUNK; ++k) {
                if (((on >> k) & 1) == 0) continue;
                const int e = g.entries[v][k];
                turn_by<L>(L::load(g.entry_re[e]), L::load(g.entry_im[e]), yr[k], yi[k], bad);
            }
        }
        if (!L::none(bad)) return false;
        for (int k = 0; k < CHUNK; ++k) {
            L::store(out_re + base + k * L::WIDTH, yr[k]);
            L::store(out_im + base + k * L::WIDTH, yi[k]);
        }
    }
    return true;
}

template <class L>
void prepare_sweep(DiagonalSweep& s, const DiagonalGate* gates, size_t count) {
    auto steps = std::make_shared<std::vector<SweepStep<L>>>();
    steps->reserve(count);
    for (size_t i = 0; i < count; ++i) steps->emplace_back(gates[i]);
    s.form = std::move(steps);
    s.run = run_sweep<L>;
}

}  // namespace
}  // namespace tesvi_quantum::simulator::statevector
