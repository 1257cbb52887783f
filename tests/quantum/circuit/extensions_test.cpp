/*
 * Tests the circuit extensions: qft and iqft gate sequences, crk, depth, compose and append. A
 * small state-vector evaluator (apply, run, distance) multiplies each gate's matrix into an
 * amplitude vector. This lets the Fourier tests check what the qft sequence computes, not only how
 * it is listed. The compose and append tests compare the whole instruction list and the
 * classical-bit count after copying. Those tests show that measurements receive fresh bits while
 * conditionals keep the bit numbers they had.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "circuit_helpers.hpp"

namespace {

using namespace circuit_test;
using tesvi_quantum::complex::Complex;
namespace gate = tesvi_quantum::gate;

// For each list position i, the expected sequence is an H on qubits[i], then CR(j - i + 1) between
// each later position j and i, with the later qubit listed first. Swaps then pair the first
// position with the last, moving inward. iqft lists the same steps in reverse order, with each
// phase daggered.
TEST(Qft, GateSequences) {
    const struct {
        bool inverse;
        std::vector<uint64_t> qubits;
        std::vector<Step> want;
    } cases[] = {
        {false, {}, {}},
        {true, {}, {}},
        {false, {3}, {{"H", {3}}}},
        {false, {0, 1}, {{"H", {0}}, {"CR2", {1, 0}}, {"H", {1}}, {"SWAP", {0, 1}}}},
        {false,
         {0, 1, 2},
         {{"H", {0}},
          {"CR2", {1, 0}},
          {"CR3", {2, 0}},
          {"H", {1}},
          {"CR2", {2, 1}},
          {"H", {2}},
          {"SWAP", {0, 2}}}},
        {true,
         {0, 1, 2},
         {{"SWAP", {0, 2}},
          {"H", {2}},
          {"CR2^dagger", {2, 1}},
          {"H", {1}},
          {"CR3^dagger", {2, 0}},
          {"CR2^dagger", {1, 0}},
          {"H", {0}}}},
        // List positions, not qubit values, decide the order.
        {false, {3, 0}, {{"H", {3}}, {"CR2", {0, 3}}, {"H", {0}}, {"SWAP", {3, 0}}}},
        {false,
         {3, 1, 0, 2},
         {{"H", {3}},
          {"CR2", {1, 3}},
          {"CR3", {0, 3}},
          {"CR4", {2, 3}},
          {"H", {1}},
          {"CR2", {0, 1}},
          {"CR3", {2, 1}},
          {"H", {0}},
          {"CR2", {2, 0}},
          {"H", {2}},
          {"SWAP", {3, 2}},
          {"SWAP", {1, 0}}}},
    };
    for (const auto& k : cases) {
        Circuit c = make(4);
        // The leading X must stay first in every expected list, so the transform is checked to be
        // appended after it. The empty-list cases then add nothing.
        c.x(0).value();
        ASSERT_TRUE(k.inverse ? c.iqft(k.qubits) : c.qft(k.qubits));
        std::vector<Step> want = {{"X", {0}}};
        want.insert(want.end(), k.want.begin(), k.want.end());
        EXPECT_EQ(steps(c), want) << (k.inverse ? "iqft" : "qft") << " of " << k.qubits.size();
    }
}

// qft of two qubits gives H, CR2, H, SWAP at indices 0 to 3. iqft then adds SWAP, H, CR2^dagger, H
// at indices 4 to 7. So index 1 is the phase gate and index 6 is its inverse.
TEST(Qft, PhasesAreDaggeredInTheInverse) {
    Circuit c = make(2);
    c.qft({0, 1}).value();
    c.iqft({0, 1}).value();
    const auto& cr = c.instructions()[1].get<Instruction::Gate>()->gate;
    const auto& inv = c.instructions()[6].get<Instruction::Gate>()->gate;
    EXPECT_EQ(cr, gate::crk(2));
    EXPECT_EQ(inv, gate::crk(2).dagger());
}

// A plain state-vector evaluation of a circuit's gates, enough to check what
// the transforms compute. Qubit k is bit k of a basis index.
using Amps = std::vector<Complex>;

// Treats the matrix as row-major. Each pair (i, i | b) with bit b clear is one qubit's
// two-amplitude slice, and it is replaced by the matrix times that slice. For example, on qubit 1
// (b = 2), index 1 pairs with index 3.
void apply(Amps& psi, const Instruction::Gate& g) {
    const auto& m = g.gate.matrix;
    if (g.qubits.size() == 1) {
        const uint64_t b = uint64_t{1} << g.qubits[0];
        for (uint64_t i = 0; i < psi.size(); ++i) {
            if (i & b) continue;
            const Complex a0 = psi[i], a1 = psi[i | b];
            psi[i] = m[0] * a0 + m[1] * a1;
            psi[i | b] = m[2] * a0 + m[3] * a1;
        }
        return;
    }
    // Local index 2 * bit(first qubit) + bit(second qubit).
    const uint64_t hi = uint64_t{1} << g.qubits[0], lo = uint64_t{1} << g.qubits[1];
    // Each index with both bits clear is the base of one 4-amplitude block, and the order of idx
    // matches the local index. For example, with qubits {2, 0}, hi = 4 and lo = 1, so i = 2 gives
    // idx {2, 3, 6, 7}.
    for (uint64_t i = 0; i < psi.size(); ++i) {
        if (i & (hi | lo)) continue;
        const uint64_t idx[4] = {i, i | lo, i | hi, i | hi | lo};
        Complex in[4], out[4];
        for (int r = 0; r < 4; ++r) in[r] = psi[idx[r]];
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) out[r] = out[r] + m[r * 4 + col] * in[col];
        for (int r = 0; r < 4; ++r) psi[idx[r]] = out[r];
    }
}

Amps run(const Circuit& c, Amps psi) {
    // Applies the instructions in order, reading each one as a gate. The tests therefore pass it
    // only circuits built from gates.
    for (const auto& ins : c.instructions()) apply(psi, *ins.get<Instruction::Gate>());
    return psi;
}

double distance(const Amps& a, const Amps& b) {
    double d = 0;
    // Returns the largest absolute difference over all entries. It walks a's length, so b must be
    // at least as long as a.
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::sqrt((a[i] - b[i]).norm_sqr()));
    return d;
}

// With the list from the most significant qubit down, qft sends |x> to
// sum_k e^(2 pi i x k / N) |k> / sqrt(N) in the register's own index order.
TEST(Qft, IsTheFourierTransform) {
    // Listing {2, 1, 0} puts the most significant qubit first. Each basis state x is run on its
    // own and compared with the expected Fourier column.
    const uint64_t n = 3, N = 8;
    Circuit c = make(n);
    c.qft({2, 1, 0}).value();
    for (uint64_t x = 0; x < N; ++x) {
        Amps psi(N);
        psi[x] = {1, 0};
        Amps want(N);
        for (uint64_t k = 0; k < N; ++k) {
            // Reducing x * k mod N keeps the angle in [0, 2π). For example, x = 3 and k = 5 give
            // 15 % 8 = 7, so the angle is 2π·7/8.
            const double a = 2 * M_PI * double(x * k % N) / N;
            want[k] = Complex{std::cos(a), std::sin(a)} * (1 / std::sqrt(double(N)));
        }
        EXPECT_LT(distance(run(c, psi), want), 1e-12) << "x = " << x;
    }
}

TEST(Qft, InverseUndoesIt) {
    const uint64_t n = 4, N = 16;
    Circuit c = make(n);
    // A shuffled qubit list, so that qft followed by iqft must give the identity for any position
    // order.
    c.qft({1, 3, 0, 2}).value();
    c.iqft({1, 3, 0, 2}).value();
    Amps psi(N);
    double norm = 0;
    for (uint64_t i = 0; i < N; ++i) {
        // Sines and cosines of distinct arguments give a generic complex vector. It is normalized
        // below, so the identity is checked on every amplitude at once, not just on basis states.
        psi[i] = {std::sin(1.0 + 3.0 * i), std::cos(2.0 * i * i)};
        norm += psi[i].norm_sqr();
    }
    for (auto& a : psi) a = a * (1 / std::sqrt(norm));
    EXPECT_LT(distance(run(c, psi), psi), 1e-12);
}

TEST(Crk, ZeroGivesAFullTurn) {
    Circuit c = make(2);
    ASSERT_TRUE(c.crk(0, 1, 0));
    const auto& g = c.instructions()[0].get<Instruction::Gate>()->gate;
    EXPECT_EQ(g.name, "CR0");
    EXPECT_EQ(c.instructions()[0].get<Instruction::Gate>()->qubits, (std::vector<uint64_t>{0, 1}));
    // Entry 15 is the last diagonal entry of the row-major 4x4 matrix. It is compared exactly with
    // the cos and sin of TWO_PI, not with 1, so the zero case has to be computed as a full turn.
    EXPECT_EQ(g.matrix[15].re, std::cos(gate::TWO_PI));
    EXPECT_EQ(g.matrix[15].im, std::sin(gate::TWO_PI));
}

// From the cases: gates and conditionals each count as a layer on their qubits, while measurements
// and barriers add no layer. A barrier also does not line up the qubits it spans.
TEST(Depth, CountsGateLayersOnSharedQubits) {
    const struct {
        const char* what;
        std::function<void(Circuit&)> build;
        uint64_t depth;
    } cases[] = {
        {"empty", [](Circuit&) {}, 0},
        {"h h cnot",
         [](Circuit& c) {
             c.h(0).value();
             c.h(1).value();
             c.cnot(0, 1).value();
         },
         2},
        {"barriers do not align",
         [](Circuit& c) {
             c.h(0).value();
             c.barrier_all();
             c.h(1).value();
         },
         1},
        {"measurements only", [](Circuit& c) { c.measure_all().value(); }, 0},
        {"measurement between gates",
         [](Circuit& c) {
             c.h(0).value();
             c.measure(0).value();
             c.h(0).value();
         },
         2},
        {"conditional counts",
         [](Circuit& c) {
             c.h(0).value();
             c.measure(0).value();
             c.conditional_gate({0}, 1, gate::x(), {0}).value();
         },
         2},
        {"deepest qubit wins",
         [](Circuit& c) {
             // Tracing the layers: q0 reaches 3 after three H gates. cnot(1, 2) puts q1 and q2 at
             // 1. cnot(0, 2) takes max(3, 1) + 1 = 4 on both of its qubits. h(1) puts q1 at 2. The
             // deepest qubit gives 4.
             c.h(0).value();
             c.h(0).value();
             c.h(0).value();
             c.cnot(1, 2).value();
             c.cnot(0, 2).value();
             c.h(1).value();
         },
         4},
    };
    for (const auto& k : cases) {
        Circuit c = make(3);
        k.build(c);
        EXPECT_EQ(c.depth(), k.depth) << k.what;
    }
}

TEST(Compose, PlacesThroughTheMappingWithFreshMeasurementBits) {
    Circuit other = make(2);
    other.h(0).value();
    other.cnot(0, 1).value();
    other.measure(1).value();
    Circuit c = make(3);
    c.measure(1).value();
    // The mapping sends other's qubit 0 to qubit 2 and its qubit 1 to qubit 0. other's measurement
    // gets the fresh bit 1, because bit 0 is already used by c's own measurement.
    ASSERT_TRUE(c.compose(other, {2, 0}));
    const std::vector<Instruction> want = {
        Instruction::Measure{1, 0},
        Instruction::Gate{gate::h(), {2}},
        Instruction::Gate{gate::cnot(), {2, 0}},
        Instruction::Measure{0, 1},
    };
    EXPECT_EQ(c.instructions(), want);
    EXPECT_EQ(c.num_classical_bits(), 2u);
}

// Conditionals keep their absolute bit numbers while measurements take fresh
// ones, so the copied condition tests the receiver's own bit.
TEST(Compose, ConditionalsKeepTheirBits) {
    Circuit other = make(1);
    other.measure(0).value();
    other.conditional_gate({0}, 1, gate::x(), {0}).value();
    Circuit c = make(2);
    c.measure(0).value();
    c.measure(1).value();
    ASSERT_TRUE(c.compose(other, {1}));
    ASSERT_EQ(c.instructions().size(), 4u);
    // The copied measurement lands on qubit 1 with the new bit 2. The conditional still tests bit
    // {0}, which now belongs to c's first measurement.
    EXPECT_EQ(c.instructions()[2], Instruction(Instruction::Measure{1, 2}));
    EXPECT_EQ(c.instructions()[3], Instruction(Instruction::Conditional{{0}, 1, gate::x(), {1}}));
    EXPECT_EQ(c.num_classical_bits(), 3u);
}

TEST(Append, CopiesEveryKindAndRaisesTheRegister) {
    Circuit other = make(3);
    other.measure_into(0, 3).value();
    other.conditional_gate({3, 1}, 2, gate::cz(), {2, 0}).value();
    other.barrier({2, 1}).value();
    other.rx(1, 0.25).value();
    // Only the conditional is copied into a register that lacks bit 3.
    Circuit cond_only = Circuit::create(3, 4).value();
    cond_only.conditional_gate({3, 1}, 2, gate::cz(), {2, 0}).value();
    Circuit c = make(3);
    ASSERT_TRUE(c.append(cond_only));
    EXPECT_EQ(c.num_classical_bits(), 4u);

    Circuit d = make(3);
    d.measure(2).value();
    // other's measure_into(0, 3) arrives as Measure{0, 1}: it takes the next fresh bit after d's
    // bit 0. The conditional keeps bits {3, 1}, and that raises d's register to 4 bits.
    ASSERT_TRUE(d.append(other));
    const std::vector<Instruction> want = {
        Instruction::Measure{2, 0},
        Instruction::Measure{0, 1},
        Instruction::Conditional{{3, 1}, 2, gate::cz(), {2, 0}},
        Instruction::Barrier{{2, 1}},
        Instruction::Gate{gate::rx(0.25), {1}},
    };
    EXPECT_EQ(d.instructions(), want);
    EXPECT_EQ(d.num_classical_bits(), 4u);
}

TEST(Append, OntoItselfDoublesTheCircuit) {
    Circuit c = make(2);
    c.h(0).value();
    c.measure(0).value();
    c.cnot(0, 1).value();
    // Each call copies only the instructions present when it starts, so append doubles three
    // instructions to six, and compose adds a qubit-swapped copy of those six. steps lists gates
    // only, so the measurements are missing from the expected list. Bits grow from 1 to 2 to 4.
    ASSERT_TRUE(c.append(c));
    ASSERT_TRUE(c.compose(c, {1, 0}));
    EXPECT_EQ(steps(c), (std::vector<Step>{{"H", {0}},
                                           {"CNOT", {0, 1}},
                                           {"H", {0}},
                                           {"CNOT", {0, 1}},
                                           {"H", {1}},
                                           {"CNOT", {1, 0}},
                                           {"H", {1}},
                                           {"CNOT", {1, 0}}}));
    EXPECT_EQ(c.num_classical_bits(), 4u);
}

}  // namespace
