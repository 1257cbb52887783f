/*
 * Drives Simulator end to end. It checks refused arguments, the layout of result keys on the
 * exact, trajectory and MPS roads, seed reproducibility, split storage and statevector refusals.
 * It also checks memory limits, the classical register bound, short hand-made matrices and the
 * pool's worker count read from environment variables. The keys and total helpers flatten a
 * result's counts into a sorted key list and a shot sum, so tests compare whole outcome sets
 * regardless of map order.
 */
#include "quantum/simulator/simulator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "quantum/simulator/pool.hpp"

namespace {

using tesvi_quantum::circuit::Circuit;
using tesvi_quantum::noise::NoiseModel;
using tesvi_quantum::simulator::Backend;
using tesvi_quantum::simulator::Simulator;

// Only the seed is set; every other field keeps its default.
Simulator seeded(uint64_t seed) {
    return Simulator{.seed = seed};
}

// Sorting keeps comparisons independent of the count map's iteration order.
std::vector<std::string> keys(const tesvi_quantum::result::QuantumResult& r) {
    std::vector<std::string> k;
    for (const auto& [key, n] : r.counts) k.emplace_back(key);
    std::sort(k.begin(), k.end());
    return k;
}

uint64_t total(const tesvi_quantum::result::QuantumResult& r) {
    uint64_t t = 0;
    for (const auto& [key, n] : r.counts) t += n;
    return t;
}

TEST(Simulator, ZeroShotsIsRefused) {
    auto c = Circuit::create(1).value();
    EXPECT_EQ(seeded(1).run(c, 0).error().message(), "Shot count must be greater than zero, got 0");
}

// Each build receives a fresh 2-qubit circuit. The width is the result's num_qubits, which the
// cases show equals the key length.
TEST(Simulator, KeysFollowTheMeasuredList) {
    struct Case {
        const char* name;
        void (*build)(Circuit&);
        std::vector<std::string> keys;
        uint64_t width;
    } cases[] = {
        {"no measurement: every qubit, qubit 0 leftmost",
         [](Circuit& c) { c.h(0).value(); },
         {"00", "10"},
         2},
        {"only qubit 1 measured",
         [](Circuit& c) { c.x(1).value(), c.measure(1).value(); },
         {"1"},
         1},
        {"qubit 0 measured twice",
         [](Circuit& c) { c.h(0).value(), c.measure(0).value(), c.measure(0).value(); },
         {"00", "11"},
         2},
        {"measure, barrier, measure stays exact",
         [](Circuit& c) {
             // The barrier between the two measurements keeps the exact road. The key is qubit 0
             // then qubit 1, and qubit 1 is always 0.
             c.h(0).value(), c.measure(0).value(), c.barrier({0, 1}).value(), c.measure(1).value();
         },
         {"00", "10"},
         2},
    };
    for (const auto& tc : cases) {
        auto c = Circuit::create(2).value();
        tc.build(c);
        // With seed 5 and 400 shots, both outcomes of H must appear, because each key list is
        // compared exactly.
        auto r = seeded(5).run(c, 400).value();
        EXPECT_EQ(keys(r), tc.keys) << tc.name;
        EXPECT_EQ(r.num_qubits, tc.width) << tc.name;
        EXPECT_EQ(total(r), 400u) << tc.name;
    }
}

// Keys wider than a word of characters, measured in and out of qubit order,
// on both roads that write keys from basis indices.
TEST(Simulator, WideKeysOnEveryRoad) {
    constexpr uint64_t N = 19;
    // The X set straddles position 8 and includes the last qubit, so a misplaced or dropped bit
    // changes the single key.
    const std::vector<uint64_t> set = {0, 3, 7, 8, 9, 15, 18};
    struct Case {
        const char* name;
        std::vector<uint64_t> measured;  // empty: no measurement
    } cases[] = {
        {"no measurement", {}},
        {"all in order", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {"all reversed", {18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"some, one twice", {9, 2, 18, 0, 9, 7, 1, 8, 15, 3}},
    };
    for (const auto& tc : cases) {
        auto c = Circuit::create(N).value();
        for (uint64_t q : set) c.x(q).value();
        for (uint64_t q : tc.measured) c.measure(q).value();
        // The state is a basis state, so each run yields one key. With no measurements the key
        // lists every qubit in order; otherwise it has one character per measured entry in list
        // order, repeats included.
        std::string want;
        for (uint64_t q = 0; q < N; ++q)
            if (tc.measured.empty()) want += std::count(set.begin(), set.end(), q) ? '1' : '0';
        for (uint64_t q : tc.measured) want += std::count(set.begin(), set.end(), q) ? '1' : '0';
        for (const Backend backend : {Backend{Backend::StateVector{}}, Backend{Backend::Mps{4}}}) {
            const auto r = Simulator{.seed = 7, .backend = backend}.run(c, 10).value();
            EXPECT_EQ(keys(r), std::vector<std::string>{want}) << tc.name;
        }
    }
}

TEST(Simulator, GateAfterMeasurementTakesTheTrajectoryRoad) {
    // X, measure into bit 1 of a two-bit register: keys follow the classical register.
    auto c = Circuit::create(1).value();
    // Bit 1 reads 0 before the X, and bit 0 reads 1 after it. Keys list bit 0 first, giving "10",
    // and num_qubits is the two-bit register width.
    c.measure_into(0, 1).value();
    c.x(0).value();
    c.measure_into(0, 0).value();
    auto r = seeded(3).run(c, 50).value();
    EXPECT_EQ(keys(r), std::vector<std::string>{"10"});
    EXPECT_EQ(r.num_qubits, 2u);
}

TEST(Simulator, SeedsReproduceAndEntropyVaries) {
    auto c = Circuit::create(3).value();
    c.h(0).value(), c.h(1).value(), c.h(2).value();
    const Simulator a = seeded(42), b = seeded(42);
    // a is run twice and matches b, so each run restarts the seeded stream rather than continuing
    // it.
    auto r1 = a.run(c, 1000).value(), r2 = a.run(c, 1000).value(), r3 = b.run(c, 1000).value();
    for (const auto& [k, n] : r1.counts) {
        EXPECT_EQ(r2.counts.at(k), n);
        EXPECT_EQ(r3.counts.at(k), n);
    }
    // With no seed, two runs of 8 outcomes over 1000 shots are expected to differ in at least one
    // count.
    Simulator fresh{};
    auto e1 = fresh.run(c, 1000).value(), e2 = fresh.run(c, 1000).value();
    bool differ = false;
    for (const auto& [k, n] : e1.counts) differ |= e2.counts[k] != n;
    EXPECT_TRUE(differ);
}

TEST(Simulator, ZeroRateNoiseIsIdeal) {
    Simulator s = seeded(9);
    s.noise = NoiseModel::uniform(0, 0, 0);
    auto c = Circuit::create(2).value();
    c.h(0).value();
    // The exact road keys every qubit when nothing is measured; the trajectory road would give "".
    EXPECT_EQ(keys(s.run(c, 10).value()), (std::vector<std::string>{"00", "10"}));
}

TEST(Simulator, SplitStorageGivesTheSameKeys) {
    auto c = Circuit::create(3).value();
    c.h(0).value(), c.cnot(0, 1).value(), c.measure(2).value(), c.measure(0).value();
    Simulator aos = seeded(11), soa = seeded(11);
    // use_soa on one of two same-seeded simulators must change neither the sampled keys nor,
    // within 1e-15, the statevector's real parts. Measuring qubits 2 and 0 makes 2-character keys.
    soa.use_soa = true;
    auto ra = aos.run(c, 300).value(), rs = soa.run(c, 300).value();
    EXPECT_EQ(keys(ra), keys(rs));
    EXPECT_EQ(rs.num_qubits, 2u);
    auto va = aos.statevector(c).value(), vs = soa.statevector(c).value();
    ASSERT_EQ(va.size(), vs.size());
    for (size_t i = 0; i < va.size(); ++i) EXPECT_NEAR(va[i].re, vs[i].re, 1e-15);
}

TEST(Simulator, StatevectorRefusals) {
    struct Case {
        const char* name;
        void (*build)(Circuit&);
        bool noisy;
        const char* message;
    } cases[] = {
        {"noise", [](Circuit& c) { c.h(0).value(); }, true,
         "Simulation error: statevector is unavailable when noise is enabled"},
        {"conditional",
         [](Circuit& c) {
             c.measure(0).value(),
                 c.conditional_gate({0}, 1, tesvi_quantum::gate::x(), {0}).value();
         },
         false,
         "Simulation error: statevector is unavailable for circuits with mid-circuit measurements"},
        {"gate after measure", [](Circuit& c) { c.measure(0).value(), c.h(0).value(); }, false,
         "Simulation error: statevector is unavailable for circuits with mid-circuit measurements"},
    };
    for (const auto& tc : cases) {
        auto c = Circuit::create(1).value();
        tc.build(c);
        Simulator s = seeded(1);
        if (tc.noisy) s.noise = NoiseModel::ibm_like();
        EXPECT_EQ(s.statevector(c).error().message(), tc.message) << tc.name;
    }
}

// The trailing measure_all is dropped, and the Bell amplitudes of |00> and |11> are compared for
// exact equality.
TEST(Simulator, StatevectorIgnoresTrailingMeasurements) {
    auto c = Circuit::create(2).value();
    c.h(0).value(), c.cnot(0, 1).value(), c.measure_all().value();
    auto v = seeded(1).statevector(c).value();
    EXPECT_EQ(v[0].re, 0.7071067811865476);
    EXPECT_EQ(v[3].re, 0.7071067811865476);
}

TEST(Simulator, MatrixProductStateRoadChecks) {
    auto c = Circuit::create(2).value();
    c.h(0).value();
    Simulator s = seeded(1);
    s.backend = Backend::Mps{0};
    s.noise = NoiseModel::uniform(0.1, 0, 0);
    // Noise is reported first, even though the bond limit of 0 was already set, so the noise check
    // precedes the bond check.
    EXPECT_EQ(s.run(c, 1).error().message(),
              "Simulation error: MPS backend does not yet support noise models");
    s.noise = NoiseModel::ideal();
    EXPECT_EQ(s.run(c, 1).error().message(),
              "Simulation error: MPS backend requires max_bond_dim >= 1");
    // Auto keeps 20 qubits on the state vector.
    s.backend = Backend::Auto{};
    // Auto ignores the Mps{0} setting that failed above, and a 20-qubit run succeeds.
    auto wide = Circuit::create(20).value();
    EXPECT_TRUE(s.run(wide, 1).has_value());
}

TEST(Simulator, HugeRegistersFailBeforeSimulating) {
    for (uint64_t n : {60, 64, 128}) {
        auto c = Circuit::create(n).value();
        c.h(0).value();
        auto r = seeded(1).run(c, 1);
        EXPECT_EQ(r.error().message(), "Insufficient memory for " + std::to_string(n) +
                                           "-qubit simulation (need 18446744073709551615 bytes)");
        // The trajectory road and statevector must fail with the same error kind; only the exact
        // road's message is pinned.
        c.measure(0).value(), c.h(0).value();  // now the trajectory road
        EXPECT_TRUE(
            seeded(1).run(c, 1).error().is<tesvi_quantum::error::TesviError::InsufficientMemory>());
        EXPECT_TRUE(seeded(1)
                        .statevector(Circuit::create(n).value())
                        .error()
                        .is<tesvi_quantum::error::TesviError::InsufficientMemory>());
    }
}

TEST(Simulator, RefusedAllocationIsInsufficientMemory) {
    // 2^45 amplitudes (512 TiB) cannot be had on any machine this runs on.
    auto c = Circuit::create(45).value();
    // 2^45 amplitudes times 16 bytes is 562949953421312; here the count fits, and the allocation
    // itself is what fails.
    EXPECT_EQ(seeded(1).statevector(c).error().message(),
              "Insufficient memory for 45-qubit simulation (need 562949953421312 bytes)");
}

TEST(Pool, WorkerCountFromTheEnvironment) {
    // The fallback is the default with both variables unset; a case's expected 0 stands for it.
    const size_t fallback = [] {
        unsetenv("RAYON_NUM_THREADS");
        unsetenv("RAYON_RS_NUM_CPUS");
        return tesvi_quantum::simulator::pool::default_num_threads();
    }();
    EXPECT_GE(fallback, 1u);
    struct Case {
        const char* num_threads;  // nullptr: unset
        const char* rs_num_cpus;
        size_t expected;  // 0: the machine's default
    } cases[] = {
        {"3", "5", 3},     {"0", "5", 0},         {nullptr, "5", 5},
        {"x", "5", 5},     {"-2", "5", 5},        {nullptr, "0", 0},
        {nullptr, "y", 0}, {nullptr, nullptr, 0}, {"+4", nullptr, 4},
    };
    for (const auto& c : cases) {
        c.num_threads ? setenv("RAYON_NUM_THREADS", c.num_threads, 1)
                      : unsetenv("RAYON_NUM_THREADS");
        c.rs_num_cpus ? setenv("RAYON_RS_NUM_CPUS", c.rs_num_cpus, 1)
                      : unsetenv("RAYON_RS_NUM_CPUS");
        EXPECT_EQ(tesvi_quantum::simulator::pool::default_num_threads(),
                  c.expected ? c.expected : fallback)
            << (c.num_threads ? c.num_threads : "unset") << " / "
            << (c.rs_num_cpus ? c.rs_num_cpus : "unset");
    }
    // setenv and unsetenv change the whole process's environment, so both variables are cleared
    // for later tests.
    unsetenv("RAYON_NUM_THREADS");
    unsetenv("RAYON_RS_NUM_CPUS");
}

}  // namespace

namespace {

using tesvi_quantum::circuit::Circuit;
using tesvi_quantum::simulator::Simulator;

TEST(Simulator, ClassicalRegisterBound) {
    auto c = Circuit::create(1).value();
    // The register holds at most 65536 bits, indices 0 to 65535. Refused calls leave
    // num_classical_bits at 0.
    EXPECT_EQ(c.measure_into(0, 65536).error().message(),
              "Simulation error: classical bit 65536 out of range (at most 65536 classical bits)");
    EXPECT_EQ(c.measure_into(0, UINT64_MAX).error().message(),
              "Simulation error: classical bit 18446744073709551615 out of range (at most 65536 "
              "classical bits)");
    EXPECT_EQ(c.num_classical_bits(), 0u);
    ASSERT_TRUE(c.measure_into(0, 65535));
    // X after the measurement forces the trajectory road. Bit 65535 makes the key, and num_qubits,
    // 65536 wide.
    c.x(0).value();  // trajectory road over the widest register
    auto r = Simulator{.seed = 1}.run(c, 2).value();
    EXPECT_EQ(r.num_qubits, 65536u);
}

TEST(Simulator, HandMadeGatesWithShortMatricesAreRefused) {
    auto c = Circuit::create(2).value();
    // A default Gate has no entries; one target qubit needs 4.
    EXPECT_EQ(c.custom_gate(tesvi_quantum::gate::Gate{}, {0}).error().message(),
              "Simulation error: gate '' has 0 matrix entries, expected 4");
    tesvi_quantum::gate::Gate short2 = tesvi_quantum::gate::cnot();
    short2.matrix.resize(4);
    c.measure(0).value();
    // A truncated CNOT has 4 entries where two qubits need 16. The refused gate is not appended,
    // so only the measure remains.
    EXPECT_EQ(c.conditional_gate({0}, 1, short2, {0, 1}).error().message(),
              "Simulation error: gate 'CNOT' has 4 matrix entries, expected 16");
    EXPECT_EQ(c.instructions().size(), 1u);
}

}  // namespace
