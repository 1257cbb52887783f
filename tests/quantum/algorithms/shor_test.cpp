/*
 * Tests Shor factoring against independent reference helpers: modular power, exact power test and
 * smallest perfect-power root. Even inputs and perfect powers must take a shortcut that reports
 * period 0 and one attempt. Other odd inputs up to 255 go through the emulated period finding,
 * which must give a valid base and period or a well-formed failure. Seeded runs are pinned and
 * must repeat, and out-of-range inputs are refused with exact messages.
 */
#include "quantum/algorithms/shor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>

namespace {

namespace shor = tesvi_quantum::algorithms::shor;
using tesvi_quantum::simulator::Simulator;

Simulator seeded(std::optional<uint64_t> seed) {
    return Simulator{.seed = seed};
}

uint64_t pow_mod(uint64_t a, uint64_t e, uint64_t n) {
    // 128-bit intermediates keep b * b from overflowing when n is close to 2^64. The 1 % n makes
    // the result 0 when n = 1.
    unsigned __int128 r = 1 % n, b = a % n;
    for (; e; e >>= 1, b = b * b % n)
        if (e & 1) r = r * b % n;
    return static_cast<uint64_t>(r);
}

// Whether a^k = n exactly.
bool is_power(uint64_t a, int k, uint64_t n) {
    unsigned __int128 p = 1;
    // Multiplying stops once p exceeds n, so p stays below n * a, which fits in 128 bits.
    for (int i = 0; i < k && p <= n; ++i) p *= a;
    return p == n;
}

// The smallest a >= 2 with a^k = n for some k >= 2, from the k-th roots
// rather than a scan over bases.
uint64_t smallest_root(uint64_t n) {
    uint64_t best = 0;
    // k stops at 63 because a >= 2 and a^k <= UINT64_MAX force k <= 63.
    for (int k = 2; k < 64; ++k) {
        // Rounding the floating-point root can miss the true root by one, so near - 1..near + 1 is
        // scanned, never going below 2. For n = 243 and k = 5, near is 3 and 3^5 = 243.
        const auto near =
            static_cast<uint64_t>(std::llround(std::pow(static_cast<double>(n), 1.0 / k)));
        for (uint64_t a = std::max<uint64_t>(near, 3) - 1; a <= near + 1; ++a)
            if (is_power(a, k, n) && (best == 0 || a < best)) best = a;
    }
    return best;
}

// Even n gives base 2 and factor 2. A perfect power gives its smallest root as both base and
// factor. In both cases period 0 marks the shortcut.
TEST(Shor, Shortcuts) {
    struct Case {
        uint64_t n, base, f;
    } cases[] = {
        {4, 2, 2},
        {6, 2, 2},
        {1000, 2, 2},
        {UINT64_MAX - 1, 2, 2},
        {9, 3, 3},
        {27, 3, 3},
        {81, 3, 3},  // also 9^2: the smallest base wins
        {125, 5, 5},
        {243, 3, 3},
        {4052555153018976267ULL, 3, 3},  // 3^39, far above the emulated range
        {18446744030759878681ULL, 4294967291,
         4294967291},                     // the square of the largest 32-bit prime
        {12157665459056928801ULL, 3, 3},  // 3^40
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const auto r = shor::shor_factor(c.n, seeded(1));
        ASSERT_TRUE(r.has_value()) << r.error().message();
        EXPECT_EQ(r->n, c.n);
        EXPECT_EQ(r->factors, std::pair(c.f, c.n / c.f));
        EXPECT_EQ(r->base_a, c.base);
        EXPECT_EQ(r->period, 0u);
        EXPECT_EQ(r->attempts, 1u);
        EXPECT_TRUE(r->success);
    }
}

TEST(Shor, PerfectPowerScanFindsTheSmallestRoot) {
    std::vector<uint64_t> ns;
    // Covers all odd n below 200000, plus p - 2, p and p + 2 for powers p of odd bases 3, 5, 7,
    // 11, 17, ..., which come from a * 3 / 2 | 1.
    for (uint64_t n = 5; n < 200000; n += 2) ns.push_back(n);
    for (uint64_t a = 3; a < 4000000; a = a * 3 / 2 | 1) {
        // a is below 4e6, so a * a fits in uint64 before widening. p grows in 128 bits until it
        // passes UINT64_MAX.
        unsigned __int128 p = a * a;
        for (; p <= UINT64_MAX; p *= a)
            for (int d : {-2, 0, 2}) ns.push_back(static_cast<uint64_t>(p) + d);
    }
    for (uint64_t n : ns) {
        const uint64_t root = smallest_root(n);
        const auto r = shor::shor_factor(n, seeded(3));
        if (root) {
            ASSERT_TRUE(r.has_value()) << n;
            EXPECT_EQ(r->base_a, root) << n;
            EXPECT_EQ(r->period, 0u) << n;
        } else {
            // A non-power may be refused, may fail or may succeed through period finding, but it
            // must never claim a period-0 shortcut.
            EXPECT_FALSE(r.has_value() && r->success && r->period == 0) << n;
        }
    }
}

// Primes in this range are included and end in the failure shape. A success must have a base
// coprime to n and an even period r with a^r = 1 mod n.
TEST(Shor, EmulatedPathFactorsOddComposites) {
    for (uint64_t n = 15; n < 256; n += 2) {
        if (smallest_root(n)) continue;
        for (uint64_t seed = 0; seed < 8; ++seed) {
            const auto r = shor::shor_factor(n, seeded(seed));
            ASSERT_TRUE(r.has_value());
            if (!r->success) {
                EXPECT_EQ(r->factors, std::pair(uint64_t{1}, n));
                EXPECT_EQ(r->base_a, 0u);
                EXPECT_EQ(r->period, 0u);
                continue;
            }
            const auto [f, g] = r->factors;
            EXPECT_GT(f, 1u);
            EXPECT_LT(f, n);
            EXPECT_EQ(f * g, n);
            EXPECT_EQ(std::gcd(r->base_a, n), 1u);
            EXPECT_EQ(r->period % 2, 0u);
            EXPECT_EQ(pow_mod(r->base_a, r->period, n), 1u);
            EXPECT_GE(r->attempts, 1u);
            EXPECT_LE(r->attempts, 10u);
        }
    }
}

// Seeded runs pinned against an independent model of the stream (ChaCha12 with
// the PCG32 key expansion, rejection-sampled indices, continued fractions).
TEST(Shor, SeededRunsDrawTheDocumentedStream) {
    // For 15, base 2 has period 4. 2^2 = 4 gives gcd(5, 15) = 5 and gcd(3, 15) = 3, which are the
    // expected (5, 3).
    struct Case {
        uint64_t n, f1, f2, base_a, period;
        uint32_t attempts;
    } cases[] = {
        {15, 5, 3, 2, 4, 2},  {21, 7, 3, 19, 6, 3},      {33, 3, 11, 5, 10, 4},
        {35, 5, 7, 2, 12, 2}, {255, 17, 15, 248, 16, 1}, {253, 23, 11, 247, 110, 1},
    };
    for (const auto& c : cases) {
        const auto r = shor::shor_factor(c.n, seeded(1));
        ASSERT_TRUE(r.has_value()) << c.n;
        EXPECT_EQ(r->factors, std::make_pair(c.f1, c.f2)) << c.n;
        EXPECT_EQ(r->base_a, c.base_a) << c.n;
        EXPECT_EQ(r->period, c.period) << c.n;
        EXPECT_EQ(r->attempts, c.attempts) << c.n;
        EXPECT_TRUE(r->success) << c.n;
    }
}

TEST(Shor, FifteenAlwaysSplits) {
    // The unseeded run is included, so the split must hold whatever base gets drawn.
    for (std::optional<uint64_t> seed : {std::optional<uint64_t>{}, std::optional<uint64_t>{0},
                                         std::optional<uint64_t>{42}, std::optional<uint64_t>{7}}) {
        const auto r = shor::shor_factor(15, seeded(seed));
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->success);
        EXPECT_EQ(std::min(r->factors.first, r->factors.second), 3u);
        EXPECT_EQ(std::max(r->factors.first, r->factors.second), 5u);
        EXPECT_EQ(r->period % 2, 0u);
    }
}

// Below the cap, attempts equal n - 2: 3 for 5, 5 for 7 and 9 for 11. From 13 upward, attempts
// stop at 10.
TEST(Shor, PrimesFailAfterEveryCandidateOrTen) {
    struct Case {
        uint64_t n;
        uint32_t attempts;
    } cases[] = {{5, 3}, {7, 5}, {11, 9}, {13, 10}, {251, 10}};
    for (const auto& c : cases) {
        const auto r = shor::shor_factor(c.n, seeded(9));
        ASSERT_TRUE(r.has_value());
        EXPECT_FALSE(r->success);
        EXPECT_EQ(r->factors, std::pair(uint64_t{1}, c.n));
        EXPECT_EQ(r->base_a, 0u);
        EXPECT_EQ(r->period, 0u);
        EXPECT_EQ(r->attempts, c.attempts) << c.n;
    }
}

// The qubit requirement is compared against a limit of 16, so 257 is refused although it is prime
// and 259 although it is composite.
TEST(Shor, Refusals) {
    struct Case {
        uint64_t n;
        std::string message;
    } cases[] = {
        {0, "Simulation error: N must be at least 4"},
        {3, "Simulation error: N must be at least 4"},
        {257, "Circuit exceeds maximum qubit count (17 > 16)"},
        {259, "Circuit exceeds maximum qubit count (17 > 16)"},
        {UINT64_MAX, "Circuit exceeds maximum qubit count (128 > 16)"},
    };
    for (const auto& c : cases) {
        const auto r = shor::shor_factor(c.n, seeded(1));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.message);
    }
}

TEST(Shor, SeedMakesTheRunReproducible) {
    // Two runs with the same seed must match in every reported field.
    for (uint64_t n : {21, 33, 35, 91, 221, 247}) {
        const auto a = shor::shor_factor(n, seeded(1234)), b = shor::shor_factor(n, seeded(1234));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->factors, b->factors);
        EXPECT_EQ(a->base_a, b->base_a);
        EXPECT_EQ(a->period, b->period);
        EXPECT_EQ(a->attempts, b->attempts);
    }
}

}  // namespace
