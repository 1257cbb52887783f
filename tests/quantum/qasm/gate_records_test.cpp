#include "quantum/gate_records.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "quantum/qasm/parser.hpp"
#include "quantum/qasm/serializer.hpp"

namespace {

using tesvi_quantum::circuit::Circuit;
using tesvi_quantum::circuit::Instruction;
namespace gate = tesvi_quantum::gate;

// A gate of the record, made by its constructor from parameters that three
// decimals hold exactly, so that the written angles read back bit for bit.
gate::Gate sample(const gate::Record& r) {
    if (const auto f = std::get_if<gate::Gate (*)()>(&r.make)) return (*f)();
    if (const auto f = std::get_if<gate::Gate (*)(double)>(&r.make)) return (*f)(0.5);
    if (const auto f = std::get_if<gate::Gate (*)(double, double, double)>(&r.make))
        return (*f)(0.5, -1.25, 2.0);
    return std::get<gate::Gate (*)(uint64_t)>(r.make)(3);
}

bool same_bits(const gate::Gate& a, const gate::Gate& b) {
    return a.matrix.size() == b.matrix.size() &&
           std::memcmp(a.matrix.data(), b.matrix.data(), a.matrix.size() * sizeof(a.matrix[0])) ==
               0;
}

std::vector<std::string> rows(const std::string& drawing) {
    std::vector<std::string> out(1);
    for (char ch : drawing) {
        if (ch == '\n')
            out.emplace_back();
        else
            out.back() += ch;
    }
    return out;
}

// Each record agrees with itself across its readers: the names its constructor
// makes are recognised as its own; its OpenQASM statement reads back as the
// same gate, matrix bits included, and a gate without one leaves nothing
// behind; the drawing marks its qubits as the record says.
TEST(GateRecords, EveryReaderSeesTheSameGate) {
    for (const gate::Record* r : gate::RECORDS) {
        const gate::Gate g = sample(*r);
        const auto named = gate::recognise(g.name);
        ASSERT_TRUE(named) << g.name;
        EXPECT_EQ(named->record, r) << g.name;
        EXPECT_EQ(g.num_qubits, r->num_qubits) << g.name;

        const std::vector<uint64_t> qubits =
            r->num_qubits == 1 ? std::vector<uint64_t>{1} : std::vector<uint64_t>{2, 0};
        Circuit c = Circuit::create(3).value();
        c.custom_gate(g, qubits).value();

        const std::string text = tesvi_quantum::qasm::to_qasm(c);
        const auto back = tesvi_quantum::qasm::parse_qasm(text);
        ASSERT_TRUE(back) << g.name << ": " << back.error().message();
        if (r->qasm.empty()) {
            EXPECT_TRUE(back->instructions().empty()) << text;
        } else {
            ASSERT_EQ(back->instructions().size(), 1u) << text;
            const auto* read = back->instructions()[0].get<Instruction::Gate>();
            ASSERT_NE(read, nullptr) << text;
            EXPECT_EQ(read->gate.name, g.name) << text;
            EXPECT_EQ(read->qubits, qubits) << text;
            EXPECT_TRUE(same_bits(read->gate, g)) << text;
        }

        const auto drawn = rows(c.to_ascii());
        const std::string label = "[" + g.name + "]";
        const bool control_target = r->drawing == gate::Drawing::ControlTarget;
        EXPECT_NE(drawn[qubits[0]].find(control_target ? "●" : label), std::string::npos) << g.name;
        EXPECT_NE(drawn[qubits.back()].find(control_target && qubits.size() == 2 ? "⊕" : label),
                  std::string::npos)
            << g.name;
    }
}

}  // namespace
