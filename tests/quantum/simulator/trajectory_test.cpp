/*
 * Tests shot-mode trajectory simulation: noise channels applied to one qubit, how many stream
 * words each channel consumes, and how classical bits become count keys in `run_shot_mode` and
 * `Simulator::run`. Every test seeds its own `RandomStream` or `Simulator`, so noisy results
 * repeat exactly. Stream consumption is checked by advancing a probe stream with the same seed by
 * the expected number of words and comparing the next word. Keys hold one character per classical
 * bit, with bit 0 leftmost.
 */
#include "quantum/simulator/trajectory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quantum/noise.hpp"
#include "quantum/simulator/simulator.hpp"

namespace {

using tesvi::StateArray;
using tesvi_quantum::circuit::Circuit;
using tesvi_quantum::complex::Complex;
using tesvi_quantum::noise::NoiseChannel;
using tesvi_quantum::noise::NoiseModel;
using tesvi_quantum::simulator::RandomStream;
using tesvi_quantum::simulator::Simulator;
using tesvi_quantum::simulator::statevector::Executor;
using tesvi_quantum::simulator::trajectory::apply_channels_to_qubit;
using tesvi_quantum::simulator::trajectory::run_shot_mode;

// With a damping rate of 1, both |1⟩ and |0⟩ must end in |0⟩ for every seed, whichever branch is
// drawn.
TEST(AmplitudeDamping, FullDampingRelaxesOneAndKeepsZero) {
    const std::vector<NoiseChannel> full = {NoiseChannel::AmplitudeDamping(1.0)};
    for (uint64_t seed = 0; seed < 20; ++seed) {
        RandomStream rng = RandomStream::from_seed(seed);
        // One-qubit states where index 1 holds the |1⟩ amplitude.
        StateArray<Complex> one = {{0, 0}, {1, 0}}, zero = {{1, 0}, {0, 0}};
        ASSERT_TRUE(apply_channels_to_qubit(one, 0, full, rng, Executor::serial()));
        EXPECT_EQ(one, (StateArray<Complex>{{1, 0}, {0, 0}}));
        ASSERT_TRUE(apply_channels_to_qubit(zero, 0, full, rng, Executor::serial()));
        EXPECT_EQ(zero, (StateArray<Complex>{{1, 0}, {0, 0}}));
    }
}

// How many stream words a channel list takes, against the documented accounting.
TEST(Channels, DrawAccounting) {
    struct Case {
        NoiseChannel channel;
        size_t draws;  // 64-bit draws
    } cases[] = {
        {NoiseChannel::ReadoutError(1.0), 0},     {NoiseChannel::AmplitudeDamping(0.0), 0},
        {NoiseChannel::AmplitudeDamping(0.5), 1}, {NoiseChannel::PhaseDamping(0.0), 1},
        {NoiseChannel::BitFlip(0.0), 1},          {NoiseChannel::PhaseFlip(0.3), 1},
        {NoiseChannel::Depolarizing(0.0), 1},
    };
    for (const auto& c : cases) {
        RandomStream rng = RandomStream::from_seed(77), probe = RandomStream::from_seed(77);
        // This state has a |1⟩ population of 0.64, so damping has a non-trivial branch to choose
        // between.
        StateArray<Complex> s = {{0.6, 0}, {0.8, 0}};
        ASSERT_TRUE(apply_channels_to_qubit(s, 0, {c.channel}, rng, Executor::serial()));
        for (size_t i = 0; i < c.draws; ++i) probe.next_u64();
        // The channel kind is printed as a number to identify a failing case.
        EXPECT_EQ(rng.next_u64(), probe.next_u64()) << int(c.channel.kind);
    }
}

TEST(Trajectories, RegisterKeysAndConditionals) {
    // X on qubit 0, measured into bit 1 of two: "01" every shot.
    auto c = Circuit::create(1, 2).value();
    c.x(0).value();
    c.measure_into(0, 1).value();
    RandomStream rng = RandomStream::from_seed(1);
    auto r = run_shot_mode(c, 30, rng, Executor::serial(), nullptr).value();
    EXPECT_EQ(r.counts.size(), 1u);
    EXPECT_EQ(r.counts.at("01"), 30u);
    // `num_qubits` in the result follows the classical register width, 2 here, not the single
    // qubit.
    EXPECT_EQ(r.num_qubits, 2u);
}

TEST(Trajectories, ConditionalValueReadsFirstBitAsLeastSignificant) {
    // Bits [c0, c1] with value 2 fire exactly when c1 = 1 and c0 = 0.
    struct Case {
        bool c0, c1;
        bool fires;
    } cases[] = {
        {false, false, false}, {true, false, false}, {false, true, true}, {true, true, false}};
    for (const auto& tc : cases) {
        auto c = Circuit::create(3).value();
        if (tc.c0) c.x(0).value();
        if (tc.c1) c.x(1).value();
        c.measure(0).value(), c.measure(1).value();
        c.conditional_gate({0, 1}, 2, tesvi_quantum::gate::x(), {2}).value();
        c.measure(2).value();
        RandomStream rng = RandomStream::from_seed(2);
        auto r = run_shot_mode(c, 5, rng, Executor::serial(), nullptr).value();
        const std::string key =
            std::string(tc.c0 ? "1" : "0") + (tc.c1 ? "1" : "0") + (tc.fires ? "1" : "0");
        EXPECT_EQ(r.counts.at(key), 5u) << key;
    }
}

TEST(Trajectories, ConditionalBeyondSixtyFourBits) {
    // 65 listed bits: bit 64 set can never match a 64-bit value; clear, the low bits decide.
    for (bool high : {false, true}) {
        auto c = Circuit::create(2).value();
        if (high) c.x(0).value();
        // Bits 0–63 record qubit 1, which is still 0 at that point, and bit 64 records qubit 0.
        // The condition value 0 therefore matches only when bit 64 is clear.
        for (int i = 0; i < 65; ++i) c.measure(i == 64 ? 0 : 1).value();
        std::vector<uint64_t> bits(65);
        for (int i = 0; i < 65; ++i) bits[i] = i;
        c.conditional_gate(bits, 0, tesvi_quantum::gate::x(), {1}).value();
        c.measure(1).value();
        RandomStream rng = RandomStream::from_seed(4);
        auto r = run_shot_mode(c, 3, rng, Executor::serial(), nullptr).value();
        // Only the first key is read, because all three shots take the same path.
        const auto& [key, n] = *r.counts.begin();
        EXPECT_EQ(key.back(), high ? '0' : '1');
    }
}

TEST(Trajectories, NoClassicalBitsGiveTheEmptyKey) {
    // Noise is present, but with no measurements there are no classical bits, so every shot gives
    // the empty key and a width of 0.
    Simulator s{.seed = 5, .noise = NoiseModel::ibm_like()};
    auto c = Circuit::create(2).value();
    c.h(0).value(), c.cnot(0, 1).value();
    auto r = s.run(c, 40).value();
    EXPECT_EQ(r.counts.at(""), 40u);
    EXPECT_EQ(r.num_qubits, 0u);
}

TEST(Trajectories, ReadoutErrorInvertsTheRecordButNotTheState) {
    // Every recorded bit is inverted; a conditional on it sees the inverted value.
    Simulator s{.seed = 5, .noise = NoiseModel::uniform(0, 0, 1)};
    auto c = Circuit::create(2).value();
    c.measure(0).value();                                               // true 0, recorded 1
    c.conditional_gate({0}, 1, tesvi_quantum::gate::x(), {1}).value();  // fires
    c.measure(1).value();                                               // true 1, recorded 0
    c.measure(0).value();                                               // still true 0, recorded 1
    auto r = s.run(c, 20).value();
    EXPECT_EQ(r.counts.at("101"), 20u);
}

TEST(Trajectories, SeededNoisyRunsRepeat) {
    Simulator s{.seed = 99, .noise = NoiseModel::ibm_like()};
    auto c = Circuit::create(3).value();
    c.h(0).value(), c.cnot(0, 1).value(), c.cnot(1, 2).value(), c.barrier_all(),
        c.measure_all().value();
    // Two calls on the same `Simulator` must give equal counts, so each run starts its stream from
    // `.seed`.
    auto a = s.run(c, 500).value(), b = s.run(c, 500).value();
    EXPECT_EQ(a.counts.size(), b.counts.size());
    for (const auto& [k, n] : a.counts) EXPECT_EQ(b.counts.at(k), n);
    EXPECT_GT(a.counts.size(), 2u);  // noise shows up beyond "000" and "111"
}

TEST(Trajectories, MisplacedChannelsDoNothing) {
    // ReadoutError among gate channels and damping among measurement channels neither act nor draw.
    NoiseModel m{{NoiseChannel::ReadoutError(1.0)}, {}, {NoiseChannel::AmplitudeDamping(1.0)}, {}};
    Simulator noisy{.seed = 8, .noise = m}, clean{.seed = 8};
    auto c = Circuit::create(1).value();
    c.h(0).value(), c.measure(0).value(), c.h(0).value(), c.measure(0).value();
    auto a = noisy.run(c, 200).value(), b = clean.run(c, 200).value();
    // Equal counts against a noise-free run with the same seed show that the misplaced channels
    // also consumed no stream words.
    for (const auto& [k, n] : a.counts) EXPECT_EQ(b.counts.at(k), n);
}

}  // namespace
