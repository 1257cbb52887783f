// Gate kernels against the memory limit, circuits of diagonal gates with the
// diagonal road on and off, exact-road sampling, and noisy trajectories.
//
//   build/bench/simulator/simulator_bench                      # pool sized from the machine
//   RAYON_NUM_THREADS=8 build/bench/simulator/simulator_bench --benchmark_filter=Gate
//
// The "passes" counter is a gate's time divided by one streaming in-place
// read-modify-write of the same bytes with the same workers (limit.hpp),
// measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/simulator/limit.hpp"
#include "quantum/circuit/circuit.hpp"
#include "quantum/simulator/gate_form.hpp"
#include "quantum/simulator/pool.hpp"
#include "quantum/simulator/roads.hpp"
#include "quantum/simulator/simulator.hpp"
#include "quantum/simulator/statevector.hpp"

namespace {

namespace sv = tesvi_quantum::simulator::statevector;
namespace pool = tesvi_quantum::simulator::pool;
namespace gate = tesvi_quantum::gate;
using tesvi::StateArray;
using tesvi_quantum::circuit::Circuit;
using tesvi_quantum::circuit::Instruction;
using tesvi_quantum::complex::Complex;
using tesvi_quantum::noise::NoiseModel;
using tesvi_quantum::simulator::RandomStream;
using tesvi_quantum::simulator::Simulator;

// Gates on targets 0, n/2, n-1 and 6 (pairs starting there, the last one
// (n-2, n-1)). On target 6 an update's halves lie 1 KiB apart in interleaved
// storage and 512 B in split storage, within one page: the distances that
// the processor's prefetchers follow worst (a plain loop on one core takes
// two passes or more there).
enum GateKind : int64_t { OneQubit, TwoQubit };

uint64_t target(uint64_t n, int64_t where) {
    switch (where) {
        case 0:
            return 0;
        case 1:
            return n / 2;
        case 2:
            return n - 1;
        default:
            return 6;
    }
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A state of n qubits in one storage, for the benchmarks that run both.
template <bool Split>
struct StateOf {
    StateArray<Complex> interleaved;
    sv::SplitState split;

    explicit StateOf(uint64_t n)
        : interleaved(Split ? StateArray<Complex>{} : sv::zero_state(n).value()),
          split(Split ? sv::zero_split_state(n).value() : sv::SplitState{}) {}
    void set(uint64_t b, Complex a) {
        if constexpr (Split)
            split.re[b] = a.re, split.im[b] = a.im;
        else
            interleaved[b] = a;
    }
    // Gate g alone on target a, or on qubits (a, b).
    void apply(const gate::Gate& g, uint64_t a, uint64_t b, sv::Executor exec) {
        if (g.num_qubits == 1)
            return Split ? sv::apply_1q_split(split, a, g, exec)
                         : sv::apply_1q(interleaved, a, g, exec);
        return Split ? sv::apply_2q_split(split, a, b, g, exec)
                     : sv::apply_2q(interleaved, a, b, g, exec);
    }
    // The list in runs over cache tiles, on the pool.
    void apply_tiled(const std::vector<Instruction>& list) {
        return Split ? sv::apply_gates_split(split, list, sv::Executor::pool())
                     : sv::apply_gates(interleaved, list, sv::Executor::pool());
    }
};

// Reports a time per iteration as passes of the limit over the same bytes.
void report_passes(benchmark::State& state, double seconds, uint64_t n, bool parallel) {
    // Measured beside each benchmark, not once per run: the machine's load moves.
    std::vector<double> buffer((size_t{16} << n) / sizeof(double), 1.0);
    const double limit = tesvi_bench::limit_seconds(buffer.data(), buffer.size(), parallel);
    state.counters["workers"] = parallel ? static_cast<double>(pool::current_num_threads()) : 1.0;
    state.counters["limit_ms"] = limit * 1e3;
    state.counters["passes"] = seconds / static_cast<double>(state.iterations()) / limit;
}

template <bool Split>
void BM_Gate(benchmark::State& state) {
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    const auto kind = state.range(1);
    const uint64_t t = target(n, state.range(2));
    const bool parallel = state.range(3) != 0;
    const sv::Executor exec = parallel ? sv::Executor::pool() : sv::Executor::serial();
    const uint64_t a = kind == OneQubit || t + 1 < n ? t : n - 2, b = a + 1;
    const gate::Gate h = gate::h(), cx = gate::cnot();
    StateOf<Split> s(n);
    // Dense amplitudes with no zero part, as in the middle of a circuit: from
    // |0...0> a permutation would find nothing to change and skip its writes.
    for (uint64_t b = 0; b < (uint64_t{1} << n); ++b) {
        const uint64_t h = (b + 1) * 0x9E3779B97F4A7C15u;
        s.set(b, {0.5 + static_cast<double>(h >> 61), 1.0 + static_cast<double>(h >> 62 & 1)});
    }
    auto apply = [&] {
        return kind == OneQubit ? s.apply(h, t, 0, exec) : s.apply(cx, a, b, exec);
    };
    apply();  // touch every page once before timing
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        apply();
        benchmark::ClobberMemory();
        seconds += seconds_since(t0);
    }
    report_passes(state, seconds, n, parallel);
    state.SetLabel(std::string(Split ? "split " : "interleaved ") +
                   (kind == OneQubit
                        ? "H q" + std::to_string(t)
                        : "CNOT(" + std::to_string(a) + "," + std::to_string(b) + ")"));
}

// 28 qubits (4 GiB a state) only when TESVI_BENCH_28 is set; 16 and 17
// alone when TESVI_BENCH_SMALL is, where the pool starts to pay.
std::vector<int64_t> sizes() {
    if (std::getenv("TESVI_BENCH_SMALL")) return {16, 17};
    if (std::getenv("TESVI_BENCH_28")) return {24, 26, 28};
    return {24, 26};
}

void GateArgs(benchmark::internal::Benchmark* b) {
    for (int64_t n : sizes())
        for (int64_t g : {OneQubit, TwoQubit})
            for (int64_t where : {0, 1, 2, 3})
                for (int64_t par : {0, 1}) b->Args({n, g, where, par});
    b->ArgNames({"n", "gate", "target", "parallel"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Gate<false>)->Apply(GateArgs)->Name("Gate/interleaved");
BENCHMARK(BM_Gate<true>)->Apply(GateArgs)->Name("Gate/split");

// 24 qubits, 20 layers of (H on every qubit, CNOT chain): 940 gates.
Circuit layered_h_cnot() {
    auto c = Circuit::create(24).value();
    for (int layer = 0; layer < 20; ++layer) {
        for (uint64_t q = 0; q < 24; ++q) c.h(q).value();
        for (uint64_t q = 0; q + 1 < 24; ++q) c.cnot(q, q + 1).value();
    }
    return c;
}

// 26 qubits, 20 layers of a random rotation on every qubit and CZ or CNOT on 13 random pairs.
Circuit layered_rotations() {
    auto c = Circuit::create(26).value();
    RandomStream rng = RandomStream::from_seed(7);
    for (int layer = 0; layer < 20; ++layer) {
        for (uint64_t q = 0; q < 26; ++q) {
            const double angle = rng.uniform() * 6.28;
            switch (rng.below(3)) {
                case 0:
                    c.rx(q, angle).value();
                    break;
                case 1:
                    c.ry(q, angle).value();
                    break;
                default:
                    c.rz(q, angle).value();
            }
        }
        for (int p = 0; p < 13; ++p) {
            const uint64_t a = rng.below(26), b = (a + 1 + rng.below(25)) % 26;
            if (rng.below(2))
                c.cz(a, b).value();
            else
                c.cnot(a, b).value();
        }
    }
    return c;
}

// The whole evolution of a circuit, as time and as passes of the limit.
template <bool Split>
void BM_Circuit(benchmark::State& state) {
    const Circuit c = state.range(0) == 0 ? layered_h_cnot() : layered_rotations();
    const uint64_t n = c.num_qubits();
    StateOf<Split> s(n);
    const bool tiled = state.range(1) != 0;
    // The same gates one full pass each, for the ratio in this run.
    auto gate_by_gate = [&](const Instruction::Gate& g) {
        s.apply(g.gate, g.qubits[0], g.gate.num_qubits == 2 ? g.qubits[1] : 0,
                sv::Executor::pool());
    };
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!tiled) {
            for (const auto& ins : c.instructions())
                if (const auto* g = ins.get<Instruction::Gate>()) gate_by_gate(*g);
        } else {
            s.apply_tiled(c.instructions());
        }
        benchmark::ClobberMemory();
        seconds += seconds_since(t0);
    }
    report_passes(state, seconds, n, true);
    state.counters["gates"] = static_cast<double>(c.instructions().size());
    state.SetLabel(std::string(Split ? "split " : "interleaved ") +
                   (state.range(0) == 0 ? "24q H+CNOT chain x20" : "26q rotations+CZ/CNOT x20") +
                   (tiled ? ", tiled" : ", gate by gate"));
}
BENCHMARK(BM_Circuit<false>)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"circuit", "tiled"})
    ->Name("Circuit/interleaved")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Circuit<true>)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"circuit", "tiled"})
    ->Name("Circuit/split")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Circuits of diagonal gates, for the diagonal road.
enum DiagonalCircuit : int64_t { QftLadder, Qaoa, RzTCz };

// The QFT's ladder without its closing swaps (Circuit::qft's), which are
// permutations: for each qubit j from the highest down, H(j) and then
// CRk(j - k + 1, j) for k = 2 .. j + 1. n(n + 1) / 2 gates, all but n diagonal.
Circuit qft_ladder(uint64_t n) {
    auto c = Circuit::create(n).value();
    for (uint64_t j = n; j-- > 0;) {
        c.h(j).value();
        for (uint64_t k = 2; k <= j + 1; ++k) c.crk(j - k + 1, j, k).value();
    }
    return c;
}

// A QAOA-style circuit: H on every qubit, then 4 layers of RZZ on the ring
// (i, i + 1 mod n) and RX on every qubit.
Circuit qaoa(uint64_t n) {
    auto c = Circuit::create(n).value();
    for (uint64_t q = 0; q < n; ++q) c.h(q).value();
    for (int layer = 0; layer < 4; ++layer) {
        const double gamma = 0.4 + 0.1 * layer, beta = 0.7 - 0.1 * layer;
        for (uint64_t q = 0; q < n; ++q) c.rzz(q, (q + 1) % n, gamma).value();
        for (uint64_t q = 0; q < n; ++q) c.rx(q, beta).value();
    }
    return c;
}

// 20 layers of Rz and T on every qubit and CZ on every other neighbouring pair.
Circuit rz_t_cz(uint64_t n) {
    auto c = Circuit::create(n).value();
    RandomStream rng = RandomStream::from_seed(11);
    for (int layer = 0; layer < 20; ++layer) {
        for (uint64_t q = 0; q < n; ++q) c.rz(q, rng.uniform() * 6.28).value();
        for (uint64_t q = 0; q < n; ++q) c.t(q).value();
        for (uint64_t q = layer % 2; q + 1 < n; q += 2) c.cz(q, q + 1).value();
    }
    return c;
}

Circuit diagonal_circuit(int64_t which, uint64_t n) {
    return which == QftLadder ? qft_ladder(n) : which == Qaoa ? qaoa(n) : rz_t_cz(n);
}

const char* const DIAGONAL_NAMES[] = {"QFT ladder", "QAOA RZZ ring+RX x4", "Rz+T+CZ x20"};

// Amplitude b of a dense random state: parts uniform in [-1, 1) from a hash
// of b (splitmix64's).
Complex random_amplitude(uint64_t b) {
    auto part = [](uint64_t z) {
        z *= 0x9E3779B97F4A7C15u;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-52 - 1.0;
    };
    return {part(2 * b + 1), part(2 * b + 2)};
}

// A circuit of diagonal gates in runs over cache tiles on the pool, with the
// diagonal road on (road:1) or off. Each starts from a dense random state,
// set up outside the timed region: the road takes the full product for any
// group holding a zero part, so from |0...0> it would find nothing to
// shorten, nor after an H layer, whose state is real (every imaginary part
// +0) until a first Rz; and the few values of BM_Gate's state cancel to
// zeros under an H.
template <bool Split>
void BM_Diagonal(benchmark::State& state) {
    const auto which = state.range(0);
    const uint64_t n = static_cast<uint64_t>(state.range(1));
    const bool road = state.range(2) != 0;
    const Circuit c = diagonal_circuit(which, n);
    StateOf<Split> s(n);
    for (uint64_t b = 0; b < (uint64_t{1} << n); ++b) s.set(b, random_amplitude(b));
    // Each list's gates take the road the switch gives as the list starts.
    sv::use_diagonal_road(road);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        s.apply_tiled(c.instructions());
        benchmark::ClobberMemory();
        seconds += seconds_since(t0);
    }
    sv::use_diagonal_road(true);
    report_passes(state, seconds, n, true);
    state.counters["gates"] = static_cast<double>(c.instructions().size());
    state.SetLabel(std::string(Split ? "split " : "interleaved ") + std::to_string(n) + "q " +
                   DIAGONAL_NAMES[which] + (road ? ", road on" : ", road off"));
}

// The QFT ladder at every size, the others at the smallest.
void DiagonalArgs(benchmark::internal::Benchmark* b) {
    for (int64_t which : {QftLadder, Qaoa, RzTCz}) {
        const auto all = sizes();
        for (int64_t n : which == QftLadder ? all : std::vector<int64_t>{all.front()})
            for (int64_t road : {1, 0}) b->Args({which, n, road});
    }
    b->ArgNames({"circuit", "n", "road"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Diagonal<false>)->Apply(DiagonalArgs)->Name("Diagonal/interleaved");
BENCHMARK(BM_Diagonal<true>)->Apply(DiagonalArgs)->Name("Diagonal/split");

// The arithmetic alone of BM_Diagonal's runs at 24 qubits: the same gates,
// their qubits taken modulo a tile's (a pair that would meet moves one
// qubit up), run over split states of two tiles each on the pool, each in a
// worker's caches; in passes of the 24-qubit limit. The gates then make one
// run whose tiles are the states' own halves, which the tiler runs where
// they lie, gathering nothing. What a tiled figure takes beyond it is the
// moving of tiles, and no cut of the circuit into runs brings it below this.
void BM_DiagonalInCache(benchmark::State& state) {
    const auto which = state.range(0);
    const bool road = state.range(1) != 0;
    const uint64_t n = 24, q = sv::TILE_QUBITS, states = uint64_t{1} << (n - q - 1);
    const Circuit full = diagonal_circuit(which, n);
    auto c = Circuit::create(q + 1).value();
    for (const auto& ins : full.instructions()) {
        const auto* g = ins.get<Instruction::Gate>();
        std::vector<uint64_t> qubits = g->qubits;
        for (uint64_t& x : qubits) x %= q;
        if (qubits.size() == 2 && qubits[0] == qubits[1]) qubits[1] = (qubits[1] + 1) % q;
        c.custom_gate(g->gate, qubits).value();
    }
    // Each worker's state, dense as BM_Diagonal's.
    auto own_state = [&]() -> sv::SplitState& {
        thread_local sv::SplitState tiles = [&] {
            sv::SplitState t = sv::zero_split_state(q + 1).value();
            for (uint64_t b = 0; b < (uint64_t{2} << q); ++b) {
                const Complex a = random_amplitude(b);
                t.re[b] = a.re, t.im[b] = a.im;
            }
            return t;
        }();
        return tiles;
    };
    sv::use_diagonal_road(road);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pool::for_each_chunk(states, [&](size_t first, size_t last) {
            for (size_t t = first; t < last; ++t)
                sv::apply_gates_split(own_state(), c.instructions(), sv::Executor::serial());
        });
        seconds += seconds_since(t0);
    }
    sv::use_diagonal_road(true);
    report_passes(state, seconds, n, true);
    state.SetLabel(std::string("24q ") + DIAGONAL_NAMES[which] + " in cache" +
                   (road ? ", road on" : ", road off"));
}
BENCHMARK(BM_DiagonalInCache)
    ->ArgsProduct({{QftLadder, Qaoa, RzTCz}, {1, 0}})
    ->ArgNames({"circuit", "road"})
    ->Name("Diagonal/in_cache")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One million exact-road shots of a 20-qubit state, evolution included.
void BM_ExactShots(benchmark::State& state) {
    auto c = Circuit::create(20).value();
    for (uint64_t q = 0; q < 20; ++q) c.h(q).value();
    for (uint64_t q = 0; q + 1 < 20; ++q) c.cnot(q, q + 1).value();
    c.measure_all().value();
    const Simulator sim{.seed = 1};
    for (auto _ : state) benchmark::DoNotOptimize(sim.run(c, 1000000));
    state.SetItemsProcessed(1000000 * state.iterations());
    state.SetLabel("1e6 shots, 20 qubits");
}
BENCHMARK(BM_ExactShots)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 noisy trajectory shots of a 10-qubit, 100-gate circuit.
void BM_NoisyTrajectories(benchmark::State& state) {
    auto c = Circuit::create(10).value();
    RandomStream rng = RandomStream::from_seed(3);
    for (int g = 0; g < 100; ++g) {
        const uint64_t a = rng.below(10), b = (a + 1 + rng.below(9)) % 10;
        if (g % 2)
            c.cnot(a, b).value();
        else
            c.ry(a, rng.uniform() * 3).value();
    }
    c.measure_all().value();
    const Simulator sim{.seed = 1, .noise = NoiseModel::ibm_like()};
    for (auto _ : state) benchmark::DoNotOptimize(sim.run(c, 1000));
    state.counters["shots_per_s"] = benchmark::Counter(
        1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NoisyTrajectories)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
