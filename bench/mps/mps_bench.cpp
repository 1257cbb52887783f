// The matrix-product-state road: gate application with its decompositions,
// shot sampling, dense expansion, and whole runs through the facade.
//
//   build/bench/mps/mps_bench
//   build/bench/mps/mps_bench --benchmark_filter=Brickwork
//   build/bench/mps/mps_bench --benchmark_filter='Decompose|Roads'
//
// A brickwork layer is Ry/Rz on every qubit, then CNOTs on (0,1), (2,3), ...
// and (1,2), (3,4), ...; each layer can double the middle bonds until the
// bond limit caps them, so deeper circuits truncate.
//
// Everything runs on one thread: the chain never uses the pool, and the
// decomposition's library is held to one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "quantum/circuit/circuit.hpp"
#include "quantum/simulator/mps.hpp"
#include "quantum/simulator/mps_svd.hpp"
#include "quantum/simulator/simulator.hpp"

namespace {

using tesvi_quantum::circuit::Circuit;
using tesvi_quantum::simulator::Backend;
using tesvi_quantum::simulator::RandomStream;
using tesvi_quantum::simulator::Simulator;
using tesvi_quantum::simulator::mps::DenseMatrix;
using tesvi_quantum::simulator::mps::method_bit;
using tesvi_quantum::simulator::mps::MPSSimulator;
using tesvi_quantum::simulator::mps::set_svd_test_hook;
using tesvi_quantum::simulator::mps::SvdMethod;
using tesvi_quantum::simulator::mps::SvdTestHook;

Circuit ghz(uint64_t n) {
    Circuit c = Circuit::create(n).value();
    c.h(0).value();
    for (uint64_t q = 1; q < n; ++q) c.cnot(q - 1, q).value();
    c.measure_all().value();
    return c;
}

Circuit brickwork(uint64_t n, int layers) {
    Circuit c = Circuit::create(n).value();
    for (int layer = 0; layer < layers; ++layer) {
        for (uint64_t q = 0; q < n; ++q)
            c.ry(q, 0.3 + 0.1 * q + layer).value(), c.rz(q, 0.7 * layer + 0.05 * q).value();
        for (uint64_t q = 0; q + 1 < n; q += 2) c.cnot(q, q + 1).value();
        for (uint64_t q = 1; q + 1 < n; q += 2) c.cnot(q, q + 1).value();
    }
    return c;
}

MPSSimulator evolved(const Circuit& c, uint64_t bond) {
    MPSSimulator chain(c.num_qubits(), bond);
    if (!chain.apply_instructions(c.instructions())) throw std::runtime_error("apply failed");
    return chain;
}

void report_chain(benchmark::State& state, const MPSSimulator& chain) {
    uint64_t widest = 0;
    for (const auto& t : chain.tensors) widest = std::max(widest, t.right_dim);
    state.counters["max_bond"] = static_cast<double>(widest);
    state.counters["truncation_error"] = chain.truncation_error;
}

// A 40-qubit GHZ run, bond limit 64: chain build plus sampling.
void BM_GhzRun(benchmark::State& state) {
    const Circuit c = ghz(40);
    const Simulator sim{.seed = 1, .backend = Backend::Mps{64}};
    const auto shots = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(sim.run(c, shots));
    state.SetItemsProcessed(state.iterations() * shots);
}
BENCHMARK(BM_GhzRun)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Gate application on 40 qubits, bond limit 64, by depth.
void BM_BrickworkApply(benchmark::State& state) {
    const Circuit c = brickwork(40, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        MPSSimulator chain = evolved(c, 64);
        benchmark::DoNotOptimize(chain.tensors.data());
    }
    report_chain(state, evolved(c, 64));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.instructions().size()));
}
BENCHMARK(BM_BrickworkApply)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// Sampling a 40-qubit chain whose middle bonds sit at the limit.
void BM_Sampling(benchmark::State& state) {
    const MPSSimulator chain = evolved(brickwork(40, 8), static_cast<uint64_t>(state.range(0)));
    for (auto _ : state) {
        RandomStream rng = RandomStream::from_seed(7);
        benchmark::DoNotOptimize(chain.measure(1000, rng).value());
    }
    report_chain(state, chain);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Sampling)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// The dense expansion of a 20-qubit chain through the facade.
void BM_DenseStatevector(benchmark::State& state) {
    const Circuit c = brickwork(20, static_cast<int>(state.range(0)));
    const Simulator sim{.seed = 1, .backend = Backend::Mps{64}};
    for (auto _ : state) benchmark::DoNotOptimize(sim.statevector(c));
    report_chain(state, evolved(c, 64));
}
BENCHMARK(BM_DenseStatevector)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

// A random complex 2 chi x 2 chi block, as a two-site update at bond chi hands over.
DenseMatrix random_block(uint64_t chi) {
    std::mt19937_64 gen(chi);
    std::normal_distribution<double> normal;
    DenseMatrix x{2 * chi, 2 * chi, std::vector<std::complex<double>>(4 * chi * chi)};
    for (auto& e : x.data) e = {normal(gen), normal(gen)};
    return x;
}

// One checked decomposition by one method: args (method, chi).
void BM_Decompose(benchmark::State& state) {
    const auto method = static_cast<SvdMethod>(state.range(0));
    const DenseMatrix x = random_block(static_cast<uint64_t>(state.range(1)));
    for (auto _ : state) {
        auto s = tesvi_quantum::simulator::mps::decompose_with(method, x);
        if (!s) state.SkipWithError("decomposition refused");
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Decompose)
    ->ArgNames({"method", "chi"})
    ->ArgsProduct({{static_cast<int64_t>(SvdMethod::Gesdd), static_cast<int64_t>(SvdMethod::Gesvd),
                    static_cast<int64_t>(SvdMethod::Jacobi)},
                   {8, 16, 32, 64, 128}})
    ->Unit(benchmark::kMillisecond);

// The checks alone, on a gesdd result: their share of a decomposition.
void BM_CheckDecomposition(benchmark::State& state) {
    const DenseMatrix x = random_block(static_cast<uint64_t>(state.range(0)));
    const auto s = tesvi_quantum::simulator::mps::decompose_with(SvdMethod::Gesdd, x).value();
    for (auto _ : state) benchmark::DoNotOptimize(tesvi_quantum::simulator::mps::acceptable(x, s));
}
BENCHMARK(BM_CheckDecomposition)
    ->ArgName("chi")
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond);

// Layers of a random u3 on every qubit, then CNOTs on the pairs (q, q + 1)
// with q of the layer's parity.
Circuit nearest_neighbour(uint64_t n, int depth) {
    std::mt19937_64 gen(n);
    std::uniform_real_distribution<double> angle(-std::numbers::pi, std::numbers::pi);
    Circuit c = Circuit::create(n).value();
    for (int layer = 0; layer < depth; ++layer) {
        for (uint64_t q = 0; q < n; ++q) c.u3(q, angle(gen), angle(gen), angle(gen)).value();
        for (uint64_t q = layer % 2; q + 1 < n; q += 2) c.cnot(q, q + 1).value();
    }
    return c;
}

// A random product state, then the QFT's ladder: H on each qubit and a
// controlled phase from every later one, without the final swaps. Distant
// pairs are routed.
Circuit qft_like(uint64_t n) {
    std::mt19937_64 gen(n);
    std::uniform_real_distribution<double> angle(-std::numbers::pi, std::numbers::pi);
    Circuit c = Circuit::create(n).value();
    for (uint64_t q = 0; q < n; ++q) c.u3(q, angle(gen), angle(gen), angle(gen)).value();
    for (uint64_t j = 0; j < n; ++j) {
        c.h(j).value();
        for (uint64_t k = j + 1; k < n; ++k) c.crk(k, j, k - j + 1).value();
    }
    return c;
}

double median(std::vector<double> xs) {
    std::sort(xs.begin(), xs.end());
    const size_t h = xs.size() / 2;
    return xs.size() % 2 ? xs[h] : (xs[h - 1] + xs[h]) / 2;
}

double seconds_to_evolve(const Circuit& c, uint64_t bond) {
    const auto start = std::chrono::steady_clock::now();
    MPSSimulator chain = evolved(c, bond);
    benchmark::DoNotOptimize(chain.tensors.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole circuit on the chain by two roads, alternated so that both see
// the same machine: the new one (gesdd first, Jacobi first on tiny blocks)
// and the old one (Jacobi on every block, as before LAPACK came in, here with
// the checks, which cost it 1 to 2%). The reported time is the new road's;
// old_s is the old road's median and new/old the ratio of the medians.
void roads(benchmark::State& state, const Circuit& c, uint64_t bond) {
    const SvdTestHook old_road{method_bit(SvdMethod::Gesdd) | method_bit(SvdMethod::Gesvd), 0};
    std::vector<double> fresh, old;
    for (auto _ : state) {
        set_svd_test_hook({});
        fresh.push_back(seconds_to_evolve(c, bond));
        set_svd_test_hook(old_road);
        old.push_back(seconds_to_evolve(c, bond));
        set_svd_test_hook({});
        state.SetIterationTime(fresh.back());
    }
    state.counters["new_s"] = median(fresh);
    state.counters["old_s"] = median(old);
    state.counters["new/old"] = median(fresh) / median(old);
    report_chain(state, evolved(c, bond));
}

void BM_RoadsBrickwork40(benchmark::State& state) {
    roads(state, brickwork(40, static_cast<int>(state.range(0))), 64);
}
BENCHMARK(BM_RoadsBrickwork40)
    ->ArgName("depth")
    ->Arg(4)
    ->Arg(8)
    ->Arg(12)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_RoadsNearestNeighbour60(benchmark::State& state) {
    roads(state, nearest_neighbour(60, 24), static_cast<uint64_t>(state.range(0)));
}
BENCHMARK(BM_RoadsNearestNeighbour60)
    ->ArgName("bond")
    ->Arg(16)
    ->Arg(32)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_RoadsQftLike(benchmark::State& state) {
    roads(state, qft_like(static_cast<uint64_t>(state.range(0))), 32);
}
BENCHMARK(BM_RoadsQftLike)
    ->ArgName("qubits")
    ->Arg(16)
    ->Arg(30)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_RoadsGhz128(benchmark::State& state) {
    roads(state, ghz(128), 64);
}
BENCHMARK(BM_RoadsGhz128)->UseManualTime()->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
