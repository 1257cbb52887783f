// Views of a state, whole or a window of it, in either storage: what a
// gate's pass runs over. Each sets a gate up for its storage (prepare) and
// runs a range of the gate's updates (apply); the tiler also gathers rows
// of a view into a tile and back (ask, copy_to, copy_from).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "quantum/complex.hpp"
#include "quantum/simulator/executor.hpp"
#include "quantum/simulator/gate_form.hpp"
#include "quantum/simulator/roads.hpp"
#include "quantum/simulator/statevector_kernels.hpp"

namespace tesvi_quantum::simulator::statevector {

// A split state, or matching windows of its two arrays; also the form of
// every cache tile.
struct Split {
    double* re;
    double* im;
    static PreparedGate prepare(const Op& op, Streaming streaming, Road /*always Prepared*/) {
        PreparedGate g;
        kernels().prepared.split(g, op.width, op.a, op.b, op.m, op.shape());
        g.streaming = streaming;
        return g;
    }
    void apply(const PreparedGate& g, uint64_t k0, uint64_t k1) const { g.run(g, re, im, k0, k1); }
    // The gate over a range whose imaginary parts are all +0, and whether
    // they all still are.
    bool apply_on_real(const PreparedGate& g, uint64_t k0, uint64_t k1) const {
        if (g.run_real) return g.run_real(g, re, im, k0, k1);
        g.run(g, re, im, k0, k1);
        return false;
    }
    // A diagonal or controlled gate on its diagonal road
    // (PreparedGate::run_diagonal), where it has one.
    bool apply_diagonal(const PreparedGate& g, uint64_t k0, uint64_t k1, bool clean) const {
        return g.run_diagonal(g, re, im, k0, k1, clean);
    }
    Split at(uint64_t offset) const { return {re + offset, im + offset}; }
    // The copies take only the real parts where the imaginary ones are
    // known to be +0 on both sides (real).
    void ask(uint64_t count, bool real) const {
        ask_second_level(re, count * sizeof(double));
        if (!real) ask_second_level(im, count * sizeof(double));
    }
    void copy_to(Split to, uint64_t count, bool real) const {
        std::copy_n(re, count, to.re);
        if (!real) std::copy_n(im, count, to.im);
    }
    void copy_from(Split from, uint64_t count, bool real) const {
        from.copy_to(*this, count, real);
    }
};

// An interleaved state, or a window of one: its gates take the product
// kernels or the prepared ones, as their road says.
struct Interleaved {
    Complex* x;
    struct Prepared {
        const Op& op;
        bool prepared;
        PreparedGate gate;  // left unset (6 KiB) unless prepared
        Prepared(const Op& op, Streaming streaming, Road road)
            : op(op), prepared(road == Road::Prepared) {
            if (prepared)
                kernels().prepared.interleaved(gate, op.width, op.a, op.b, op.m, op.shape());
            gate.streaming = streaming;
        }
    };
    static Prepared prepare(const Op& op, Streaming streaming, Road road) {
        return Prepared(op, streaming, road);
    }
    void apply(const Prepared& g, uint64_t k0, uint64_t k1) const {
        if (g.prepared) return g.gate.run(g.gate, &x->re, nullptr, k0, k1);
        if (g.op.width == 1) return kernels().pairs(x, g.op.a, k0, k1, g.op.m, g.gate.streaming);
        kernels().quads(x, g.op.a, g.op.b, k0, k1, g.op.m, g.gate.streaming);
    }
    Interleaved at(uint64_t offset) const { return {x + offset}; }
    // A real state's +0 imaginary parts share its lines with the real ones,
    // but stay out of the tile.
    void ask(uint64_t count, bool /*real*/) const { ask_second_level(x, count * sizeof(Complex)); }
    void copy_to(Split to, uint64_t count, bool real) const {
        kernels().prepared.split_parts(x, to.re, real ? nullptr : to.im, count);
    }
    void copy_from(Split from, uint64_t count, bool real) const {
        kernels().prepared.join_parts(x, from.re, real ? nullptr : from.im, count);
    }
};

// One gate's whole pass, on a road choose_road gave.
template <class View>
void apply_whole(View v, uint64_t length, const Op& op, Road road, Executor exec) {
    const Executor pass = exec.for_pass(length);
    const uint64_t updates = length >> op.width;
    const Streaming streaming = length <= CACHED_AMPLITUDES           ? Streaming::Cached
                                : pass.shares(updates, PIECE_UPDATES) ? Streaming::Shared
                                                                      : Streaming::Alone;
    const auto& gate = View::prepare(op, streaming, road);
    pass.for_pieces(updates, PIECE_UPDATES,
                    [&](uint64_t k0, uint64_t k1) { v.apply(gate, k0, k1); });
}

}  // namespace tesvi_quantum::simulator::statevector
