// Expansion of one gate call into concrete gates on global qubits: built-in
// gates first, then user definitions, whose bodies are expanded recursively
// with the call's parameters and qubits bound.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "quantum/qasm/builtin.hpp"
#include "quantum/qasm/error.hpp"
#include "quantum/qasm/expression.hpp"
#include "quantum/qasm/parser.hpp"

namespace tesvi_quantum::qasm::parser {

// A gate whose body calls itself, directly or not, must end in an error
// rather than exhaust the stack.
inline constexpr uint64_t MAX_GATE_NESTING = 64;

// Nested definitions multiply: ten gates that each call the previous one
// twice give 2^10 gates from one call, and one call of a gate whose body is a
// long expression evaluates all of it again. So a parse may produce and
// spend only so much per byte of its text, and at least the MAX_ figures.
//
// Work is counted in units of about a nanosecond, the units of the
// interruption budget, by what expansion really does: every gate call read
// (its split, parameters and operands) costs a fixed part and a part per
// byte, every call of a user gate the bindings it copies, and every gate a
// body produces its construction. A gate the text spells out at top level
// is paid for by its length. A plain text of one gate a line costs about
// 100 units a byte, so the work a text may buy stays within a few times the
// cost of reading a plain text as long.
//
// A short text may still spend the floor: about a quarter of a second, or a
// quarter of a million gates from bodies, so that a small file calling a
// gate of its own a thousand times is not refused. Texts of a megabyte or
// more pay by their length.
inline constexpr uint64_t MAX_INSTRUCTIONS = 1 << 20;
inline constexpr uint64_t MAX_EXPANSION_WORK = 1 << 28;
// A plain text of Toffoli calls has 0.75 instructions a byte.
inline constexpr uint64_t INSTRUCTIONS_PER_BYTE = 1;
inline constexpr uint64_t WORK_PER_BYTE = 256;
inline constexpr uint64_t STATEMENT_WORK = 128;
inline constexpr uint64_t STATEMENT_BYTE_WORK = 16;
inline constexpr uint64_t BINDING_WORK = 96;
inline constexpr uint64_t INSTRUCTION_WORK = 640;

// The work of reading one gate call of `bytes` bytes.
constexpr uint64_t statement_work(uint64_t bytes) {
    return STATEMENT_WORK + STATEMENT_BYTE_WORK * bytes;
}

// What one expansion reads; it never changes any of it. Each user-gate call
// expands its body in a new context with extended copies of the bindings.
struct ExpansionContext {
    const RegisterTable& qregs;
    const GateDefinitions& gate_definitions;
    QubitBindings qubit_bindings;
    ParamBindings param_bindings;
    uint64_t depth = 0;  // user-gate calls enclosing this expansion
};

// What is left to spend, shared by all expansions of one parse, and the
// bounds it started from, which the errors name. Work taken also counts
// towards the next poll for an interruption.
struct ExpansionBudget {
    uint64_t instructions = MAX_INSTRUCTIONS;
    uint64_t work = MAX_EXPANSION_WORK;
    uint64_t instruction_bound = instructions;
    uint64_t work_bound = work;

    // The budget of a parse of `bytes` of text.
    static ExpansionBudget for_text(uint64_t bytes);

    Result<void> take_instructions(uint64_t line, uint64_t count);
    Result<void> take_work(uint64_t line, uint64_t units);
};

Result<std::vector<GateApplication>> expand_gate(uint64_t line, std::string_view text,
                                                 const ExpansionContext& context,
                                                 ExpansionBudget& budget);

// The same with a budget of its own.
Result<std::vector<GateApplication>> expand_gate(uint64_t line, std::string_view text,
                                                 const ExpansionContext& context);

}  // namespace tesvi_quantum::qasm::parser
