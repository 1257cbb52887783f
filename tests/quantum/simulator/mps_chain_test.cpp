/*
 * Tests a matrix product state simulator, which holds one site tensor per qubit in a chain whose
 * bonds are capped by a limit and which adds any discarded weight to truncation_error. Helpers
 * evolve a circuit into a chain, sample it from a seeded stream, and read its widest bond. A
 * reference sampler draws each qubit in order from exact conditional probabilities, using the same
 * stream, so the chain's sampler must match it shot for shot. Other tests cover gate routing
 * across distant qubits, bond limits and truncation, and errors that leave the chain unchanged.
 * The rest cover non-finite states, refusal under the memory budget, and InternalFault on broken
 * shape invariants.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "common/internal_fault.hpp"
#include "mps_helpers.hpp"
#include "quantum/simulator/mps.hpp"
#include "quantum/simulator/simulator.hpp"

namespace {

using namespace mps_test;
using tesvi_quantum::circuit::Instruction;
using tesvi_quantum::gate::Gate;
using tesvi_quantum::simulator::RandomStream;
using tesvi_quantum::simulator::Simulator;
using tesvi_quantum::simulator::mps::amplitude_for_basis;
using tesvi_quantum::simulator::mps::BasisIndex;
using tesvi_quantum::simulator::mps::dense_amplitudes;
using tesvi_quantum::simulator::mps::propagate_branch;
using tesvi_quantum::simulator::mps::SampleList;
namespace gate = tesvi_quantum::gate;

// Builds a chain of the circuit's width under the given bond limit and applies every instruction.
// A failed application only records a non-fatal failure, so the partly evolved chain is still
// returned.
MPSSimulator evolved(const Circuit& c, uint64_t bond) {
    MPSSimulator chain(c.num_qubits(), bond);
    EXPECT_TRUE(chain.apply_instructions(c.instructions()).has_value());
    return chain;
}

// Each call seeds a fresh stream, so two calls with the same seed see the same sequence of draws.
// On an error it records a failure and returns an empty list, so the caller can keep checking.
SampleList sample(const MPSSimulator& chain, uint32_t shots, uint64_t seed = 1) {
    RandomStream rng = RandomStream::from_seed(seed);
    auto r = chain.measure(shots, rng);
    if (!r) ADD_FAILURE() << r.error().message();
    return r ? *std::move(r) : SampleList{};
}

// Largest right bond over all sites: a chain with no sites gives 0, and a product state gives 1.
uint64_t widest_bond(const MPSSimulator& chain) {
    uint64_t w = 0;
    for (const auto& t : chain.tensors) w = std::max(w, t.right_dim);
    return w;
}

// With three qubits and bond limit 4, the chain starts as |000>: only basis 0 has amplitude 1, and
// nothing has been truncated.
TEST(Chain, NewChainIsAllZeros) {
    const MPSSimulator chain(3, 4);
    ASSERT_EQ(chain.tensors.size(), 3u);
    EXPECT_EQ(chain.truncation_error, 0.0);
    const auto dense = dense_amplitudes(chain.tensors);
    ASSERT_EQ(dense.size(), 8u);
    for (size_t b = 0; b < 8; ++b) {
        EXPECT_EQ(dense[b], (Complex{b == 0 ? 1.0 : 0.0, 0.0})) << b;
        EXPECT_EQ(*amplitude_for_basis(chain.tensors, b), dense[b]) << b;
    }
    // An empty site list is an empty product, which reads as amplitude 1 for basis 0.
    EXPECT_EQ(*amplitude_for_basis({}, 0), (Complex{1.0, 0.0}));
}

TEST(Chain, PropagateBranchReadsOnePhysicalValue) {
    // left_dim 2, right_dim 2; entry (l, p, r) = 10l + 5p + r + 1.
    MPSTensor t{{}, 2, 2};
    // Entries are pushed with r fastest, then p, then l, so entry (l, p, r) sits at index 4l + 2p
    // + r.
    for (int l = 0; l < 2; ++l)
        for (int p = 0; p < 2; ++p)
            for (int r = 0; r < 2; ++r) t.data.push_back({10.0 * l + 5.0 * p + r + 1, 0.0});
    const std::vector<Complex> v{{1, 0}, {0, 1}};
    // Result r is the sum over l of v[l] times entry (l, 1, r). For r = 0 that is 1*6 + i*16 = 6 +
    // 16i, and for r = 1 it is 7 + 17i.
    EXPECT_EQ(propagate_branch(v, t, 1), (std::vector<Complex>{{6, 16}, {7, 17}}));
    // A shorter vector leaves the rest of the bond out; an empty one gives zeros.
    EXPECT_EQ(propagate_branch({{2, 0}}, t, 0), (std::vector<Complex>{{2, 0}, {4, 0}}));
    EXPECT_EQ(propagate_branch({}, t, 0), (std::vector<Complex>{{}, {}}));
}

// The Bell state has two Schmidt values of 1/sqrt(2). A limit of 1 keeps one and drops weight 1/2,
// while a limit of 2 or more keeps both with no loss, and the bond never grows past 2.
TEST(Chain, BellPairUnderEveryBondLimit) {
    struct Case {
        uint64_t limit, bond;
        double truncation;
    } cases[] = {{1, 1, 0.5}, {2, 2, 0.0}, {64, 2, 0.0}};
    Circuit bell = make(2);
    // The comma operator runs both gate calls in order.
    bell.h(0).value(), bell.cnot(0, 1).value();
    for (const auto& tc : cases) {
        const MPSSimulator chain = evolved(bell, tc.limit);
        EXPECT_EQ(chain.tensors[0].right_dim, tc.bond) << tc.limit;
        EXPECT_EQ(chain.tensors[1].left_dim, tc.bond) << tc.limit;
        EXPECT_NEAR(chain.truncation_error, tc.truncation, 1e-15) << tc.limit;
        const SampleList s = sample(chain, 1000);
        uint64_t shots = 0;
        for (const auto& [basis, count] : s) {
            // Only 00 and 11 may appear, as basis indices 0 and 3.
            EXPECT_TRUE(basis == 0 || basis == 3) << tc.limit;
            shots += count;
        }
        EXPECT_EQ(shots, 1000u);
        // Truncated to one branch, sampling renormalises it into a certainty.
        EXPECT_EQ(s.size(), tc.limit == 1 ? 1u : 2u) << tc.limit;
    }
}

TEST(Chain, RoutedGatesReachTheirQubits) {
    // Both orders, and a gap of one and two sites: the state ends in one basis state.
    struct Case {
        // Basis index bit k holds qubit k. With qubit 0 flipped and copied onto qubit 2 the state
        // is basis 1 + 4 = 5, and in the last case bits 3 and 1 give 8 + 2 = 10.
        uint64_t n, flip, control, target;
        BasisIndex expected;
    } cases[] = {
        {3, 0, 0, 2, 5}, {3, 2, 2, 0, 5}, {4, 0, 0, 3, 9}, {4, 3, 3, 0, 9}, {4, 3, 3, 1, 10}};
    for (const auto& tc : cases) {
        Circuit c = make(tc.n);
        c.x(tc.flip).value(), c.cnot(tc.control, tc.target).value();
        const MPSSimulator chain = evolved(c, 8);
        // Every one of the 2^n amplitudes is checked, so a gate landing on a wrong qubit shows up
        // as weight on a second basis state.
        for (uint64_t b = 0; b < (uint64_t{1} << tc.n); ++b)
            EXPECT_NEAR(distance(*amplitude_for_basis(chain.tensors, b),
                                 {b == tc.expected ? 1.0 : 0.0, 0.0}),
                        0.0, 1e-14)
                << tc.control << "->" << tc.target << " at " << b;
        const SampleList s = sample(chain, 50);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_TRUE(s[0].first == tc.expected && s[0].second == 50u);
        // Gates between distant qubits on a basis state leave a product state, so no bond may
        // grow.
        EXPECT_EQ(widest_bond(chain), 1u);
    }
}

TEST(Chain, UnentanglingGatesKeepBondOne) {
    // Each case keeps a product state. CZ and CNOT act with a control in |0>, and CNOT onto |+>
    // leaves it unchanged. SWAP moves an unentangled qubit, and CZ and RZZ on a basis state only
    // add a phase.
    const std::function<void(Circuit&)> cases[] = {
        [](Circuit& c) { c.cz(0, 1).value(); },
        [](Circuit& c) { c.cnot(0, 1).value(); },
        [](Circuit& c) { c.h(1).value(), c.cnot(0, 1).value(); },  // target already |+>
        [](Circuit& c) { c.h(0).value(), c.swap(0, 1).value(); },
        [](Circuit& c) { c.x(0).value(), c.cz(0, 2).value(), c.rzz(2, 0, 0.7).value(); },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        Circuit c = make(3);
        cases[i](c);
        const MPSSimulator chain = evolved(c, 16);
        EXPECT_EQ(widest_bond(chain), 1u) << i;
        // Any discarded weight must be at rounding level.
        EXPECT_LT(chain.truncation_error, 1e-24) << i;
    }
}

// Shot by shot with the same stream, qubit k reads 0 when P(0 | the bits
// drawn so far), taken from the exact probabilities, exceeds the site's draw.
std::map<uint64_t, uint64_t> conditional_draws(const std::vector<double>& p, uint64_t n,
                                               uint32_t shots, uint64_t seed) {
    // One draw is consumed per qubit per shot, in qubit order from 0, so the stream stays aligned
    // with a sampler that reads sites in that same order.
    RandomStream rng = RandomStream::from_seed(seed);
    std::map<uint64_t, uint64_t> counts;
    for (uint32_t shot = 0; shot < shots; ++shot) {
        uint64_t prefix = 0;
        for (uint64_t k = 0; k < n; ++k) {
            double p0 = 0.0, p1 = 0.0;
            // The low k bits select the states that agree with the bits already drawn. For k = 2
            // the mask is 0b11; for k = 0 it is 0, so every state counts.
            const uint64_t mask = (uint64_t{1} << k) - 1;
            for (uint64_t b = 0; b < p.size(); ++b)
                if ((b & mask) == prefix) ((b >> k) & 1 ? p1 : p0) += p[b];
            // The floor on the denominator turns a zero-weight prefix into a ratio of 0 instead of
            // a division by zero, and the negated comparison makes a NaN ratio read as 1.
            if (!(p0 / std::max(p0 + p1, 1e-12) > rng.uniform())) prefix |= uint64_t{1} << k;
        }
        ++counts[prefix];
    }
    return counts;
}

TEST(Chain, SamplingFollowsTheExactConditionals) {
    struct Case {
        uint64_t n;
        int gates;
    } cases[] = {{2, 10}, {3, 1}, {4, 40}, {6, 120}};
    // Two seeds per size, and each seed drives the random circuit, the reference draws and the
    // chain's sampler alike.
    for (const auto& tc : cases)
        for (uint64_t seed : {3, 4}) {
            Circuit c = random_circuit(tc.n, tc.gates, seed);
            c.ry(0, 1.0).value();  // Schmidt values that differ
            // The dense simulator gives the exact probabilities that the reference sampler
            // conditions on.
            const auto amps = Simulator{}.statevector(c).value();
            std::vector<double> p;
            for (const auto& a : amps) p.push_back(a.norm_sqr());
            auto expected = conditional_draws(p, tc.n, 3000, seed);
            // A limit of 64 is above any bond that six or fewer qubits need, so the chain is exact
            // and must match the reference draw for draw.
            const SampleList s = sample(evolved(c, 64), 3000, seed);
            // Equal sizes together with matching counts per outcome mean that the same set of
            // outcomes was drawn.
            ASSERT_EQ(s.size(), expected.size()) << tc.n << " qubits, seed " << seed;
            for (size_t i = 0; i < s.size(); ++i) {
                // operator[] inserts 0 for an outcome the reference never drew, which then fails
                // against a nonzero count.
                EXPECT_EQ(s[i].second, expected[static_cast<uint64_t>(s[i].first)]) << seed;
                if (i == 0) continue;
                // Counts descending, ties by basis index ascending.
                EXPECT_TRUE(s[i - 1].second > s[i].second ||
                            (s[i - 1].second == s[i].second && s[i - 1].first < s[i].first))
                    << seed << " at " << i;
            }
        }
}

// |a|^2 / sum |a|^2 over a chain's dense amplitudes, scaled by the largest
// magnitude first: a deep truncated chain's amplitudes square below the
// smallest double.
std::vector<double> normalised_probabilities(const MPSSimulator& chain) {
    const auto amps = dense_amplitudes(chain.tensors);
    double top = 0.0;
    // The scale is the largest real or imaginary part. After dividing by it, that component
    // becomes 1, so the largest squared magnitude is at least 1 rather than underflowing.
    for (const auto& a : amps) top = std::max({top, std::fabs(a.re), std::fabs(a.im)});
    // An all-zero chain would make both the scaling and the later normalisation divide by zero.
    EXPECT_GT(top, 0.0);
    std::vector<double> p;
    double norm = 0.0;
    for (const auto& a : amps) {
        p.push_back((a * (1.0 / top)).norm_sqr());
        norm += p.back();
    }
    // The scale cancels in the ratio, so the result sums to 1 whatever its value.
    for (double& x : p) x /= norm;
    return p;
}

// Deep circuits under a small bond limit shrink the chain's norm by many orders
// of magnitude; sampling must still follow the chain's own normalised state.
TEST(Chain, TruncatedDeepChainsSampleTheirNormalisedState) {
    struct Case {
        const char* name;
        Circuit circuit;
        uint64_t bond;
    } cases[] = {
        {"2 qubits, bond 1", random_circuit(2, 90, 11), 1},
        {"8 qubits, bond 2", random_circuit(8, 600, 11), 2},
        {"10 qubits, bond 4", random_circuit(10, 900, 11), 4},
        // The lost weight collects on the last site, far below sqrt(DBL_MIN).
        {"12 qubits, bond 2, 900 layers", random_layers(12, 900, 3), 2},
    };
    // The reference conditions on the truncated chain's own amplitudes rather than the exact
    // circuit, because truncation has changed the state; both sides use seed 5.
    for (const auto& tc : cases) {
        const MPSSimulator chain = evolved(tc.circuit, tc.bond);
        const uint64_t n = tc.circuit.num_qubits();
        const auto expected = conditional_draws(normalised_probabilities(chain), n, 2000, 5);
        const SampleList s = sample(chain, 2000, 5);
        ASSERT_EQ(s.size(), expected.size()) << tc.name;
        // at() throws if the chain drew an outcome the reference never did.
        for (const auto& [basis, count] : s)
            EXPECT_EQ(count, expected.at(static_cast<uint64_t>(basis))) << tc.name;
    }
}

// Zero shots yield no entries. A zero-qubit chain has one outcome, basis 0, which takes every
// shot.
TEST(Chain, SamplingEdgeCases) {
    EXPECT_TRUE(sample(MPSSimulator(2, 2), 0).empty());
    const SampleList none = sample(MPSSimulator(0, 1), 7);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].first == 0 && none[0].second == 7u);
}

TEST(Chain, ErrorsLeaveTheChainUnchanged) {
    // Both malformed gates carry fewer matrix entries than their arity needs: 3 instead of 4, and
    // 4 instead of 16.
    const Gate short1{"bad", {{1, 0}, {0, 0}, {0, 0}}, 1};
    const Gate short2{"bad2", {{1, 0}, {0, 0}, {0, 0}, {1, 0}}, 2};
    const Gate wide{"CCX", std::vector<Complex>(64), 3};
    const std::vector<Instruction> conditional = {Instruction::Conditional{{0}, 1, gate::x(), {0}}};
    struct Case {
        const char* message;
        std::function<tesvi_quantum::error::Result<void>(MPSSimulator&)> op;
    } cases[] = {
        {"Simulation error: MPS backend does not support conditional gates",
         [&](MPSSimulator& m) { return m.apply_instructions(conditional); }},
        {"Simulation error: MPS backend does not support 1-qubit gate 'H'",
         [](MPSSimulator& m) {
             // H given two operands is reported under the gate's own arity, as is CNOT given one
             // operand below.
             return m.apply_instructions({Instruction::Gate{gate::h(), {0, 1}}});
         }},
        {"Simulation error: MPS backend does not support 2-qubit gate 'CNOT'",
         [](MPSSimulator& m) {
             return m.apply_instructions({Instruction::Gate{gate::cnot(), {0}}});
         }},
        {"Simulation error: MPS backend does not support 3-qubit gate 'CCX'",
         [&](MPSSimulator& m) {
             return m.apply_instructions({Instruction::Gate{wide, {0, 1, 2}}});
         }},
        {"Two-qubit gate requires different qubits, got 2 and 2",
         [](MPSSimulator& m) { return m.apply_2q(2, 2, gate::cnot()); }},
        {"Qubit index 5 out of range (circuit has 3 qubits)",
         [](MPSSimulator& m) { return m.apply_2q(0, 5, gate::cnot()); }},
        {"Qubit index 5 out of range (circuit has 3 qubits)",
         [](MPSSimulator& m) { return m.apply_2q(5, 5, gate::h()); }},  // range before the rest
        {"Qubit index 4 out of range (circuit has 3 qubits)",
         [](MPSSimulator& m) { return m.apply_2q(4, 7, gate::cnot()); }},
        {"Simulation error: expected 2-qubit gate, got 'H'",
         [](MPSSimulator& m) { return m.apply_2q(0, 1, gate::h()); }},
        {"Simulation error: gate 'bad2' has 4 matrix entries, expected 16",
         [&](MPSSimulator& m) { return m.apply_2q(2, 0, short2); }},
        {"Qubit index 3 out of range (circuit has 3 qubits)",
         [](MPSSimulator& m) { return m.apply_1q(3, gate::cnot()); }},
        {"Simulation error: expected 1-qubit gate, got 'CNOT'",
         [](MPSSimulator& m) { return m.apply_1q(0, gate::cnot()); }},
        {"Simulation error: gate 'bad' has 3 matrix entries, expected 4",
         [&](MPSSimulator& m) { return m.apply_1q(1, short1); }},
        {"Qubit index 3 out of range (circuit has 3 qubits)",
         [](MPSSimulator& m) { return m.apply_adjacent_2q(2, gate::cnot()); }},
        {"Simulation error: expected 2-qubit gate, got 'H'",
         [](MPSSimulator& m) { return m.apply_adjacent_2q(0, gate::h()); }},
    };
    // H followed by a CNOT onto qubit 2 entangles qubits that are not neighbours, and RY(0.4)
    // turns qubit 1, so the prepared sites have bonds above 1 and non-trivial entries to compare.
    Circuit prep = make(3);
    prep.h(0).value(), prep.cnot(0, 2).value(), prep.ry(1, 0.4).value();
    // Each case starts from a freshly prepared chain. The messages show that qubit range is
    // checked before distinctness and arity, and that the first out-of-range index is the one
    // named. They also show that apply_adjacent_2q at site 2 of three qubits names qubit 3.
    for (const auto& tc : cases) {
        MPSSimulator chain = evolved(prep, 4);
        const MPSSimulator before = chain;
        const auto r = tc.op(chain);
        ASSERT_FALSE(r.has_value()) << tc.message;
        EXPECT_EQ(r.error().message(), tc.message);
        // The comparison is against the copy taken before the call, so any partial write from a
        // rejected call would show here.
        EXPECT_TRUE(same_sites(chain.tensors, before.tensors)) << tc.message;
        EXPECT_EQ(chain.truncation_error, before.truncation_error) << tc.message;
    }
}

TEST(Chain, InstructionsBeforeAFailureStayApplied) {
    MPSSimulator chain(2, 2);
    // The run stops with an error before the final X on qubit 1, yet the X on qubit 0 remains:
    // basis 1 keeps amplitude 1, so earlier instructions are not rolled back.
    const auto r = chain.apply_instructions(
        {Instruction::Gate{gate::x(), {0}}, Instruction::Measure{0, 0},
         Instruction::Barrier{{0, 1}}, Instruction::Conditional{{0}, 1, gate::x(), {1}},
         Instruction::Gate{gate::x(), {1}}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(*amplitude_for_basis(chain.tensors, 1), (Complex{1.0, 0.0}));
}

TEST(Chain, NonFiniteBlocksAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The infinite corner entry makes the two-site block non-finite once this gate is applied.
    const Gate huge = Gate::two_qubit(
        "huge", {{inf, 0}, {}, {}, {}, {}, {1, 0}, {}, {}, {}, {}, {1, 0}, {}, {}, {}, {}, {1, 0}});
    const std::function<tesvi_quantum::error::Result<void>(MPSSimulator&)> cases[] = {
        [&](MPSSimulator& m) {
            // apply_1q accepts a NaN rotation; the fault surfaces only when the two-site block
            // reaches the SVD.
            m.apply_1q(0, gate::rx(nan)).value();
            return m.apply_2q(0, 1, gate::cnot());
        },
        [&](MPSSimulator& m) { return m.apply_2q(2, 1, huge); },
    };
    for (const auto& op : cases) {
        MPSSimulator chain(3, 4);
        chain.apply_1q(1, gate::h()).value();
        const auto r = op(chain);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "Simulation error: MPS SVD failed to compute U");
        // After either failure no bond has grown and no truncation is recorded.
        EXPECT_EQ(widest_bond(chain), 1u);
        EXPECT_EQ(chain.truncation_error, 0.0);
    }
}

TEST(Chain, NonFiniteSitesAreNotSampled) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Two applications scale site 0's amplitude by 1e300 twice, to 1e600, which overflows to
    // infinity; one application alone stays finite.
    const Gate huge{"huge", {{1e300, 0}, {}, {}, {1e300, 0}}, 1};
    const std::function<void(MPSSimulator&)> cases[] = {
        [&](MPSSimulator& m) { m.apply_1q(1, gate::rx(nan)).value(); },
        [&](MPSSimulator& m) { m.apply_1q(0, huge).value(), m.apply_1q(0, huge).value(); },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        MPSSimulator chain(3, 4);
        chain.apply_1q(2, gate::h()).value();
        cases[i](chain);
        RandomStream rng = RandomStream::from_seed(1);
        // apply_1q accepts both kinds of non-finite site, and only measure catches them when it
        // reads the state.
        const auto r = chain.measure(10, rng);
        ASSERT_FALSE(r.has_value()) << i;
        EXPECT_EQ(r.error().message(), "Simulation error: MPS state holds a non-finite amplitude")
            << i;
    }
}

TEST(Chain, BrokenInvariantsFaultInsteadOfReadingAstray) {
    using tesvi::InternalFault;
    // Replaces one site of a fresh 3-qubit, limit-4 chain with a tensor that breaks the chain's
    // shape rules.
    auto chain_with = [](size_t site, MPSTensor t) {
        MPSSimulator m(3, 4);
        m.tensors[site] = std::move(t);
        return m;
    };
    // In order, the cases are: a bond limit of 0, chains of 129 and UINT64_MAX qubits, and a dense
    // expansion of 21 qubits. Then a branch vector longer than left_dim, physical index 2, and a
    // 1x1 site holding one entry instead of two. Last come a right bond of 2 facing a neighbour's
    // left bond of 1, a left bond of 0 on the first site, and a left bond of 2 facing a right bond
    // of 1 during measure.
    const std::function<void()> cases[] = {
        [] { MPSSimulator(3, 0); },
        [] { MPSSimulator(129, 2); },
        [] { MPSSimulator(UINT64_MAX, 2); },
        [] { dense_amplitudes(MPSSimulator(21, 2).tensors); },
        [] {
            propagate_branch({{1, 0}, {1, 0}}, MPSTensor{{{1, 0}, {0, 0}}, 1, 1}, 0);
        },
        [] {
            propagate_branch({{1, 0}}, MPSTensor{{{1, 0}, {0, 0}}, 1, 1}, 2);
        },
        [&] {
            chain_with(1, MPSTensor{{{1, 0}}, 1, 1}).apply_1q(1, gate::x()).value();
        },
        [&] {
            chain_with(1, MPSTensor{std::vector<Complex>(4), 1, 2})
                .apply_2q(1, 2, gate::cz())
                .value();
        },
        [&] {
            chain_with(0, MPSTensor{{}, 0, 1}).apply_2q(0, 1, gate::cz()).value();
        },
        [&] {
            RandomStream rng = RandomStream::from_seed(1);
            (void)chain_with(2, MPSTensor{std::vector<Complex>(4), 2, 1}).measure(1, rng);
        },
    };
    // Each broken invariant must throw InternalFault rather than return an error value.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_THROW(cases[i](), InternalFault) << i;
}

TEST(Chain, MemoryBudgetRefusesBeforeAllocating) {
    // Sites 1 and 2 meet over bond 1 but face bonds of 2^14 on their outer
    // sides, so their block would be 2^15 x 2^15 entries.
    constexpr uint64_t W = uint64_t{1} << 14;
    // A limit of UINT64_MAX leaves the memory budget as the only check that can refuse the gate.
    MPSSimulator chain(4, UINT64_MAX);
    chain.tensors = {
        MPSTensor{std::vector<Complex>(2 * W), 1, W}, MPSTensor{std::vector<Complex>(2 * W), W, 1},
        MPSTensor{std::vector<Complex>(2 * W), 1, W}, MPSTensor{std::vector<Complex>(2 * W), W, 1}};
    const auto before = chain.tensors;
    const auto r = chain.apply_adjacent_2q(1, gate::cnot());
    ASSERT_FALSE(r.has_value());
    // With W = 2^14 this is 131072 + 48 * 2^28 = 12885032960 entries at 16 bytes each,
    // 206160527360 bytes in all; the message names the chain's four qubits.
    const uint64_t need = (4 * 2 * W + 12 * 4 * W * W) * 16;
    EXPECT_EQ(r.error().message(), "Insufficient memory for 4-qubit simulation (need " +
                                       std::to_string(need) + " bytes)");
    // The refusal happens before any site is rewritten.
    EXPECT_TRUE(same_sites(chain.tensors, before));
}

TEST(Chain, TruncationBoundsEveryBond) {
    // Six qubits need bonds up to 8; every smaller limit drops weight, and
    // sampling still hands out every shot.
    const Circuit c = random_circuit(6, 150, 17);
    // Six qubits cap the middle bond at 2^3 = 8, and this circuit reaches that cap.
    ASSERT_EQ(widest_bond(evolved(c, 64)), 8u);
    // The limit 3 checks a cap that is not a power of two.
    for (uint64_t limit : {1, 2, 3, 4, 8}) {
        const MPSSimulator chain = evolved(c, limit);
        for (const auto& t : chain.tensors) EXPECT_LE(t.right_dim, limit);
        if (limit < 8) {
            // Any limit below the needed 8 must drop measurable weight.
            EXPECT_GT(chain.truncation_error, 1e-6) << limit;
        } else {
            EXPECT_LT(chain.truncation_error, 1e-20);
        }
        uint64_t shots = 0;
        for (const auto& [basis, count] : sample(chain, 500)) shots += count;
        EXPECT_EQ(shots, 500u) << limit;
    }
}

TEST(Chain, DenseExpansionIsAmplitudeForBasis) {
    // EXPECT_EQ compares exactly rather than within a tolerance, so the full expansion and the
    // per-basis readout must agree to the last bit.
    const Circuit c = random_circuit(7, 80, 5);
    const MPSSimulator chain = evolved(c, 64);
    const auto dense = dense_amplitudes(chain.tensors);
    ASSERT_EQ(dense.size(), 128u);
    for (uint64_t b = 0; b < 128; ++b)
        EXPECT_EQ(dense[b], *amplitude_for_basis(chain.tensors, b)) << b;
}

}  // namespace
