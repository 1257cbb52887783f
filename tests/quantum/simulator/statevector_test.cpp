/*
 * Tests the statevector kernels, state allocation and single-qubit measurement by comparing
 * amplitudes exactly, mostly with `==` rather than a tolerance. Small basis states come from
 * `basis`, and gates run through either the serial executor or the pool. Anything that touches the
 * pool runs in a child process through `EXPECT_EXIT`, so the pool size set in one test cannot leak
 * into another. Measurement tests predict each outcome by drawing from a second `RandomStream`
 * with the same seed.
 */
#include "quantum/simulator/statevector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/internal_fault.hpp"
#include "quantum/simulator/pool.hpp"

namespace {

namespace sv = tesvi_quantum::simulator::statevector;
namespace gate = tesvi_quantum::gate;
using tesvi::StateArray;
using tesvi_quantum::circuit::Circuit;
using tesvi_quantum::circuit::Instruction;
using tesvi_quantum::complex::Complex;
using tesvi_quantum::simulator::RandomStream;

// Builds an n-qubit state of 2^n amplitudes with a 1 at `index`, which must be below 2^n; for
// example, `basis(2, 3)` has four entries and `s[3] == 1`.
StateArray<Complex> basis(uint64_t n, uint64_t index) {
    StateArray<Complex> s(uint64_t{1} << n);
    s[index] = {1.0, 0.0};
    return s;
}

TEST(Kernels, HadamardOnZero) {
    auto s = basis(1, 0);
    sv::apply_gate(s, {0}, gate::h(), sv::Executor::serial());
    // 0.7071067811865476 is the double nearest 1/√2, and exact equality requires the kernel to
    // produce exactly that value.
    EXPECT_EQ(s[0], (Complex{0.7071067811865476, 0.0}));
    EXPECT_EQ(s[1], (Complex{0.7071067811865476, 0.0}));
}

TEST(Kernels, CnotFollowsListOrder) {
    struct Case {
        std::vector<uint64_t> qubits;
        uint64_t from, to;
    } cases[] = {{{0, 1}, 1, 3}, {{0, 1}, 0, 0}, {{1, 0}, 2, 3}, {{1, 0}, 1, 1}};
    for (const auto& c : cases) {
        auto s = basis(2, c.from);
        sv::apply_gate(s, c.qubits, gate::cnot(), sv::Executor::serial());
        EXPECT_EQ(s[c.to], (Complex{1.0, 0.0})) << c.from << " -> " << c.to;
    }
}

// A gate on the top qubit (a single chunk) equals the same gate relabelled onto qubit 0.
TEST(Kernels, TopQubitMatchesRelabelledLowQubit) {
    const uint64_t n = 3;
    auto top = basis(n, 0), low = basis(n, 0);
    // Qubit n-1 = 2 keeps its |1⟩ amplitude at index 4 (1<<2), while qubit 0 keeps it at index 1;
    // the next two checks pair those indices.
    sv::apply_1q(top, n - 1, gate::ry(0.7), sv::Executor::serial());
    sv::apply_1q(low, 0, gate::ry(0.7), sv::Executor::serial());
    EXPECT_EQ(top[0], low[0]);
    EXPECT_EQ(top[uint64_t{1} << (n - 1)], low[1]);
}

// The kernels' 64-byte loads and stores each touch one cache line only when
// the arrays start on one; arrays of 2 MiB and more start on a huge page.
TEST(Kernels, StatesStartOnCacheLinesAndLargeOnesOnHugePages) {
    // The remainder of the address modulo `boundary`; 0 means the pointer is aligned to it.
    auto offset = [](const void* p, uintptr_t boundary) {
        return reinterpret_cast<uintptr_t>(p) % boundary;
    };
    for (uint64_t n : {1, 6, 16, 17, 18}) {
        const auto interleaved = sv::zero_state(n).value();
        const auto split = sv::zero_split_state(n).value();
        // The thresholds mark where an array reaches 2 MiB: 2^17 interleaved amplitudes of 16
        // bytes each is 2 MiB, while each split array holds 8-byte doubles and needs 2^18 entries.
        const uintptr_t interleaved_boundary = n >= 17 ? uintptr_t{1} << 21 : 64;
        const uintptr_t split_boundary = n >= 18 ? uintptr_t{1} << 21 : 64;
        EXPECT_EQ(offset(interleaved.data(), interleaved_boundary), 0u) << n;
        EXPECT_EQ(offset(split.re.data(), split_boundary), 0u) << n;
        EXPECT_EQ(offset(split.im.data(), split_boundary), 0u) << n;
        EXPECT_EQ(interleaved[0], (Complex{1.0, 0.0}));
        EXPECT_EQ(split.re[0], 1.0);
    }
}

// Every byte must be zero, which excludes −0.0 because its sign bit is set.
bool only_plus_zeros(const void* p, size_t bytes) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + bytes, [](unsigned char c) { return c == 0; });
}

// A state zeroed on the pool holds +0 everywhere but its first amplitude,
// in memory that held other values before; a copy of it grows with zeros.
bool pool_zeroed_states_hold_zeros() {
    bool ok = true;
    for (int round = 0; round < 3; ++round)
        for (uint64_t n : {16, 17, 20}) {
            {
                // These arrays are filled with non-zero values and freed when the block ends, so
                // the states allocated next can land in memory that is not already zero.
                const StateArray<Complex> dirty(uint64_t{1} << n, Complex{-1.5, 2.5});
                const StateArray<double> re(dirty.size(), 3.0), im(dirty.size(), 4.0);
            }
            const auto interleaved = sv::zero_state(n, sv::Executor::pool(0)).value();
            const auto split = sv::zero_split_state(n, sv::Executor::pool(0)).value();
            // `rest` is the byte size of size−1 doubles. The interleaved check starts at the
            // imaginary part of amplitude 0 and covers one double plus 2·`rest`, which is every
            // remaining component. The split `im` check covers all `size` doubles.
            const size_t rest = (interleaved.size() - 1) * sizeof(double);
            ok = ok && interleaved[0] == Complex{1.0, 0.0} &&
                 only_plus_zeros(&interleaved[0].im, sizeof(double) + 2 * rest) &&
                 split.re[0] == 1.0 && only_plus_zeros(&split.re[1], rest) &&
                 only_plus_zeros(split.im.data(), rest + sizeof(double));
            StateArray<Complex> copy = interleaved;
            // Doubling the length must fill the new half with zeros.
            copy.resize(2 * interleaved.size());
            ok = ok &&
                 only_plus_zeros(&copy[interleaved.size()], interleaved.size() * sizeof(Complex));
        }
    return ok;
}

// In a child process: the worker-count tests size the pool in theirs.
TEST(Kernels, ZeroStatesOnThePool) {
    // The child exits with 0 only when all three rounds pass for every size.
    EXPECT_EXIT(std::exit(pool_zeroed_states_hold_zeros() ? 0 : 1), ::testing::ExitedWithCode(0),
                "");
}

TEST(Kernels, SoaSequenceSkipsNonGates) {
    auto c = Circuit::create(2).value();
    c.h(0).value();
    c.measure(0).value();
    c.barrier({0, 1}).value();
    // `apply_gates_split` must skip the measurement, the barrier and this conditional, leaving H
    // then CNOT, which is a Bell state with 1/√2 at indices 0 and 3 only.
    c.conditional_gate({0}, 1, gate::x(), {1}).value();
    c.cnot(0, 1).value();
    auto split = sv::zero_split_state(2).value();
    sv::apply_gates_split(split, c.instructions(), sv::Executor::serial());
    auto interleaved = split.to_interleaved();
    EXPECT_DOUBLE_EQ(interleaved[0].re, 0.7071067811865476);
    EXPECT_DOUBLE_EQ(interleaved[3].re, 0.7071067811865476);
    EXPECT_EQ(interleaved[1], (Complex{}));
    EXPECT_EQ(interleaved[2], (Complex{}));
}

TEST(Kernels, UnsupportedWidthIsInternalFault) {
    // A 3-qubit gate given as a 64-entry matrix; the test expects `apply_gate` to throw
    // `InternalFault` rather than return.
    gate::Gate g{"W", std::vector<Complex>(64), 3};
    auto s = basis(3, 0);
    EXPECT_THROW(sv::apply_gate(s, {0, 1, 2}, g, sv::Executor::serial()), tesvi::InternalFault);
}

TEST(Measurement, DefiniteStatesNeverCollapse) {
    // A basis state has probability 1 for its own outcome, so every one of the 50 draws must give
    // the same result, and the state must be left unchanged.
    RandomStream rng = RandomStream::from_seed(7);
    for (int i = 0; i < 50; ++i) {
        auto one = basis(1, 1);
        EXPECT_EQ(sv::measure_qubit(one, 0, rng).value(), 1);
        EXPECT_EQ(one[1], (Complex{1.0, 0.0}));
        auto zero = basis(1, 0);
        EXPECT_EQ(sv::measure_qubit(zero, 0, rng).value(), 0);
    }
}

TEST(Measurement, EqualSuperpositionFollowsTheDraw) {
    for (uint64_t seed = 0; seed < 40; ++seed) {
        auto s = basis(1, 0);
        sv::apply_1q(s, 0, gate::h(), sv::Executor::serial());
        RandomStream probe = RandomStream::from_seed(seed), rng = RandomStream::from_seed(seed);
        // `probe` reproduces the first uniform that `measure_qubit` draws from `rng`, so the
        // expected outcome can be computed in advance.
        const double u = probe.uniform();
        const uint8_t outcome = sv::measure_qubit(s, 0, rng).value();
        // The cut-off sits just below 0.5, so a draw in the last few units below 0.5 already
        // yields 1.
        EXPECT_EQ(outcome, u < 0.4999999999999999 ? 0 : 1);
        if (outcome == 0) {
            // Renormalising the surviving amplitude leaves 1.0000000000000002 rather than exactly
            // 1.
            EXPECT_EQ(s[0].re, 1.0000000000000002);
        }
        EXPECT_EQ(s[1 - outcome], (Complex{}));
    }
}

// The final state is bit-identical for 1, 2 and 8 workers and on this thread alone.
class WorkerCounts : public ::testing::TestWithParam<uint64_t> {};

// The seed depends only on n, and `rng` only chooses the gates, so the serial run and the pool run
// apply the same 120-gate sequence.
StateArray<Complex> random_circuit_state(uint64_t n, sv::Executor exec) {
    RandomStream rng = RandomStream::from_seed(n * 1000 + 3);
    auto s = sv::zero_state(n).value();
    for (int g = 0; g < 120; ++g) {
        // `b` is always a qubit other than `a`: `a`+1+`below(n-1)` mod n covers the other n−1
        // qubits, so for n=16, `a`=15 and a draw of 0 give `b`=0.
        const uint64_t a = rng.below(n), b = (a + 1 + rng.below(n - 1)) % n;
        switch (rng.below(5)) {
            case 0:
                sv::apply_1q(s, a, gate::h(), exec);
                break;
            case 1:
                sv::apply_1q(s, a, gate::u3(rng.uniform() * 6, rng.uniform(), 2.0), exec);
                break;
            case 2:
                sv::apply_2q(s, a, b, gate::cnot(), exec);
                break;
            case 3:
                sv::apply_2q(s, a, b, gate::rzz(rng.uniform() * 3), exec);
                break;
            default:
                // The operand order is reversed here, so `b` comes first.
                sv::apply_2q(s, b, a, gate::cy(), exec);
                break;
        }
    }
    return s;
}

TEST_P(WorkerCounts, ParallelIsBitIdenticalToSerial) {
    // The pool is sized once per process, so each worker count runs in a child process.
    const uint64_t workers = GetParam();
    for (uint64_t n : {16, 18}) {
        const auto serial = random_circuit_state(n, sv::Executor::serial());
        // The child sets the thread count before its first pool call. `memcmp` catches any
        // difference, including rounding in the last bit or a sign on zero, and the pool must also
        // report the requested size.
        EXPECT_EXIT(
            {
                setenv("RAYON_NUM_THREADS", std::to_string(workers).c_str(), 1);
                const auto par = random_circuit_state(n, sv::Executor::pool());
                const bool same =
                    std::memcmp(par.data(), serial.data(), serial.size() * sizeof(Complex)) == 0;
                const bool sized = tesvi_quantum::simulator::pool::current_num_threads() == workers;
                std::exit(same && sized ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << n << " qubits, " << workers << " workers";
    }
}

// Each worker count becomes its own test instance.
INSTANTIATE_TEST_SUITE_P(Pool, WorkerCounts, ::testing::Values(1, 2, 8));

}  // namespace
