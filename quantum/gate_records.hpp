// One record per named gate: its name, width, parameters, matrix, OpenQASM
// form, drawing and Python method. The constructors of gate.hpp, the OpenQASM
// reader and writer, the drawing and the Python class Circuit all read these
// records, so a gate is added by adding its record and its constructor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quantum/gate.hpp"

namespace tesvi_quantum::gate {

// How a gate's name carries its parameters.
enum class NameForm : uint8_t {
    Plain,     // the name alone: "H"
    Angles,    // each angle's angle_text, in parentheses: "Rx(0.500)", "U3(0.100,0.200,0.300)"
    Exponent,  // k in decimal: "CR3"
};

// What a gate's column of the drawing shows on its qubits.
enum class Drawing : uint8_t {
    Label,          // "[name]" on each of them
    ControlTarget,  // a control dot on the first, the target circle on the second
};

// The constructor that makes the gate and its matrix. The alternative it holds
// says what the gate is made from: nothing, one angle, three angles, or an
// unsigned exponent.
using Constructor = std::variant<Gate (*)(), Gate (*)(double), Gate (*)(double, double, double),
                                 Gate (*)(uint64_t)>;

struct Record {
    // The whole name of a plain gate; the part before the parameters of the others.
    std::string_view name;
    NameForm name_form = NameForm::Plain;
    uint64_t num_qubits = 1;
    Constructor make;
    // The OpenQASM 2.0 keyword: the writer's statement and the reader's built-in
    // with the same parameters. Empty when the gate has no statement.
    std::string_view qasm = {};
    Drawing drawing = Drawing::Label;
    // The Python Circuit method that appends the gate, the names of its
    // arguments (the qubits, then the parameters) and its doc text.
    const char* method = nullptr;
    std::array<const char*, 4> arguments{};
    const char* doc = nullptr;

    constexpr size_t num_parameters() const {
        constexpr size_t by_constructor[] = {0, 1, 3, 1};
        return by_constructor[make.index()];
    }
    constexpr size_t num_arguments() const { return num_qubits + num_parameters(); }
};

namespace records {

inline constexpr Record H{.name = "H",
                          .make = &h,
                          .qasm = "h",
                          .method = "h",
                          .arguments = {"qubit"},
                          .doc = "Apply a Hadamard gate."};
inline constexpr Record S{.name = "S",
                          .make = &s,
                          .qasm = "s",
                          .method = "s",
                          .arguments = {"qubit"},
                          .doc = "Apply an S gate."};
inline constexpr Record T{.name = "T",
                          .make = &t,
                          .qasm = "t",
                          .method = "t",
                          .arguments = {"qubit"},
                          .doc = "Apply a T gate."};
inline constexpr Record X{.name = "X",
                          .make = &x,
                          .qasm = "x",
                          .method = "x",
                          .arguments = {"qubit"},
                          .doc = "Apply a Pauli-X gate."};
inline constexpr Record Y{.name = "Y",
                          .make = &y,
                          .qasm = "y",
                          .method = "y",
                          .arguments = {"qubit"},
                          .doc = "Apply a Pauli-Y gate."};
inline constexpr Record Z{.name = "Z",
                          .make = &z,
                          .qasm = "z",
                          .method = "z",
                          .arguments = {"qubit"},
                          .doc = "Apply a Pauli-Z gate."};
inline constexpr Record SX{.name = "SX",
                           .make = &sx,
                           .method = "sx",
                           .arguments = {"qubit"},
                           .doc = "Apply a square-root X gate."};
inline constexpr Record Sdg{.name = "Sdg",
                            .make = &sdg,
                            .qasm = "sdg",
                            .method = "sdg",
                            .arguments = {"qubit"},
                            .doc = "Apply an S-dagger gate."};
inline constexpr Record Tdg{.name = "Tdg",
                            .make = &tdg,
                            .qasm = "tdg",
                            .method = "tdg",
                            .arguments = {"qubit"},
                            .doc = "Apply a T-dagger gate."};
inline constexpr Record Rx{.name = "Rx",
                           .name_form = NameForm::Angles,
                           .make = &rx,
                           .qasm = "rx",
                           .method = "rx",
                           .arguments = {"qubit", "theta"},
                           .doc = "Apply an Rx rotation in radians."};
inline constexpr Record Ry{.name = "Ry",
                           .name_form = NameForm::Angles,
                           .make = &ry,
                           .qasm = "ry",
                           .method = "ry",
                           .arguments = {"qubit", "theta"},
                           .doc = "Apply an Ry rotation in radians."};
inline constexpr Record Rz{.name = "Rz",
                           .name_form = NameForm::Angles,
                           .make = &rz,
                           .qasm = "rz",
                           .method = "rz",
                           .arguments = {"qubit", "theta"},
                           .doc = "Apply an Rz rotation in radians."};
inline constexpr Record U3{.name = "U3",
                           .name_form = NameForm::Angles,
                           .make = &u3,
                           .qasm = "u3",
                           .method = "u3",
                           .arguments = {"qubit", "theta", "phi", "lambda"},
                           .doc = "Apply a generic U3 rotation."};

inline constexpr Record CNOT{.name = "CNOT",
                             .num_qubits = 2,
                             .make = &cnot,
                             .qasm = "cx",
                             .drawing = Drawing::ControlTarget,
                             .method = "cnot",
                             .arguments = {"control", "target"},
                             .doc = "Apply a controlled-NOT gate."};
inline constexpr Record CY{.name = "CY",
                           .num_qubits = 2,
                           .make = &cy,
                           .method = "cy",
                           .arguments = {"control", "target"},
                           .doc = "Apply a controlled-Y gate."};
inline constexpr Record CZ{.name = "CZ",
                           .num_qubits = 2,
                           .make = &cz,
                           .qasm = "cz",
                           .method = "cz",
                           .arguments = {"control", "target"},
                           .doc = "Apply a controlled-Z gate."};
inline constexpr Record SWAP{.name = "SWAP",
                             .num_qubits = 2,
                             .make = &swap,
                             .qasm = "swap",
                             .method = "swap",
                             .arguments = {"q0", "q1"},
                             .doc = "Apply a SWAP gate."};
inline constexpr Record CRk{.name = "CR",
                            .name_form = NameForm::Exponent,
                            .num_qubits = 2,
                            .make = &crk,
                            .qasm = "crk",
                            .method = "crk",
                            .arguments = {"control", "target", "k"},
                            .doc = "Apply a controlled phase rotation by `2*pi / 2^k`."};
inline constexpr Record Rzz{.name = "Rzz",
                            .name_form = NameForm::Angles,
                            .num_qubits = 2,
                            .make = &rzz,
                            .method = "rzz",
                            .arguments = {"q0", "q1", "theta"},
                            .doc = "Apply an RZZ interaction in radians."};

}  // namespace records

inline constexpr const Record* RECORDS[] = {
    &records::H,  &records::S,    &records::T,   &records::X,    &records::Y,
    &records::Z,  &records::SX,   &records::Sdg, &records::Tdg,  &records::Rx,
    &records::Ry, &records::Rz,   &records::U3,  &records::CNOT, &records::CY,
    &records::CZ, &records::SWAP, &records::CRk, &records::Rzz,
};

// Every record names exactly as many arguments as its gate takes.
constexpr bool names_its_arguments(const Record& r) {
    for (size_t i = 0; i < r.arguments.size(); ++i)
        if ((r.arguments[i] != nullptr) != (i < r.num_arguments())) return false;
    return true;
}
static_assert([] {
    for (const Record* r : RECORDS)
        if (!names_its_arguments(*r)) return false;
    return true;
}());

// The name of a gate made from these angles: "Rx(0.500)".
std::string angles_name(const Record& r, std::initializer_list<double> angles);
// The name of a gate made from the exponent k: "CR3".
std::string exponent_name(const Record& r, uint64_t k);

// A name in the form some record gives its gates, with the parameter text it
// carries: "0.500" for "Rx(0.500)", "3" for "CR3", nothing for "H".
struct NamedGate {
    const Record* record;
    std::string_view parameters;
};

// The record whose name form the name has, or nothing. Only the form counts,
// so "Rx(abc)" is an Rx name and "CR3^dagger" none.
std::optional<NamedGate> recognise(std::string_view name);

}  // namespace tesvi_quantum::gate
