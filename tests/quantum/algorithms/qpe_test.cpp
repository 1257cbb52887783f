/*
 * Tests quantum phase estimation and the eigenvalue inference it relies on. Each run gets a
 * single-qubit unitary, a callback that prepares its eigenstate on the qubit just above the
 * precision register, a precision width, a shot count and a simulator. The reported phase must be
 * the eigenphase rounded to a multiple of 1/2^bits and wrapped into [0, 1), and every shot must
 * land on that one value. Refusals are matched by exact message, and errors raised by the
 * simulator itself must pass through unchanged.
 */
#include "quantum/algorithms/qpe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

namespace qpe = tesvi_quantum::algorithms::qpe;
namespace gate = tesvi_quantum::gate;
using tesvi_quantum::circuit::Circuit;
using tesvi_quantum::complex::Complex;
using tesvi_quantum::gate::Gate;
using tesvi_quantum::noise::NoiseChannel;
using tesvi_quantum::noise::NoiseModel;
using tesvi_quantum::simulator::Simulator;

// No noise channels are set, so these runs are ideal; the seed is left unset unless a test asks
// for one.
Simulator ideal(std::optional<uint64_t> seed = std::nullopt) {
    return Simulator{.seed = seed};
}

// The eigenstate qubit is the highest one: precision_bits.
qpe::PrepareEigenstate on_top(uint64_t bits, std::vector<std::string> gates) {
    return [=](Circuit& c) {
        // Gates apply in list order to qubit `bits`: "x" becomes X and any other name becomes H,
        // so {"x", "h"} prepares |->. Return values are discarded.
        for (const auto& g : gates) (void)(g == "x" ? c.x(bits) : c.h(bits));
    };
}

// diag(1, e^(2 pi i f)): its |1> eigenphase is f turns.
Gate phase_gate(double f) {
    // One full turn is 2 pi radians, so f = 0.25 gives a = pi/2 and an entry of (0, 1) = i, the
    // same phase as S.
    const double a = gate::TWO_PI * f;
    return Gate::single("P", {{1, 0}, {0, 0}, {0, 0}, {std::cos(a), std::sin(a)}});
}

// measured = round(phase * 2^bits) mod 2^bits, and phase = measured / 2^bits. For example, T with
// 2 bits gives 0.125 * 4 = 0.5, which rounds up to 1, so the phase is 0.25. The angle 1 - 1/32
// with 3 bits gives 7.75, which rounds to 8 and wraps to 0. The angle 1 - 1/15 gives about 7.47,
// which stays at 7 = 0.875 * 8.
TEST(PhaseEstimation, QuantisesTheEigenphase) {
    struct Case {
        const char* name;
        Gate unitary;
        std::vector<std::string> preparation;
        uint64_t bits;
        double phase;
        uint64_t measured;
    } cases[] = {
        {"S, 3 bits", gate::s(), {"x"}, 3, 0.25, 2},
        {"S, 1 bit: 0.5 rounds away from zero", gate::s(), {"x"}, 1, 0.5, 1},
        {"T, 3 bits", gate::t(), {"x"}, 3, 0.125, 1},
        {"T, 10 bits", gate::t(), {"x"}, 10, 0.125, 128},
        {"T, 2 bits: 0.5 step rounds up", gate::t(), {"x"}, 2, 0.25, 1},
        {"Z, 1 bit", gate::z(), {"x"}, 1, 0.5, 1},
        {"Z, 4 bits", gate::z(), {"x"}, 4, 0.5, 8},
        {"X on |+>", gate::x(), {"h"}, 3, 0.0, 0},
        {"X on |->", gate::x(), {"x", "h"}, 3, 0.5, 4},
        {"identity on |0>", Gate::single("I", {{1, 0}, {0, 0}, {0, 0}, {1, 0}}), {}, 3, 0.0, 0},
        {"negative angle -1/4 turn is 3/4", phase_gate(-0.25), {"x"}, 3, 0.75, 6},
        {"just below a full turn counts as 0", phase_gate(1.0 - 1e-13), {"x"}, 8, 0.0, 0},
        {"within half a step of 1 wraps to 0", phase_gate(1.0 - 1.0 / 32), {"x"}, 3, 0.0, 0},
        {"just under half a step stays", phase_gate(1.0 - 1.0 / 15), {"x"}, 3, 0.875, 7},
    };
    // An exact eigenstate makes the outcome deterministic, so all 1024 shots fall on one key. The
    // phase is a dyadic fraction, which lets exact double equality hold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = qpe::quantum_phase_estimation(c.unitary, on_top(c.bits, c.preparation),
                                                     c.bits, 1024, ideal());
        ASSERT_TRUE(r.has_value()) << r.error().message();
        EXPECT_EQ(r->phase, c.phase);
        EXPECT_EQ(r->measured_value, c.measured);
        EXPECT_EQ(r->precision_bits, c.bits);
        ASSERT_EQ(r->counts.size(), 1u);
        EXPECT_EQ(r->counts.at(c.measured), 1024u);
    }
}

// S has phase 0.25, and 0.25 * 16 = 4, so key 4 is expected. With zero shots the key must still
// exist in counts, because at() throws otherwise, and it must hold a count of 0.
TEST(PhaseEstimation, ShotsOnlyFillTheCountAndTheSeedChangesNothing) {
    const auto a = qpe::quantum_phase_estimation(gate::s(), on_top(4, {"x"}), 4, 0, ideal(1));
    const auto b = qpe::quantum_phase_estimation(gate::s(), on_top(4, {"x"}), 4, 0, ideal(99));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->counts.at(4), 0u);
    EXPECT_EQ(a->phase, b->phase);
    EXPECT_EQ(a->measured_value, b->measured_value);
}

// The register is bits + 1 qubits. With 128 bits that is 129, and with UINT64_MAX the size
// saturates instead of wrapping to 0. A width of 59 passes the qubit limit but fails allocation,
// and the byte count is reported as UINT64_MAX. With zero bits and CNOT, the precision message
// wins, so the zero-bits check runs before the width check.
TEST(PhaseEstimation, Refusals) {
    Simulator noisy = ideal(1);
    noisy.noise.single_qubit_channels.push_back(NoiseChannel::Depolarizing(0.1));
    // A measurement followed by another gate. The loop below requires the simulator's statevector
    // call to refuse this circuit.
    const auto measure_then_gate = [](Circuit& c) {
        (void)c.measure(0);
        (void)c.x(1);
    };
    struct Case {
        const char* name;
        Gate unitary;
        qpe::PrepareEigenstate prepare;
        uint64_t bits;
        Simulator simulator;
        std::string message;
    } cases[] = {
        {"no precision qubit", gate::s(), on_top(0, {"x"}), 0, ideal(),
         "Simulation error: QPE requires at least one precision qubit"},
        {"zero bits is checked before the width", gate::cnot(), on_top(0, {}), 0, ideal(),
         "Simulation error: QPE requires at least one precision qubit"},
        {"two-qubit unitary", gate::cnot(), on_top(3, {}), 3, ideal(),
         "Simulation error: QPE currently supports only single-qubit unitaries"},
        {"129 qubits", gate::s(), on_top(128, {}), 128, ideal(),
         "Circuit exceeds maximum qubit count (129 > 128)"},
        {"the register size saturates", gate::s(), on_top(0, {}), UINT64_MAX, ideal(),
         "Circuit exceeds maximum qubit count (18446744073709551615 > 128)"},
        {"60 qubits cannot be allocated", gate::s(), on_top(59, {}), 59, ideal(),
         "Insufficient memory for 60-qubit simulation (need 18446744073709551615 bytes)"},
        {"the eigenstate lies elsewhere", gate::s(), [](Circuit& c) { (void)c.x(0); }, 3, ideal(),
         "Simulation error: eigenstate preparation produced a near-zero reference amplitude"},
        {"|+> is no eigenstate of S", gate::s(), on_top(3, {"h"}), 3, ideal(),
         "Simulation error: provided state is not an eigenstate of the supplied unitary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A shot count of 8 is used; every case here must fail before any counts matter.
        const auto r = qpe::quantum_phase_estimation(c.unitary, c.prepare, c.bits, 8, c.simulator);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.message);
    }

    // The simulator's own refusals come back unchanged.
    for (const auto& [sim, prepare] :
         {std::pair{noisy, on_top(2, {"x"})},
          std::pair{ideal(), qpe::PrepareEigenstate(measure_then_gate)}}) {
        // Three qubits match two precision bits plus the eigenstate qubit. The expected message
        // comes from running the same preparation through sim.statevector directly.
        auto circuit = Circuit::create(3).value();
        prepare(circuit);
        const auto expected = sim.statevector(circuit);
        ASSERT_FALSE(expected.has_value());
        const auto r = qpe::quantum_phase_estimation(gate::s(), prepare, 2, 8, sim);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), expected.error().message());
    }
}

// The inferred eigenvalue is a ratio (U psi)_k / psi_k, taken with psi0 as the reference when the
// weights tie. A second, heavy enough component must give a ratio within a squared distance of
// about 1e-8. For S on (0.5, 0.5), the two ratios are 1 and i, and |i - 1|^2 = 2, so that case is
// refused. Scaling psi or giving it a global phase cancels out of the ratio: Z on (0, 3i) gives
// -3i / 3i = -1.
TEST(InferEigenvalue, ReferenceComponentAndConsistencyCheck) {
    const Complex one{1, 0}, zero{0, 0};
    struct Case {
        const char* name;
        Gate unitary;
        Complex psi0, psi1;
        std::optional<Complex> lambda;  // none: refused as no eigenstate
    } cases[] = {
        {"|1> of S reads the second component", gate::s(), zero, one, Complex{0, 1}},
        {"equal weights choose psi0", gate::x(), {0.5, 0}, {0.5, 0}, Complex{1, 0}},
        {"|-> of X", gate::x(), {0.5, 0}, {-0.5, 0}, Complex{-1, 0}},
        {"scale and global phase do not matter", gate::z(), zero, {0, 3}, Complex{-1, 0}},
        {"a second weight of 1e-14 is not checked", gate::x(), one, {1e-7, 0}, Complex{1e-7, 0}},
        {"squared distance 2 is refused", gate::s(), {0.5, 0}, {0.5, 0}, std::nullopt},
        // lambda_1 - lambda_0 = 1.2e-4 i: squared 1.44e-8, just above the tolerance.
        {"a small mismatch above 1e-8 squared is refused",
         phase_gate(1.2e-4 / gate::TWO_PI),
         {0.6, 0},
         {0.8, 0},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = qpe::infer_eigenvalue(c.unitary, {c.psi0, c.psi1});
        if (!c.lambda) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(),
                      "Simulation error: provided state is not an eigenstate of the supplied "
                      "unitary");
            continue;
        }
        ASSERT_TRUE(r.has_value()) << r.error().message();
        // 1e-15 absorbs rounding in the complex division.
        EXPECT_NEAR(r->re, c.lambda->re, 1e-15);
        EXPECT_NEAR(r->im, c.lambda->im, 1e-15);
    }
}

// Only the first 2x2 block of a larger gate's matrix is read. Here that is CZ's identity block, so
// lambda is 1.
TEST(InferEigenvalue, TwoQubitGateReadsItsTopLeftBlock) {
    // CZ's top-left block is the identity.
    const auto r = qpe::infer_eigenvalue(gate::cz(), {{0.6, 0}, {0.8, 0}});
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->re, 1.0, 1e-15);
    EXPECT_NEAR(r->im, 0.0, 1e-15);
}

TEST(InferEigenvalue, HandMadeGateWithTooFewEntriesIsRefused) {
    // This builds a Gate directly with 2 entries where 1 qubit needs 4. infer_eigenvalue checks
    // the entry count before it reads the matrix.
    const Gate short_gate{"P", {{1, 0}, {0, 0}}, 1};
    const auto r = qpe::infer_eigenvalue(short_gate, {{1, 0}, {0, 0}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Simulation error: gate 'P' has 2 matrix entries for 1 qubits");
}

}  // namespace
