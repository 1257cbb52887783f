/*
 * Checks that to_qasm followed by parse_qasm gives back what a prediction built from the written
 * circuit says it should. expected_read_back walks the written instructions. It uses
 * has_statement, which is the writer's own format_gate, to drop what the text cannot hold, and
 * formless to confirm that each dropped gate had no statement at all. It also rewrites
 * conditionals to test the whole register. Parsed circuits are compared with that prediction
 * through describe, and cases with a hand-built read_back are also compared instruction by
 * instruction.
 */
#include <gtest/gtest.h>

#include <functional>

#include "qasm_helpers.hpp"
#include "quantum/gate_records.hpp"
#include "quantum/qasm/serializer.hpp"

namespace {

using namespace qasm_test;
using tesvi_quantum::qasm::parse_qasm;
using tesvi_quantum::qasm::to_qasm;
namespace gate = tesvi_quantum::gate;

// Asks the serializer itself: format_gate turns any gate it cannot write into a line starting with
// "//", so a gate has a statement exactly when its line does not. A known name with the wrong
// qubit count also counts as having none.
bool has_statement(const gate::Gate& g, const std::vector<uint64_t>& qubits) {
    return !tesvi_quantum::qasm::serializer::format_gate(g.name, qubits).starts_with("//");
}

// The gates that have no OpenQASM statement, and so are dropped on the way:
// those whose record has no keyword, and inverses, which have no record.
bool formless(const std::string& name) {
    const auto named = gate::recognise(name);
    // True when recognise yields nothing or the record's qasm keyword is empty. A recognised gate
    // with a keyword is not formless, even if format_gate rejected it.
    return !named || named->record->qasm.empty();
}

// What reading the written text must give: every instruction with a statement,
// conditionals over all bits of the one classical register, nothing else.
std::vector<std::string> expected_read_back(const Circuit& c) {
    // Every classical bit index in order, e.g. {0, 1} for two bits. The writer tests the whole
    // register with if(c==v), so a conditional reads back over these bits whatever bits it named.
    std::vector<uint64_t> all_bits(c.num_classical_bits());
    for (uint64_t i = 0; i < all_bits.size(); ++i) all_bits[i] = i;
    std::vector<std::string> out;
    for (const Instruction& ins : c.instructions()) {
        if (const auto* g = ins.get<Instruction::Gate>()) {
            if (!has_statement(g->gate, g->qubits)) {
                // A dropped gate must be dropped for having no form. A gate with a keyword that
                // still came out as a comment, say with the wrong qubit count, fails here and its
                // name is printed.
                EXPECT_TRUE(formless(g->gate.name)) << g->gate.name;
                continue;
            }
        } else if (const auto* k = ins.get<Instruction::Conditional>()) {
            if (!has_statement(k->gate, k->qubits)) {
                EXPECT_TRUE(formless(k->gate.name)) << k->gate.name;
                continue;
            }
            // Keeps value, gate and qubits and swaps in all bits. A condition on {1} with value 3
            // is expected back on {0, 1} with value 3 when the register has two bits.
            out.push_back(
                describe(Instruction::Conditional{all_bits, k->value, k->gate, k->qubits}));
            continue;
        } else if (const auto* b = ins.get<Instruction::Barrier>()) {
            // A barrier on no qubits is written as a comment line and leaves no instruction. Other
            // barriers fall through to the shared push below.
            if (b->qubits.empty()) continue;
        }
        out.push_back(describe(ins));
    }
    return out;
}

// Every statement the writer has, each exact at three decimals.
void every_statement(Circuit& c) {
    // Each builder's value() leads back to the circuit, so the calls chain in order. Order matters
    // because instructions are compared in sequence.
    c.h(0).value().s(1).value().t(2).value().x(0).value().y(1).value().z(2).value();
    c.sdg(0).value().tdg(1).value().cz(2, 0).value().cnot(1, 2).value().swap(0, 1).value();
    c.rx(0, -0.5).value().ry(1, 1.25).value().rz(2, 2.0).value().u3(0, 0.5, 1, 1.5).value();
    c.crk(1, 0, 7).value();
    c.toffoli(2, 0, 1).value();
    c.barrier_all().barrier({2, 0}).value().barrier({2, 1, 0}).value();
    // Measuring into bit 4 makes the register five bits wide, so the bit count is checked on a
    // register wider than the qubit count.
    c.measure_into(2, 4).value();
}

// Writing and reading back keeps every instruction the text can express;
// what has no form (a qubit-less barrier, a gate without a statement, alone or
// under a condition) is dropped whole and takes nothing after it with it.
// Conditionals come back testing every bit of c. Every case is held to that
// rule (expected_read_back); a case that also builds what reading must give,
// its angles exact at three decimals, is compared with it matrices and all.
TEST(QasmRoundTrip, ReadsBackWhatWasWritten) {
    const double pi = 3.141592653589793;
    const struct {
        const char* what;
        uint64_t qubits;
        std::function<void(Circuit&)> build;
        std::function<void(Circuit&)> read_back = nullptr;  // null: the rule alone
    } cases[] = {
        {"nothing", 1, [](Circuit&) {}},
        {"one-qubit gates", 3,
         [&](Circuit& c) {
             c.h(0).value(), c.s(1).value(), c.t(2).value(), c.x(0).value(), c.y(1).value(),
                 c.z(2).value(), c.sx(0).value(), c.sdg(1).value(), c.tdg(2).value();
             // Angles such as -0.0001, pi / 4 and 1e6 lose digits at three decimals, which is why
             // this case has no read_back.
             c.rx(0, 0.5).value(), c.ry(1, -0.0001).value(), c.rz(2, pi / 4).value(),
                 c.u3(0, 0.1, -2 * pi, 1e6).value();
         }},
        {"two-qubit gates", 3,
         [](Circuit& c) {
             c.cnot(0, 1).value(), c.cx(2, 0).value(), c.cy(0, 1).value(), c.cz(1, 2).value(),
                 c.swap(2, 0).value(), c.rzz(0, 2, 0.25).value();
             c.crk(0, 2, 3).value(), c.crk(1, 0, 0).value(), c.toffoli(2, 0, 1).value();
             c.custom_gate(gate::crk(40), {2, 1}).value();
             // The inverse of CR2 carries a ^dagger name and has no statement. It is dropped and
             // must pass the formless check.
             c.custom_gate(gate::crk(2).dagger(), {0, 1}).value();
         }},
        {"fourier transforms", 4,
         [](Circuit& c) {
             c.qft({0, 1, 2, 3}).value();
             // As the two-qubit iqft in serializer_test shows, the transform's inverted controlled
             // rotations become comment lines, so only its other gates read back.
             c.iqft({3, 1, 0}).value();
         }},
        {"measurements", 3,
         [](Circuit& c) {
             c.measure(2).value();
             c.measure_into(1, 5).value();
             c.measure_all().value();
         }},
        {"barriers", 3,
         [](Circuit& c) {
             c.barrier({}).value();
             c.h(0).value();
             c.barrier({2, 0}).value();
             c.barrier_all();
             c.barrier({2, 1, 0}).value();
         }},
        {"conditionals", 3,
         [](Circuit& c) {
             c.measure_all().value();
             c.conditional_gate({1}, 1, gate::x(), {0}).value();
             c.conditional_gate({0, 2}, 5, gate::cnot(), {1, 2}).value();
             c.conditional_gate({0}, 1, gate::sx(), {0}).value();
             c.h(1).value();
             c.conditional_gate({2}, 0, gate::rx(1.5), {1}).value();
             // The largest value on a gate with no statement: only a comment line is written, and
             // nothing of this conditional reads back.
             c.conditional_gate({0}, UINT64_MAX, gate::crk(2).dagger(), {0, 1}).value();
             c.conditional_gate({1}, 3, gate::crk(2), {0, 1}).value();
         }},
        {"append and compose", 3,
         [](Circuit& c) {
             Circuit other = Circuit::create(2).value();
             other.h(0).value(), other.cnot(0, 1).value(), other.measure(1).value();
             other.conditional_gate({0}, 1, gate::z(), {1}).value();
             c.compose(other, {2, 0}).value();
             Circuit same = Circuit::create(3).value();
             same.swap(0, 2).value(), same.measure_into(1, 3).value();
             c.append(same).value();
         }},
        {"empty barrier", 2,
         [](Circuit& c) {
             c.h(0).value();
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
             // CY has no statement, so this conditional is dropped whole, and the H after it must
             // still arrive.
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
             c.conditional_gate({1}, 3, gate::x(), {1}).value();
             c.conditional_gate({0}, 1, gate::crk(4), {2, 0}).value();
             c.conditional_gate({0}, 2, gate::rx(0.25), {0}).value();
         },
         [](Circuit& c) {
             c.measure(2).value();
             c.measure(1).value();
             // Each condition keeps its value but names both bits, since the text tests the whole
             // register.
             c.conditional_gate({0, 1}, 3, gate::x(), {1}).value();
             c.conditional_gate({0, 1}, 1, gate::crk(4), {2, 0}).value();
             c.conditional_gate({0, 1}, 2, gate::rx(0.25), {0}).value();
         }},
        {"inverse rotations", 1,
         [](Circuit& c) {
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
             // The inverse transform comes back as its swap and Hs alone, in this order.
             c.qft({0, 1, 2}).value();
             c.swap(0, 2).value();
             c.h(2).value();
             c.h(1).value();
             c.h(0).value();
         }},
        {"every statement", 3, every_statement, every_statement},
    };
    for (const auto& k : cases) {
        Circuit written = Circuit::create(k.qubits).value();
        k.build(written);
        const std::string text = to_qasm(written);
        const auto read = parse_qasm(text);
        // A failed parse ends the test here and prints the parser's message with the written text.
        ASSERT_TRUE(read) << k.what << ": " << error_text(read) << "\n" << text;
        EXPECT_EQ(read->num_qubits(), written.num_qubits()) << k.what;
        EXPECT_EQ(read->num_classical_bits(), written.num_classical_bits()) << k.what;
        EXPECT_EQ(describe(*read), expected_read_back(written)) << k.what << "\n" << text;
        if (!k.read_back) continue;
        Circuit want = Circuit::create(k.qubits).value();
        k.read_back(want);
        // Compares by instruction equality, matrices included, rather than through describe.
        EXPECT_EQ(read->instructions(), want.instructions()) << k.what << "\n" << text;
    }
}

}  // namespace
