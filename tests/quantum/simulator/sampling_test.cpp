#include "quantum/simulator/sampling.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "quantum/simulator/simulator.hpp"

namespace {

using tesvi_quantum::circuit::Circuit;
using tesvi_quantum::simulator::KeyWriter;
using tesvi_quantum::simulator::RandomStream;
using tesvi_quantum::simulator::sample_index;
using tesvi_quantum::simulator::Simulator;

Simulator seeded(uint64_t seed) {
    return Simulator{.seed = seed};
}

// The bisection must pick exactly what the left-to-right walk picks.
uint64_t walk(const std::vector<double>& p, double u) {
    double sum = 0.0;
    for (size_t b = 0; b < p.size(); ++b)
        if ((sum += p[b]) > u) return b;
    return p.size() - 1;
}

// Draws across batch boundaries (a whole batch, one more, a short tail) count
// what the shot-by-shot walk counts, and each batch hands its indices over in
// ascending order, every index once.
TEST(Sampling, BatchedDrawsCountLikeTheWalk) {
    const std::vector<double> p = {0.0, 0.125, 0.0, 0.5, 0.0625, 0.0625, 0.25, 0.0};
    std::vector<double> cum(p.size());
    double sum = 0.0;
    for (size_t b = 0; b < p.size(); ++b) cum[b] = sum = sum + p[b];
    using tesvi_quantum::simulator::BATCH;
    for (uint32_t shots : {uint32_t{1}, uint32_t{1000}, BATCH, BATCH + 1, 2 * BATCH + 4321}) {
        auto rng = RandomStream::from_seed(shots);
        std::vector<uint64_t> expected(p.size());
        for (uint32_t shot = 0; shot < shots; ++shot) ++expected[walk(p, rng.uniform())];
        rng = RandomStream::from_seed(shots);
        std::vector<uint64_t> got(p.size());
        uint64_t drawn = 0;
        int64_t previous = -1;
        tesvi_quantum::simulator::sample_counts(cum, cum.size(), shots, rng,
                                                [&](uint64_t b, uint32_t n) {
                                                    if (drawn % BATCH == 0) previous = -1;
                                                    EXPECT_GT(static_cast<int64_t>(b), previous);
                                                    EXPECT_GT(n, 0u);
                                                    previous = static_cast<int64_t>(b);
                                                    got[b] += n;
                                                    drawn += n;
                                                });
        EXPECT_EQ(got, expected) << shots;
    }
}

// Keys of in-order, shuffled, repeated and out-of-range measured lists, short
// and long, from 64-bit and 128-bit indices, against a character-by-character
// reading of the bits.
TEST(Sampling, KeyWriterReadsTheMeasuredBits) {
    const unsigned __int128 wide =
        (static_cast<unsigned __int128>(0xf0f0'0000'0000'00a5) << 64) | 0x8000'0000'dead'beefULL;
    std::vector<std::vector<uint64_t>> lists = {{},        {0},       {0, 1, 2},
                                                {2, 0, 1}, {3, 3, 0}, {63, 64, 65, 127, 128, 200}};
    for (size_t n : {8, 13, 64, 70, 128}) {
        std::vector<uint64_t> in_order(n);
        for (size_t i = 0; i < n; ++i) in_order[i] = i;
        lists.push_back(in_order);
        std::reverse(in_order.begin(), in_order.end());
        lists.push_back(in_order);
    }
    for (const auto& measured : lists) {
        const KeyWriter writer(measured);
        auto plain = [&measured](auto index) {
            std::string key;
            for (uint64_t q : measured)
                key += q < 8 * sizeof(index) && ((index >> q) & 1) ? '1' : '0';
            return key;
        };
        std::string key(measured.size(), '?');
        writer.write(uint64_t{0x8000'0000'dead'beef}, key);
        EXPECT_EQ(key, plain(uint64_t{0x8000'0000'dead'beef})) << measured.size();
        writer.write(wide, key);
        EXPECT_EQ(key, plain(wide)) << measured.size();
    }
}

// Whole runs: the counts equal those of drawing every shot in order and walking the sums.
TEST(Sampling, RunMatchesShotByShotWalk) {
    auto ghz = Circuit::create(4).value();
    ghz.h(0).value(), ghz.ry(1, 0.3).value(), ghz.cnot(0, 2).value(), ghz.rx(3, 2.2).value(),
        ghz.measure(3).value(), ghz.measure(1).value();
    for (uint64_t seed : {0, 7, 12345}) {
        const Simulator sim = seeded(seed);
        auto amps = sim.statevector(ghz).value();
        std::vector<double> p;
        for (const auto& a : amps) p.push_back(a.norm_sqr());
        tesvi_quantum::simulator::RandomStream rng =
            tesvi_quantum::simulator::RandomStream::from_seed(seed);
        std::map<std::string, uint32_t> expected;
        for (int shot = 0; shot < 5000; ++shot) {
            const uint64_t b = walk(p, rng.uniform());
            expected[std::string(1, "01"[(b >> 3) & 1]) + "01"[(b >> 1) & 1]]++;
        }
        auto r = sim.run(ghz, 5000).value();
        std::map<std::string, uint32_t> got(r.counts.begin(), r.counts.end());
        EXPECT_EQ(got, expected) << seed;
    }
}

// More distinct draws than one batch of keys holds: the keys go into the map
// in several sorted batches, the same key in more than one, and every count
// must still be the shot-by-shot search's, with the pool or without.
TEST(Sampling, ManyDistinctKeysCountLikeTheSearch) {
    const uint64_t n = 20;
    const uint32_t shots = 2000000;
    auto c = Circuit::create(n).value();
    for (uint64_t q = 0; q < n; ++q) c.ry(q, 1.45 + 0.01 * static_cast<double>(q)).value();
    // Serial: a pool started here would already be sized in the worker-count tests' children.
    const Simulator sim{.seed = 3, .parallel = false};
    const auto amplitudes = sim.statevector(c).value();
    std::vector<double> cum;
    double sum = 0.0;
    for (const auto& a : amplitudes) cum.push_back(sum = sum + a.norm_sqr());
    auto rng = tesvi_quantum::simulator::RandomStream::from_seed(3);
    std::vector<uint32_t> expected(cum.size());
    for (uint32_t shot = 0; shot < shots; ++shot)
        ++expected[sample_index(cum, cum.size(), rng.uniform())];
    const auto r = sim.run(c, shots).value();
    size_t seen = 0;
    for (uint64_t b = 0; b < cum.size(); ++b) {
        if (!expected[b]) continue;
        std::string key(n, '0');
        for (uint64_t q = 0; q < n; ++q) key[q] = "01"[(b >> q) & 1];
        const auto it = r.counts.find(key);
        ASSERT_NE(it, r.counts.end()) << key;
        EXPECT_EQ(it->second, expected[b]) << key;
        ++seen;
    }
    EXPECT_EQ(seen, r.counts.size());
    EXPECT_GT(seen, size_t{1} << 19);
    // A simulator that may use the pool hashes the keys there, in pieces;
    // the same map follows (in a child process, where the pool is sized).
    EXPECT_EXIT(std::exit(seeded(3).run(c, shots).value().counts == r.counts ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

TEST(Sampling, BisectionMatchesTheWalk) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<double>> tables = {
        {0.5, 0.5},
        {0.0, 0.25, 0.0, 0.0, 0.75},
        {0.1, 0.2, 0.3},         // sums to below 1: large u falls through to the last index
        {0.25, nan, 0.5, 0.25},  // NaN from index 1 on
        {nan, 1.0},
        {0.0, 0.0, 0.0, 0.0},
        {0.3, 0.0, 0.0, 0.7},  // equal sums: the first one above u wins
    };
    const double us[] = {0.0, 1e-17, 0.1, 0.25, 0.3, 0.5, 0.6, 0.75, 0.999999, 1.0 - 0x1p-53};
    for (const auto& p : tables) {
        std::vector<double> cum(p.size());
        double sum = 0.0;
        size_t valid = p.size();
        for (size_t b = 0; b < p.size(); ++b) {
            cum[b] = sum = sum + p[b];
            if (std::isnan(sum) && valid == p.size()) valid = b;
        }
        for (double u : us) EXPECT_EQ(sample_index(cum, valid, u), walk(p, u)) << u;
    }
}

// A non-unitary gate leaves total probability below 1: draws above it fall
// through to the last index, exactly as the shot-by-shot walk does.
TEST(Sampling, ShortTotalProbabilityFallsToTheLastIndex) {
    auto c = Circuit::create(1).value();
    const tesvi_quantum::complex::Complex half{0.5, 0}, zero{};
    c.custom_gate(tesvi_quantum::gate::Gate::single("half", {half, zero, zero, half}), {0}).value();
    const Simulator sim{.seed = 3};
    auto r = sim.run(c, 1000).value();
    tesvi_quantum::simulator::RandomStream rng =
        tesvi_quantum::simulator::RandomStream::from_seed(3);
    uint32_t zeros = 0;
    for (int i = 0; i < 1000; ++i) zeros += rng.uniform() < 0.25;
    EXPECT_EQ(r.counts["0"], zeros);
    EXPECT_EQ(r.counts["1"], 1000 - zeros);
}

}  // namespace
