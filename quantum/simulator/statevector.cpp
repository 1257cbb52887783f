/*
 * Gate instructions become Ops of width 1 or 2, and apply_ops carries them over interleaved or
 * split views of a state. A state that fits one tile takes one whole pass per gate. A larger one
 * is cut into runs: interleaved storage hands them to the packing path, while split storage goes
 * run by run, passing what each run learned to the next. Each single-gate entry point builds one
 * Op and goes through the same road choice. measure_qubit samples one qubit and collapses the
 * state onto its outcome.
 */
#include "quantum/simulator/statevector.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <type_traits>

#include "common/internal_fault.hpp"
#include "common/interrupt.hpp"
#include "quantum/simulator/gate_form.hpp"
#include "quantum/simulator/packing.hpp"
#include "quantum/simulator/tiler.hpp"
#include "quantum/simulator/views.hpp"

namespace tesvi_quantum::simulator::statevector {
namespace {

using error::fail;
using error::TesviError;

// The length is 2^n, so its trailing zeros give n: 1024 amplitudes give 10.
uint64_t qubits_of(uint64_t length) {
    return static_cast<uint64_t>(std::countr_zero(length));
}

template <class View>
constexpr Storage storage_of() {
    // Any view other than Split is reported to choose_road as interleaved.
    return std::is_same_v<View, Split> ? Storage::Split : Storage::Interleaved;
}

// One gate's whole pass over a state of `length` amplitudes.
template <class View>
void apply_alone(View v, uint64_t length, const Op& op, Executor exec) {
    // choose_road is shown a span holding this op alone, so the road suits one gate.
    const Road road = choose_road({storage_of<View>(), qubits_of(length), {&op, 1}});
    apply_whole(v, length, op, road, exec);
}

[[noreturn]] void unsupported_width() {
    throw tesvi::InternalFault("internal error: entered unreachable code: unsupported gate width");
}

// Applies the gates in order, in runs over cache tiles. Between gates, and
// between runs of gates, is where a long circuit can stop.
template <class View>
void apply_ops(View v, uint64_t n, const std::vector<Op>& ops, Executor exec) {
    const uint64_t length = uint64_t{1} << n;
    if (fits_one_tile(n)) {
        for (const Op& op : ops) {
            // Each gate is charged its state length before it runs, so a stop falls between whole
            // gates.
            tesvi::interrupt::spend(length);
            apply_alone(v, length, op, exec);
        }
        return;
    }
    // Each run covers the ops with indices [first, last); both loops below rely on that.
    const std::vector<Run> runs = cut_runs(ops);
    if constexpr (std::is_same_v<View, Interleaved>) {
        apply_runs_packing(v, n, ops, runs, exec);
    } else {
        // What each run finds out of the state: while it is real, gates
        // that keep it so run on the real parts alone; while it is clean,
        // controlled runs take half of it.
        Known known;
        for (size_t r = 0; r < runs.size(); ++r) {
            // A run of 3 gates over 2^20 amplitudes is charged 3 * 2^20, the same as the one-tile
            // path's charge for those gates.
            tesvi::interrupt::spend(length * (runs[r].last - runs[r].first));
            const std::span<const Op> gates(ops.data() + runs[r].first,
                                            runs[r].last - runs[r].first);
            // The returned Known is fed to the next run; asks_clean looks at the runs from r + 1
            // on.
            known = apply_run(v, n, ops, runs[r], choose_road({Storage::Split, n, gates}), exec,
                              known, asks_clean(runs, r + 1));
        }
    }
}

std::vector<Op> gate_ops(const std::vector<circuit::Instruction>& instructions) {
    std::vector<Op> ops;
    for (const auto& ins : instructions) {
        const auto* g = ins.get<circuit::Instruction::Gate>();
        // Instructions that are not gates yield no Op and are left out of the list.
        if (!g) continue;
        const uint64_t w = g->gate.num_qubits;
        if (w != 1 && w != 2) unsupported_width();
        // For a one-qubit gate the second qubit is passed as 0.
        ops.emplace_back(w, g->qubits[0], w == 2 ? g->qubits[1] : 0, g->gate);
    }
    return ops;
}

}  // namespace

void apply_1q(StateArray<Complex>& state, uint64_t t, const Gate& gate, Executor exec) {
    apply_alone(Interleaved{state.data()}, state.size(), Op(1, t, 0, gate), exec);
}

void apply_2q(StateArray<Complex>& state, uint64_t a, uint64_t b, const Gate& gate, Executor exec) {
    apply_alone(Interleaved{state.data()}, state.size(), Op(2, a, b, gate), exec);
}

void apply_gate(StateArray<Complex>& state, const std::vector<uint64_t>& qubits, const Gate& gate,
                Executor exec) {
    // qubits must hold at least num_qubits entries; any width other than 1 or 2 throws
    // InternalFault.
    switch (gate.num_qubits) {
        case 1:
            return apply_1q(state, qubits[0], gate, exec);
        case 2:
            return apply_2q(state, qubits[0], qubits[1], gate, exec);
        default:
            unsupported_width();
    }
}

void apply_gates(StateArray<Complex>& state, const std::vector<circuit::Instruction>& instructions,
                 Executor exec) {
    apply_ops(Interleaved{state.data()}, qubits_of(state.size()), gate_ops(instructions), exec);
}

void apply_1q_split(SplitState& state, uint64_t t, const Gate& gate, Executor exec) {
    apply_alone(Split{state.re.data(), state.im.data()}, state.re.size(), Op(1, t, 0, gate), exec);
}

void apply_2q_split(SplitState& state, uint64_t a, uint64_t b, const Gate& gate, Executor exec) {
    apply_alone(Split{state.re.data(), state.im.data()}, state.re.size(), Op(2, a, b, gate), exec);
}

void apply_gates_split(SplitState& state, const std::vector<circuit::Instruction>& instructions,
                       Executor exec) {
    apply_ops(Split{state.re.data(), state.im.data()}, qubits_of(state.re.size()),
              gate_ops(instructions), exec);
}

Result<uint8_t> measure_qubit(StateArray<Complex>& state, uint64_t q, RandomStream& rng) {
    // A sum of squares that rounds a little above 1 would make p0 negative; the clamp holds it at
    // 0.
    const double p0 = std::clamp(1.0 - probability_one(state, q), 0.0, 1.0);
    const double u = rng.uniform();
    // Example: p0 = 0.25 and u = 0.6 give outcome 1, p = 0.75, and scale 1/sqrt(0.75) ≈ 1.1547.
    const uint8_t outcome = u >= p0 ? 1 : 0;
    const double p = outcome == 0 ? p0 : 1.0 - p0;
    // The check comes before any write, so a refused branch leaves the state untouched.
    if (p <= PROBABILITY_EPSILON)
        return fail(TesviError::NumericalInstability{"collapsing a near-zero measurement branch"});
    const double s = 1.0 / std::sqrt(p);
    // In each pair the kept amplitude is rescaled and the other zeroed, so a normalized state
    // stays normalized.
    for_each_pair(state, q, [&](Complex& zero, Complex& one) {
        if (outcome == 0)
            zero = zero * s, one = {0.0, 0.0};
        else
            one = one * s, zero = {0.0, 0.0};
    });
    return outcome;
}

}  // namespace tesvi_quantum::simulator::statevector
