/*
 * Checks that writing a circuit and reading it back gives a known circuit. Each case builds a
 * circuit, and either a second builder or the same one gives what parse_qasm must return from
 * to_qasm's text. Checking is by instruction equality alone, matrices included, plus qubit and bit
 * counts, so every angle used has an exact three-decimal form.
 */
#include <gtest/gtest.h>

#include <functional>

#include "quantum/qasm/parser.hpp"
#include "quantum/qasm/serializer.hpp"

namespace {

using tesvi_quantum::circuit::Circuit;
using tesvi_quantum::circuit::Instruction;
namespace gate = tesvi_quantum::gate;

// Unwraps create's result, so each case starts from a fresh empty circuit of the given size.
Circuit make(uint64_t n) {
    return Circuit::create(n).value();
}

// Writing and reading back keeps every instruction the text can express;
// what has no form (a qubit-less barrier, a gate without a statement, alone or
// under a condition) is dropped whole and takes nothing after it with it.
// Conditionals come back testing every bit of c. Angles are chosen exact at
// three decimals so that matrices compare equal.
TEST(RoundTrip, ReadsBackWhatWasWritten) {
    const struct {
        const char* what;
        uint64_t qubits;
        std::function<void(Circuit&)> build;
        std::function<void(Circuit&)> read_back;  // null: the same as build
    } cases[] = {
        {"empty barrier", 2,
         [](Circuit& c) {
             c.h(0).value();
             // Dropped on reading; the CNOT after it must survive.
             c.barrier({}).value();
             c.cnot(0, 1).value();
         },
         [](Circuit& c) {
             c.h(0).value();
             c.cnot(0, 1).value();
         }},
        {"conditional without a statement", 2,
         [](Circuit& c) {
             c.measure(0).value();
             // CY has no statement, so this conditional vanishes, and the SX one below does too.
             c.conditional_gate({0}, 1, gate::cy(), {0, 1}).value();
             c.h(1).value();
             c.conditional_gate({0}, 1, gate::sx(), {1}).value();
             c.measure(1).value();
         },
         [](Circuit& c) {
             c.measure(0).value();
             c.h(1).value();
             c.measure(1).value();
         }},
        {"conditionals with a statement", 3,
         [](Circuit& c) {
             c.measure(2).value();
             c.measure(1).value();
             // Written as if(c==3), so the condition on bit 1 comes back over both bits, as the
             // read_back shows.
             c.conditional_gate({1}, 3, gate::x(), {1}).value();
             c.conditional_gate({0}, 1, gate::crk(4), {2, 0}).value();
             c.conditional_gate({0}, 2, gate::rx(0.25), {0}).value();
         },
         [](Circuit& c) {
             c.measure(2).value();
             c.measure(1).value();
             c.conditional_gate({0, 1}, 3, gate::x(), {1}).value();
             c.conditional_gate({0, 1}, 1, gate::crk(4), {2, 0}).value();
             c.conditional_gate({0, 1}, 2, gate::rx(0.25), {0}).value();
         }},
        {"inverse rotations", 1,
         [](Circuit& c) {
             // Inverted rotations have ^dagger names and no statement, leaving only the H.
             c.custom_gate(gate::rx(0.25).dagger(), {0}).value();
             c.h(0).value();
             c.custom_gate(gate::u3(0.5, 1, 1.5).dagger(), {0}).value();
         },
         [](Circuit& c) { c.h(0).value(); }},
        {"inverse transform", 3,
         [](Circuit& c) {
             c.qft({0, 1, 2}).value();
             c.iqft({0, 1, 2}).value();
         },
         [](Circuit& c) {
             // The inverse transform's controlled rotations become comment lines; only its swap
             // and Hs return.
             c.qft({0, 1, 2}).value();
             c.swap(0, 2).value();
             c.h(2).value();
             c.h(1).value();
             c.h(0).value();
         }},
        {"every statement", 3,
         [](Circuit& c) {
             c.h(0).value().s(1).value().t(2).value().x(0).value().y(1).value().z(2).value();
             c.sdg(0).value().tdg(1).value().cz(2, 0).value().cnot(1, 2).value().swap(0, 1).value();
             c.rx(0, -0.5)
                 .value()
                 .ry(1, 1.25)
                 .value()
                 .rz(2, 2.0)
                 .value()
                 .u3(0, 0.5, 1, 1.5)
                 .value();
             c.crk(1, 0, 7).value();
             c.toffoli(2, 0, 1).value();
             // barrier_all needs no value(). The listed barriers read back with their qubits in
             // the given order.
             c.barrier_all().barrier({2, 0}).value().barrier({2, 1, 0}).value();
             c.measure_into(2, 4).value();
         },
         nullptr},
    };
    for (const auto& k : cases) {
        // Both start empty at the same size. want is built from read_back, or from build when
        // read_back is null.
        Circuit written = make(k.qubits), want = make(k.qubits);
        k.build(written);
        (k.read_back ? k.read_back : k.build)(want);
        const std::string text = tesvi_quantum::qasm::to_qasm(written);
        auto read = tesvi_quantum::qasm::parse_qasm(text);
        // On a failed read, the error's message is printed with the text, and ASSERT ends the test
        // there.
        ASSERT_TRUE(read) << k.what << ": " << read.error().message() << "\n" << text;
        EXPECT_EQ(read->num_qubits(), written.num_qubits()) << k.what;
        EXPECT_EQ(read->num_classical_bits(), written.num_classical_bits()) << k.what;
        // Equality is exact, so matrices must match bit for bit after passing through
        // three-decimal text.
        EXPECT_EQ(read->instructions(), want.instructions()) << k.what << "\n" << text;
    }
}

}  // namespace
