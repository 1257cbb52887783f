/*
 * Expands one gate-call statement into concrete gate applications. expand_into reads the
 * statement, evaluates its parameters against the current parameter bindings and resolves its
 * operands to global qubits. It then tries a built-in gate, and otherwise a user definition, whose
 * body statements are expanded recursively in a new context with the call's values bound. One
 * ExpansionBudget is passed by reference through the whole recursion and is charged for reading
 * each statement, for the bindings each user call copies and for each built-in gate produced
 * inside a body. Running out of either counter, or nesting past MAX_GATE_NESTING, ends expansion
 * with an error.
 */
#include "quantum/qasm/expansion.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "common/interrupt.hpp"
#include "common/text.hpp"

namespace tesvi_quantum::qasm::parser {

namespace text = tesvi::text;
namespace {

using std::to_string;
using Applications = std::vector<GateApplication>;

// Texts are evaluated in order and the first error is returned, so later parameters are never
// evaluated.
Result<std::vector<double>> evaluate_params(uint64_t line,
                                            const std::vector<std::string_view>& texts,
                                            const ParamBindings& bindings) {
    std::vector<double> values;
    values.reserve(texts.size());
    for (std::string_view text : texts) {
        Result<double> value = evaluate_expression(line, text, bindings);
        TESVI_TRY(value);
        values.push_back(*value);
    }
    return values;
}

// Each operand is resolved against the registers and the qubit names bound by enclosing calls; the
// first operand that fails stops the loop.
Result<std::vector<uint64_t>> resolve_operands(uint64_t line, std::string_view operands,
                                               const ExpansionContext& context) {
    std::vector<uint64_t> qubits;
    for (std::string_view operand : split_arguments(operands)) {
        Result<uint64_t> qubit =
            resolve_quantum_reference(line, operand, context.qregs, context.qubit_bindings);
        TESVI_TRY(qubit);
        qubits.push_back(*qubit);
    }
    return qubits;
}

// Parameters are checked before operands, so a call wrong in both reports only the parameter
// count.
Result<void> check_call(uint64_t line, const std::string& name, const GateDefinition& definition,
                        size_t values, size_t qubits) {
    if (definition.params.size() != values)
        return parse_error(line, "gate '" + name + "' expects " +
                                     to_string(definition.params.size()) + " parameters, got " +
                                     to_string(values));
    if (definition.qubits.size() != qubits)
        return parse_error(line, "gate '" + name + "' expects " +
                                     to_string(definition.qubits.size()) + " operands, got " +
                                     to_string(qubits));
    return {};
}

// Declared ahead because expand_into and expand_definition call each other.
Result<void> expand_into(uint64_t line, std::string_view text, const ExpansionContext& context,
                         ExpansionBudget& budget, Applications& out);

// What one call copies: every binding in force, and the names it binds,
// each a node and its name's bytes.
uint64_t binding_work(const GateDefinition& definition, const ExpansionContext& context) {
    // Example: a definition with parameter "theta" and qubits "a" and "b", called with no bindings
    // in force, costs (96+5) + (96+1) + (96+1) = 295 units.
    uint64_t work = 0;
    auto add = [&](const std::string& name) { work += BINDING_WORK + name.size(); };
    for (const std::string& n : definition.params) add(n);
    for (const std::string& n : definition.qubits) add(n);
    for (const auto& [n, q] : context.qubit_bindings) add(n);
    for (const auto& [n, v] : context.param_bindings) add(n);
    return work;
}

Result<void> expand_definition(uint64_t line, const std::string& name,
                               const GateDefinition& definition, const std::vector<double>& values,
                               const std::vector<uint64_t>& qubits, const ExpansionContext& context,
                               ExpansionBudget& budget, Applications& out) {
    // Depth starts at 0 and grows by one per user call, so it reaches the limit exactly and at
    // most 64 user calls can enclose a statement.
    if (context.depth == MAX_GATE_NESTING)
        return parse_error(line, "gate '" + name + "' nested more than " +
                                     to_string(MAX_GATE_NESTING) + " calls deep");
    // Charged before the copy, so a call the budget cannot pay for copies nothing.
    TESVI_TRY(budget.take_work(line, binding_work(definition, context)));

    // The inner context starts from copies of the outer bindings, so outer names stay visible
    // unless the call rebinds them. The caller's context is left as it was for the statements that
    // follow.
    ExpansionContext inner{context.qregs, context.gate_definitions, context.qubit_bindings,
                           context.param_bindings, context.depth + 1};
    inner.param_bindings.reserve(inner.param_bindings.size() + values.size());
    inner.qubit_bindings.reserve(inner.qubit_bindings.size() + qubits.size());
    // A name repeated in the argument list keeps its later value.
    for (size_t i = 0; i < values.size(); ++i)
        inner.param_bindings.insert_or_assign(definition.params[i], values[i]);
    for (size_t i = 0; i < qubits.size(); ++i)
        inner.qubit_bindings.insert_or_assign(definition.qubits[i], qubits[i]);

    // Body statements keep the call's line, so any error inside a body points at the call, and
    // their gates are appended to out in body order.
    for (const std::string& statement : definition.body)
        TESVI_TRY(expand_into(line, statement, inner, budget, out));
    return {};
}

// Errors come in a fixed order: the statement split, then parameters, then
// operands, and only then an unknown gate or a wrong argument count.
Result<void> expand_into(uint64_t line, std::string_view text, const ExpansionContext& context,
                         ExpansionBudget& budget, Applications& out) {
    // Reading is paid for before splitting, so even a statement that fails to parse costs
    // something; a 20-byte statement costs 128 + 16*20 = 448 units.
    TESVI_TRY(budget.take_work(line, statement_work(text.size())));
    const Result<GateStatement> statement = split_gate_statement(line, text);
    TESVI_TRY(statement);
    const CallHead head = split_call_head(statement->head);
    const std::string name = text::ascii_lower(head.name);

    const Result<std::vector<double>> values =
        evaluate_params(line, head.params, context.param_bindings);
    TESVI_TRY(values);
    const Result<std::vector<uint64_t>> qubits =
        resolve_operands(line, statement->operands, context);
    TESVI_TRY(qubits);

    // Built-ins are tried first, so a user definition with a built-in's name and the same shape is
    // never reached.
    if (auto builtin = builtin_gate(name, *values, *qubits)) {
        TESVI_TRY(budget.take_instructions(line, builtin->size()));
        // Top-level gates are already paid for by the text's length, so construction work is
        // charged only inside bodies; a ccx in a body takes 15 instructions and 15*640 = 9600
        // units.
        if (context.depth > 0)
            TESVI_TRY(budget.take_work(line, INSTRUCTION_WORK * builtin->size()));
        out.insert(out.end(), std::make_move_iterator(builtin->begin()),
                   std::make_move_iterator(builtin->end()));
        return {};
    }
    // Looked up by the lowercased name.
    const auto it = context.gate_definitions.find(name);
    if (it == context.gate_definitions.end()) return fail(QasmError::UnknownGate{name});
    TESVI_TRY(check_call(line, name, it->second, values->size(), qubits->size()));
    return expand_definition(line, name, it->second, *values, *qubits, context, budget, out);
}

}  // namespace

// The floors and the per-byte rates meet at one mebibyte: 2^20 bytes give 2^20 instructions and
// 256*2^20 = 2^28 work units, which equal the floors. The remaining counts start equal to the
// bounds.
ExpansionBudget ExpansionBudget::for_text(uint64_t bytes) {
    // A text held in memory is far below 2^56 bytes: the products cannot wrap.
    const uint64_t instructions = std::max(MAX_INSTRUCTIONS, INSTRUCTIONS_PER_BYTE * bytes);
    const uint64_t work = std::max(MAX_EXPANSION_WORK, WORK_PER_BYTE * bytes);
    return {instructions, work, instructions, work};
}

Result<void> ExpansionBudget::take_instructions(uint64_t line, uint64_t count) {
    // Checked before subtracting, so the counter never wraps, and a refused take leaves the budget
    // unchanged.
    if (count > instructions)
        return parse_error(
            line, "circuit would exceed " + to_string(instruction_bound) + " instructions");
    instructions -= count;
    return {};
}

Result<void> ExpansionBudget::take_work(uint64_t line, uint64_t units) {
    if (units > work)
        return parse_error(line, "gate expansion exceeds " + to_string(work_bound) + " steps");
    work -= units;
    // Reported to the interruption budget only after the take succeeds.
    tesvi::interrupt::spend(units);
    return {};
}

Result<Applications> expand_gate(uint64_t line, std::string_view text,
                                 const ExpansionContext& context, ExpansionBudget& budget) {
    // Shared by the whole recursion; on an error the partial gates are dropped with it.
    Applications out;
    TESVI_TRY(expand_into(line, text, context, budget, out));
    return out;
}

Result<Applications> expand_gate(uint64_t line, std::string_view text,
                                 const ExpansionContext& context) {
    // A default budget has only the floors: 2^20 instructions and 2^28 work units.
    ExpansionBudget budget;
    return expand_gate(line, text, context, budget);
}

}  // namespace tesvi_quantum::qasm::parser
