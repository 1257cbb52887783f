/*
 * Reads OpenQASM 2.0 text into a Circuit in two passes over the scanned statements. After the
 * exact header, declare records every qreg, creg and gate definition into a Program and only lists
 * the other statements. create_circuit then sizes the circuit from the register totals, and a
 * Builder appends the listed operations in text order. Each operation resolves its operands
 * through the register tables, expands gate calls against the definitions, and charges a shared
 * ExpansionBudget and a countdown of conditional bits before the circuit's checked builder runs.
 * The first failure ends the read and is returned.
 */
#include "quantum/qasm/parser.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/internal_fault.hpp"
#include "common/interrupt.hpp"
#include "common/text.hpp"
#include "quantum/qasm/expansion.hpp"
#include "quantum/qasm/scanner.hpp"

namespace tesvi_quantum::qasm::parser {

namespace text = tesvi::text;
namespace {

using circuit::Circuit;
using text::starts_with;
using text::trim;

// The declarations of the whole program, gathered before any operation runs.
struct Program {
    // Quantum and classical registers are numbered in separate index spaces, and each declaration
    // takes the offsets after all earlier ones of its kind.
    RegisterTable qregs;
    RegisterTable cregs;
    GateDefinitions gate_definitions;
    // Register size totals; they saturate, since anything near the limit of
    // 64 bits is far past the qubit and classical-bit bounds anyway.
    uint64_t num_qubits = 0;
    uint64_t num_classical_bits = 0;
    // Pointers into the statement vector that parse_qasm owns, so that vector must outlive the
    // Program; they stay in text order.
    std::vector<const Statement*> operations;
};

uint64_t saturating_add(uint64_t a, uint64_t b) {
    // For example, a = UINT64_MAX - 1 and b = 5 give UINT64_MAX instead of wrapping to 3.
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

Result<void> declare_register(const Statement& s, std::string_view rest, RegisterTable& table,
                              uint64_t& next_offset) {
    // rest still begins with the space after the keyword, which trim drops; the bracketed number
    // is read as the register's size.
    const Result<IndexedIdentifier> id = parse_indexed_identifier(s.line, trim(rest));
    TESVI_TRY(id);
    // A repeated name replaces its entry, but the total still grows, so earlier offsets stay
    // taken: "qreg a[2]; qreg b[3]" gives a {0, 2}, b {2, 3} and five qubits.
    table.insert_or_assign(std::string(id->name), Register{next_offset, id->index});
    next_offset = saturating_add(next_offset, id->index);
    return {};
}

// "gate name(params) qubits { body }". The body is not read here: a faulty
// statement in it is reported where the gate is used.
Result<void> define_gate(const Statement& s, std::string_view rest, GateDefinitions& definitions) {
    rest = trim(rest);
    const size_t brace = rest.find('{');
    if (brace == std::string_view::npos)
        return parse_error(s.line, "gate definition must contain '{'");
    std::string_view body = trim(rest.substr(brace + 1));
    while (body.ends_with('}')) body.remove_suffix(1);
    body = trim(body);

    // The header must have operands after its name, so a gate with no qubit list fails here.
    const Result<GateStatement> header = split_gate_statement(s.line, trim(rest.substr(0, brace)));
    TESVI_TRY(header);
    const CallHead head = split_call_head(header->head);

    GateDefinition definition;
    for (std::string_view p : head.params) definition.params.emplace_back(p);
    for (std::string_view q : split_arguments(header->operands)) definition.qubits.emplace_back(q);
    // The <= bound reads the text after the last ';': "a;b" yields "a" and then "b", and an empty
    // body yields nothing.
    for (size_t start = 0; start <= body.size();) {
        const size_t end = std::min(body.find(';', start), body.size());
        const std::string_view statement = trim(body.substr(start, end - start));
        if (!statement.empty()) definition.body.emplace_back(statement);
        start = end + 1;
    }
    // Gate names are matched case-insensitively, and a later definition of the same name replaces
    // the earlier one.
    definitions.insert_or_assign(text::ascii_lower(head.name), std::move(definition));
    return {};
}

// Keywords take exactly one space after them; anything else is an operation.
Result<void> declare(const Statement& s, Program& program) {
    const std::string_view t = s.text;
    tesvi::interrupt::spend(READ_WORK * t.size());
    // Only this exact text is accepted, with a single space and no other spelling.
    if (starts_with(t, "include ")) {
        if (t != "include \"qelib1.inc\"")
            return parse_error(s.line, "only include \"qelib1.inc\" is supported");
        return {};
    }
    if (starts_with(t, "qreg "))
        return declare_register(s, t.substr(4), program.qregs, program.num_qubits);
    if (starts_with(t, "creg "))
        return declare_register(s, t.substr(4), program.cregs, program.num_classical_bits);
    if (starts_with(t, "gate ")) return define_gate(s, t.substr(4), program.gate_definitions);
    // Operations only run after every declaration has been read, so a register or gate declared
    // later in the text is already known to an earlier call.
    program.operations.push_back(&s);
    return {};
}

Result<Circuit> create_circuit(const Program& program) {
    if (program.num_qubits == 0) return parse_error(1, "at least one qreg declaration is required");
    // The qubit count is judged first; an oversized classical register gets
    // the reader's own wording.
    auto circuit = Circuit::create(program.num_qubits,
                                   std::min(program.num_classical_bits, MAX_CLASSICAL_BITS));
    if (!circuit) return parse_error(1, circuit.error().message());
    // With MAX_CLASSICAL_BITS + 1 bits and a valid qubit count, create succeeds on the capped
    // count and this message reports the real total.
    if (program.num_classical_bits > MAX_CLASSICAL_BITS)
        return parse_error(1, "Circuit exceeds maximum classical bit count (" +
                                  std::to_string(program.num_classical_bits) + " > " +
                                  std::to_string(MAX_CLASSICAL_BITS) + ")");
    return std::move(*circuit);
}

// Hostile text can name a whole register thousands of times in one barrier.
// A list with a repeat fails the builder's check on the repeated qubit whose
// first occurrence comes earliest, so the first occurrences followed by one
// more copy of each repeated qubit get the same verdict from at most twice
// the qubit count.
class BarrierList {
  public:
    // Both flags are indexed by global qubit, one entry per qubit of the circuit.
    explicit BarrierList(uint64_t num_qubits) : seen_(num_qubits), repeated_(num_qubits) {}

    void add(uint64_t qubit) {
        // Qubits come from resolved references or declared register ranges, so an index past the
        // circuit counts as an internal fault and is thrown, not returned.
        if (qubit >= seen_.size())
            throw tesvi::InternalFault("barrier qubit " + std::to_string(qubit) +
                                       " outside the declared registers");
        if (seen_[qubit]) {
            repeated_[qubit] = true;
        } else {
            seen_[qubit] = true;
            first_.push_back(qubit);
        }
    }

    // Adding 2, 0, 2, 0, 2 gives first_ [2, 0]; both are repeated, so the result is [2, 0, 2, 0].
    std::vector<uint64_t> finish() && {
        const size_t distinct = first_.size();
        for (size_t i = 0; i < distinct; ++i)
            if (repeated_[first_[i]]) first_.push_back(first_[i]);
        return std::move(first_);
    }

  private:
    std::vector<bool> seen_, repeated_;
    std::vector<uint64_t> first_;
};

// The operation phase: the circuit under construction and what it may still take.
class Builder {
  public:
    // The builder keeps a reference to program, which must outlive it; the expansion budget scales
    // with the source's byte count.
    Builder(const Program& program, Circuit circuit, uint64_t text_bytes)
        : program_(program),
          circuit_(std::move(circuit)),
          top_level_{program.qregs, program.gate_definitions, {}, {}},
          budget_(ExpansionBudget::for_text(text_bytes)) {}

    Result<void> parse_statement(const Statement& s) {
        const std::string_view t = s.text;
        // The substr keeps the space after the keyword, and each handler trims it off.
        if (starts_with(t, "measure ")) return measure(s.line, t.substr(7));
        if (starts_with(t, "barrier ")) return barrier(s.line, t.substr(7));
        if (starts_with(t, "if(") || starts_with(t, "if (")) return conditional(s.line, t);
        return gate_call(s.line, t);
    }

    Circuit finish() && { return std::move(circuit_); }

  private:
    // A builder's error fails the statement with the builder's own text.
    static Result<void> built(uint64_t line, const error::Result<Circuit&>& result) {
        if (!result) return parse_error(line, result.error().message());
        return {};
    }

    // Names bound in top_level_ are looked up first, then "name[index]" in the quantum registers.
    Result<uint64_t> qubit(uint64_t line, std::string_view operand) const {
        return resolve_quantum_reference(line, operand, program_.qregs, top_level_.qubit_bindings);
    }

    // Measurements and barriers expand nothing, but count towards the next
    // poll for an interruption like any statement read.
    Result<void> measure(uint64_t line, std::string_view rest) {
        tesvi::interrupt::spend(statement_work(rest.size()));
        rest = trim(rest);
        const size_t arrow = rest.find("->");
        if (arrow == std::string_view::npos) return parse_error(line, "measurement must use '->'");
        const Result<uint64_t> q = qubit(line, trim(rest.substr(0, arrow)));
        TESVI_TRY(q);
        const Result<uint64_t> c =
            resolve_register_reference(line, trim(rest.substr(arrow + 2)), program_.cregs);
        TESVI_TRY(c);
        // The instruction is charged only after both operands resolve, and a refused charge leaves
        // the circuit unchanged.
        TESVI_TRY(budget_.take_instructions(line, 1));
        return built(line, circuit_.measure_into(*q, *c));
    }

    Result<void> barrier(uint64_t line, std::string_view rest) {
        tesvi::interrupt::spend(statement_work(rest.size()));
        BarrierList list(circuit_.num_qubits());
        for (std::string_view argument : split_arguments(trim(rest))) {
            // A bracketed argument is one qubit, and a bare name stands for every qubit of that
            // register.
            if (argument.find('[') != std::string_view::npos) {
                const Result<uint64_t> q = qubit(line, argument);
                TESVI_TRY(q);
                list.add(*q);
                continue;
            }
            const auto reg = program_.qregs.find(argument);
            if (reg == program_.qregs.end())
                return fail(QasmError::UndeclaredRegister{std::string(argument)});
            for (uint64_t i = 0; i < reg->second.size; ++i) list.add(reg->second.offset + i);
        }
        TESVI_TRY(budget_.take_instructions(line, 1));
        return built(line, circuit_.barrier(std::move(list).finish()));
    }

    // "if(creg==value) call": the gate runs when the whole register equals the value.
    Result<void> conditional(uint64_t line, std::string_view t) {
        // The first ')' ends the condition, so parentheses in the call stay in the call: "if(c==1)
        // rx(0.5) q[0]" gives condition "c==1" and call "rx(0.5) q[0]".
        const size_t open = t.find('(');
        const size_t close = t.find(')');
        if (close == std::string_view::npos)
            return parse_error(line, "conditional statement missing ')'");
        const std::string_view condition = trim(t.substr(open + 1, close - open - 1));
        const std::string_view call = trim(t.substr(close + 1));

        const size_t equals = condition.find("==");
        if (equals == std::string_view::npos) return parse_error(line, "conditional must use '=='");
        const std::string_view name = trim(condition.substr(0, equals));
        const auto reg = program_.cregs.find(name);
        if (reg == program_.cregs.end())
            return fail(QasmError::UndeclaredRegister{std::string(name)});
        const auto value = text::parse_unsigned(trim(condition.substr(equals + 2)));
        if (!value) return parse_error(line, "conditional value must be an integer");

        Result<std::vector<GateApplication>> apps = expand_gate(line, call, top_level_, budget_);
        TESVI_TRY(apps);
        if (apps->empty()) return {};  // nothing to condition; skip listing the register
        std::vector<uint64_t> bits(reg->second.size);
        for (uint64_t i = 0; i < bits.size(); ++i) bits[i] = reg->second.offset + i;
        // Each application lists the whole register: an 8-bit register and a call expanding to
        // three gates take 24 bits from the countdown.
        for (GateApplication& app : *apps) {
            if (bits.size() > conditional_bits_)
                return parse_error(line, "conditionals would list more than " +
                                             std::to_string(MAX_CONDITIONAL_BITS) +
                                             " classical bits");
            conditional_bits_ -= bits.size();
            auto r = circuit_.conditional_gate(bits, *value, std::move(app.gate), app.qubits);
            TESVI_TRY(built(line, r));
        }
        return {};
    }

    Result<void> gate_call(uint64_t line, std::string_view t) {
        Result<std::vector<GateApplication>> apps = expand_gate(line, t, top_level_, budget_);
        TESVI_TRY(apps);
        for (GateApplication& app : *apps)
            TESVI_TRY(built(line, circuit_.custom_gate(std::move(app.gate), app.qubits)));
        return {};
    }

    const Program& program_;
    Circuit circuit_;
    const ExpansionContext top_level_;
    ExpansionBudget budget_;
    // One countdown shared by every conditional in the program, never refilled.
    uint64_t conditional_bits_ = MAX_CONDITIONAL_BITS;
};

}  // namespace

Result<Circuit> parse_qasm(std::string_view source) {
    // Line breaks survive comment removal, so statement line numbers match the source.
    const std::string text = remove_comments(source);
    const Result<std::vector<Statement>> statements = scan_statements(text);
    TESVI_TRY(statements);
    if (statements->empty()) return parse_error(1, "missing OPENQASM header");
    const Statement& header = statements->front();
    if (header.text != "OPENQASM 2.0")
        return parse_error(header.line, "expected 'OPENQASM 2.0;' header");

    Program program;
    // Statement 0 is the header; the declaration pass stops at the first failing statement.
    for (size_t i = 1; i < statements->size(); ++i) TESVI_TRY(declare((*statements)[i], program));

    Result<Circuit> circuit = create_circuit(program);
    TESVI_TRY(circuit);
    Builder builder(program, std::move(*circuit), source.size());
    for (const Statement* s : program.operations) TESVI_TRY(builder.parse_statement(*s));
    return std::move(builder).finish();
}

std::vector<std::string_view> split_arguments(std::string_view text) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    auto close_piece = [&](size_t end) {
        const std::string_view piece = trim(text.substr(start, end - start));
        if (!piece.empty()) pieces.push_back(piece);
        start = end + 1;
    };
    uint64_t depth = 0;
    // Commas count only at depth zero: "a, f(b,c) ,d" splits into "a", "f(b,c)" and "d".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')')
            depth -= depth > 0;
        else if (text[i] == ',' && depth == 0)
            close_piece(i);
    }
    // The text after the last comma forms the final piece, and so does the whole text when there
    // is no comma.
    close_piece(text.size());
    return pieces;
}

Result<GateStatement> split_gate_statement(uint64_t line, std::string_view text) {
    // A split point qualifies when something visible follows it.
    const size_t visible_end = text::trim_end(text).size();
    uint64_t depth = 0;
    for (size_t i = 0; i < visible_end; ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')')
            depth -= depth > 0;
        else if (depth == 0 && text::white_space_at(text, i))
            return GateStatement{trim(text.substr(0, i)), trim(text.substr(i))};
    }
    return parse_error(line, "gate statement requires operands");
}

CallHead split_call_head(std::string_view head) {
    const size_t open = head.find('(');
    if (open == std::string_view::npos) return {trim(head), {}};
    // Without a ')' after the '(', everything after the '(' is taken as the arguments.
    const size_t close = head.rfind(')');
    const std::string_view inside = close == std::string_view::npos || close < open
                                        ? head.substr(open + 1)
                                        : head.substr(open + 1, close - open - 1);
    return {trim(head.substr(0, open)), split_arguments(inside)};
}

Result<IndexedIdentifier> parse_indexed_identifier(uint64_t line, std::string_view text) {
    auto error = [&](std::string message) {
        // The offending text is appended in quotes to every message.
        message.append("'").append(text).append("'");
        return parse_error(line, std::move(message));
    };
    const size_t open = text.find('[');
    if (open == std::string_view::npos) return error("expected indexed identifier, got ");
    const size_t close = text.rfind(']');
    if (close == std::string_view::npos || close < open) return error("expected closing ']' in ");
    const auto index = text::parse_unsigned(trim(text.substr(open + 1, close - open - 1)));
    if (!index) return error("invalid register index in ");
    return IndexedIdentifier{trim(text.substr(0, open)), *index};
}

Result<uint64_t> resolve_register_reference(uint64_t line, std::string_view text,
                                            const RegisterTable& table) {
    const Result<IndexedIdentifier> id = parse_indexed_identifier(line, text);
    TESVI_TRY(id);
    const auto reg = table.find(id->name);
    if (reg == table.end()) return fail(QasmError::UndeclaredRegister{std::string(id->name)});
    // With q at offset 2 and size 4, "q[3]" resolves to 5, and "q[4]" is out of range.
    if (id->index >= reg->second.size)
        return fail(
            QasmError::RegisterIndexOutOfRange{std::string(id->name), id->index, reg->second.size});
    return reg->second.offset + id->index;
}

Result<uint64_t> resolve_quantum_reference(uint64_t line, std::string_view text,
                                           const RegisterTable& qregs,
                                           const QubitBindings& qubit_bindings) {
    // Bindings match the operand's exact text, before any "name[index]" parsing.
    if (const auto bound = qubit_bindings.find(text); bound != qubit_bindings.end())
        return bound->second;
    return resolve_register_reference(line, text, qregs);
}

}  // namespace tesvi_quantum::qasm::parser
