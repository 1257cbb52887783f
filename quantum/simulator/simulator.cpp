#include "quantum/simulator/simulator.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "common/memory.hpp"
#include "quantum/simulator/mps.hpp"
#include "quantum/simulator/sampling.hpp"
#include "quantum/simulator/statevector.hpp"
#include "quantum/simulator/trajectory.hpp"

namespace tesvi_quantum::simulator {
namespace {

using circuit::Circuit;
using circuit::Instruction;
using complex::Complex;
using error::fail;
using error::guard_allocation;
using error::Result;
using error::TesviError;

// A gate after a measurement, or a conditional anywhere.
bool has_mid_circuit_operation(const Circuit& c) {
    bool measured = false;
    for (const auto& ins : c.instructions()) {
        if (ins.get<Instruction::Measure>()) measured = true;
        if (ins.get<Instruction::Conditional>()) return true;
        if (measured && ins.get<Instruction::Gate>()) return true;
    }
    return false;
}

// The bond limit when the backend resolves to the matrix-product-state road.
std::optional<uint64_t> resolve_mps(const Backend& backend, uint64_t num_qubits) {
    if (const auto* m = std::get_if<Backend::Mps>(&backend.value)) return m->max_bond_dim;
    if (std::holds_alternative<Backend::Auto>(backend.value) && num_qubits >= AUTO_MPS_MIN_QUBITS)
        return AUTO_MPS_BOND_DIM;
    return std::nullopt;
}

// The product state |0...0> with the circuit applied.
Result<mps::MPSSimulator> evolve_mps(const Circuit& c, uint64_t bond) {
    if (bond == 0)
        return fail(TesviError::SimulationError{"MPS backend requires max_bond_dim >= 1"});
    mps::MPSSimulator chain(c.num_qubits(), bond);
    TESVI_TRY(chain.apply_instructions(c.instructions()));
    return chain;
}

// Where the state-vector passes run: the pool for passes large enough to
// pay for it, unless parallel is off.
statevector::Executor executor(bool parallel) {
    return parallel ? statevector::Executor::pool() : statevector::Executor::serial();
}

// The measured qubits in instruction order, or every qubit when none is measured.
std::vector<uint64_t> measured_list(const Circuit& c) {
    std::vector<uint64_t> list;
    for (const auto& ins : c.instructions())
        if (const auto* m = ins.get<Instruction::Measure>()) list.push_back(m->qubit);
    if (list.empty())
        for (uint64_t q = 0; q < c.num_qubits(); ++q) list.push_back(q);
    return list;
}

Result<result::QuantumResult> run_mps(const Simulator& sim, const Circuit& c, uint64_t bond,
                                      uint32_t shots) {
    auto chain = evolve_mps(c, bond);
    TESVI_TRY(chain);
    const auto measured = measured_list(c);
    TESVI_TRY(result::reserve_counts(c.num_qubits(),
                                     std::min<uint64_t>(shots, result::key_outcomes(measured)),
                                     measured.size()));
    RandomStream rng = sim.make_stream();
    result::QuantumResult out;
    out.num_qubits = measured.size();
    out.total_shots = shots;
    const KeyWriter keys(measured);
    std::string key(measured.size(), '0');
    // Sampling holds a scaled copy of the chain and the right environments
    // beside it: about its size twice again.
    const uint64_t bytes = 3 * chain->stored_entries() * sizeof(Complex);
    return guard_allocation(c.num_qubits(), bytes, [&]() -> Result<result::QuantumResult> {
        auto samples = chain->measure(shots, rng);
        TESVI_TRY(samples);
        out.counts.reserve(samples->size(), key.size());
        for (const auto& [basis, count] : *samples) {
            keys.write(basis, key);
            uint32_t& slot = out.counts[key];
            if (count > UINT32_MAX - slot)
                return fail(TesviError::SimulationError{"MPS measurement count overflowed u32"});
            slot += static_cast<uint32_t>(count);
        }
        return std::move(out);
    });
}

Result<StateArray<Complex>> mps_statevector(const Circuit& c, uint64_t bond) {
    auto chain = evolve_mps(c, bond);
    TESVI_TRY(chain);
    if (c.num_qubits() > MPS_DENSE_MAX_QUBITS)
        return fail(TesviError::TooManyQubits{c.num_qubits(), MPS_DENSE_MAX_QUBITS});
    return mps::dense_amplitudes(chain->tensors);
}

// Runs the gates of c from |0...0> in the simulator's storage and hands the
// final state (a vector of Complex, or the split storage) to `use`.
template <class T, class Use>
Result<T> with_final_state(const Simulator& sim, const Circuit& c, const Use& use) {
    const statevector::Executor exec = executor(sim.parallel);
    // The state's zeros are written on the pool too, but only ahead of a
    // gate: the pool starts at the first pass run on it.
    const statevector::Executor zeros = c.gate_count() > 0 ? exec : statevector::Executor::serial();
    const uint64_t n = c.num_qubits();
    return guard_allocation(n, statevector::state_bytes(n), [&]() -> Result<T> {
        if (sim.use_soa) {
            auto state = statevector::zero_split_state(c.num_qubits(), zeros);
            TESVI_TRY(state);
            statevector::apply_gates_split(*state, c.instructions(), exec);
            return use(*state);
        }
        auto state = statevector::zero_state(c.num_qubits(), zeros);
        TESVI_TRY(state);
        statevector::apply_gates(*state, c.instructions(), exec);
        return use(*state);
    });
}

// The left-to-right running sums of the final probabilities, written over the
// state's own memory (sum b lands on double b, which the walk has already read),
// so sampling needs no second array.
struct Cumulative {
    StateArray<double> split;         // the split storage's real half
    StateArray<Complex> interleaved;  // or the interleaved state
    std::span<const double> sums;
    size_t valid = 0;       // the sums before the first NaN
    uint64_t drawable = 0;  // indices a draw can land on: the strict rises and the last

    // `sums` points into this object's own vectors: a move keeps it valid, a
    // copy would leave it pointing into the original.
    Cumulative() = default;
    Cumulative(Cumulative&&) = default;
    Cumulative& operator=(Cumulative&&) = default;
    Cumulative(const Cumulative&) = delete;
    Cumulative& operator=(const Cumulative&) = delete;
};

static_assert(sizeof(Complex) == 2 * sizeof(double) && std::is_standard_layout_v<Complex>);

struct PrefixSums {
    Cumulative operator()(StateArray<Complex>& s) const {
        Cumulative c;
        c.interleaved = std::move(s);
        double* d = reinterpret_cast<double*>(c.interleaved.data());
        finish(c, d, c.interleaved.size(),
               [d](size_t b) { return d[2 * b] * d[2 * b] + d[2 * b + 1] * d[2 * b + 1]; });
        return c;
    }
    Cumulative operator()(statevector::SplitState& s) const {
        Cumulative c;
        c.split = std::move(s.re);
        double* re = c.split.data();
        const double* im = s.im.data();
        finish(c, re, c.split.size(), [re, im](size_t b) { return re[b] * re[b] + im[b] * im[b]; });
        return c;
    }

    template <class Probability>
    static void finish(Cumulative& c, double* out, size_t size, const Probability& p) {
        double sum = 0.0;
        uint64_t rises = 0;
        for (size_t b = 0; b < size; ++b) {
            const double next = sum + p(b);
            rises += next > sum;
            out[b] = sum = next;
        }
        c.sums = {out, size};
        // A NaN sum stays NaN to the end, so the first one is found by bisection.
        c.valid =
            static_cast<size_t>(std::partition_point(c.sums.begin(), c.sums.end(),
                                                     [](double s) { return !std::isnan(s); }) -
                                c.sums.begin());
        c.drawable = rises + 1;
    }
};

// The state and `per_amplitude` bytes more for each amplitude, against what
// the process can still take. The error names the state's own bytes, the
// figure every road gives.
Result<void> reserve_result(uint64_t n, uint64_t per_amplitude) {
    const uint64_t state = statevector::state_bytes(n);
    uint64_t extra = 0, bytes = 0;
    if (n >= 60 || __builtin_mul_overflow(uint64_t{1} << n, per_amplitude, &extra) ||
        __builtin_add_overflow(state, extra, &bytes))
        bytes = UINT64_MAX;
    if (!tesvi::fits_in_memory(bytes)) return fail(TesviError::InsufficientMemory{n, state});
    return {};
}

struct Amplitudes {
    StateArray<Complex> operator()(StateArray<Complex>& s) const { return std::move(s); }
    StateArray<Complex> operator()(const statevector::SplitState& s) const {
        return s.to_interleaved();
    }
};

Result<result::QuantumResult> run_exact(const Simulator& sim, const Circuit& c, uint32_t shots) {
    // The state's memory holds the sums from here on.
    auto cum = with_final_state<Cumulative>(sim, c, PrefixSums{});
    TESVI_TRY(cum);
    const auto measured = measured_list(c);
    const uint64_t keys =
        std::min<uint64_t>({shots, cum->drawable, result::key_outcomes(measured)});
    TESVI_TRY(result::reserve_counts(c.num_qubits(), keys, measured.size()));
    const uint64_t bytes = result::count_map_bytes(keys, measured.size());
    return guard_allocation(c.num_qubits(), bytes, [&]() -> Result<result::QuantumResult> {
        RandomStream rng = sim.make_stream();
        return sample(cum->sums, cum->valid, measured, shots, keys, rng, sim.parallel);
    });
}

}  // namespace

RandomStream Simulator::make_stream() const {
    return seed ? RandomStream::from_seed(*seed) : RandomStream::from_entropy();
}

Result<result::QuantumResult> Simulator::run(const Circuit& c, uint32_t shots) const {
    if (shots == 0) return fail(TesviError::InvalidShots{0});
    const bool noisy = !noise.is_ideal();
    if (auto bond = resolve_mps(backend, c.num_qubits())) {
        if (noisy)
            return fail(
                TesviError::SimulationError{"MPS backend does not yet support noise models"});
        if (has_mid_circuit_operation(c))
            return fail(TesviError::SimulationError{
                "MPS backend does not support mid-circuit measurements"});
        return run_mps(*this, c, *bond, shots);
    }
    if (noisy || has_mid_circuit_operation(c)) {
        RandomStream rng = make_stream();
        const uint64_t n = c.num_qubits();
        return guard_allocation(n, statevector::state_bytes(n), [&] {
            return trajectory::run_shot_mode(c, shots, rng, executor(parallel),
                                             noisy ? &noise : nullptr);
        });
    }
    return run_exact(*this, c, shots);
}

Result<StateArray<Complex>> Simulator::statevector(const Circuit& c,
                                                   uint64_t caller_bytes_per_amplitude) const {
    if (!noise.is_ideal())
        return fail(
            TesviError::SimulationError{"statevector is unavailable when noise is enabled"});
    if (has_mid_circuit_operation(c))
        return fail(TesviError::SimulationError{
            "statevector is unavailable for circuits with mid-circuit measurements"});
    if (auto bond = resolve_mps(backend, c.num_qubits())) return mps_statevector(c, *bond);
    // The split storage is copied into a second, interleaved state at the end.
    const uint64_t interleaving = use_soa ? sizeof(Complex) : 0;
    TESVI_TRY(reserve_result(c.num_qubits(), caller_bytes_per_amplitude + interleaving));
    return with_final_state<StateArray<Complex>>(*this, c, Amplitudes{});
}

}  // namespace tesvi_quantum::simulator
