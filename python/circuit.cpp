// The Python class Circuit: each member converts its arguments, calls the
// library builder or reader of the same name and converts the result.
#include <string>
#include <unordered_map>

#include "python/binding/call.hpp"
#include "python/classes.hpp"
#include "quantum/gate_records.hpp"
#include "quantum/keyed_hash.hpp"
#include "quantum/qasm/serializer.hpp"

namespace tesvi_python {
namespace {

using tesvi_quantum::circuit::Circuit;
using tesvi_quantum::error::Result;
using tesvi_quantum::error::TesviError;
namespace gate = tesvi_quantum::gate;
namespace records = tesvi_quantum::gate::records;

// A gate's builder method takes its record's argument names and doc text.
template <size_t N>
struct ParamList {
    // A C array cannot be returned from a function, so the lambda below returns it wrapped in this
    // struct; N is a gate record's argument count.
    Param list[N];
};
template <const gate::Record& R>
constexpr auto kGateParams = [] {
    // Built at compile time: a record with two arguments gives two required parameters, named and
    // ordered as in the record.
    ParamList<R.num_arguments()> out{};
    for (size_t i = 0; i < R.num_arguments(); ++i) out.list[i] = required(R.arguments[i]);
    return out;
}();
// The Python name and doc come from the record, while the C++ builder is chosen separately in
// gate_method.
template <const gate::Record& R>
constexpr Signature kGateMethod{"Circuit", R.method, kGateParams<R>.list, R.doc};

// Record and Circuit member are paired by hand in the methods table; the record supplies only the
// name, parameters and doc.
template <const gate::Record& R, auto Builder>
PyMethodDef gate_method() {
    return method<kGateMethod<R>, Builder>();
}

// Each array lists a method's Python parameter names in call order.
constexpr Param kNumQubits[] = {required("num_qubits")};
constexpr Param kQubit[] = {required("qubit")};
constexpr Param kToffoliParams[] = {required("control_0"), required("control_1"),
                                    required("target")};
constexpr Param kQubits[] = {required("qubits")};
constexpr Param kMeasureInto[] = {required("qubit"), required("classical_bit")};
constexpr Param kOther[] = {required("other")};
constexpr Param kComposeParams[] = {required("other"), required("qubit_mapping")};
// __deepcopy__ receives copy's memo dict; it converts as any object, and deep_copy never reads it.
constexpr Param kMemo[] = {required("_memo")};

constexpr Signature kNew{"Circuit", "__new__", kNumQubits,
                         "Quantum circuit composed of gates, barriers, and measurements."};
// cx takes CNOT's record parameters, so its argument names match cnot's exactly.
constexpr Signature kCx{"Circuit", "cx", kGateParams<records::CNOT>.list, "Alias for `cnot`."};
constexpr Signature kToffoli{"Circuit", "toffoli", kToffoliParams,
                             "Apply a Toffoli gate using the library decomposition."};
constexpr Signature kQft{"Circuit", "qft", kQubits,
                         "Apply the Quantum Fourier Transform over the provided qubits."};
constexpr Signature kIqft{"Circuit", "iqft", kQubits,
                          "Apply the inverse Quantum Fourier Transform over the provided qubits."};
constexpr Signature kMeasure{
    "Circuit", "measure", kQubit,
    "Measure a qubit into the next classical bit and return that bit index."};
constexpr Signature kMeasureIntoSig{"Circuit", "measure_into", kMeasureInto,
                                    "Measure a qubit into an explicit classical bit."};
constexpr Signature kBarrier{"Circuit", "barrier", kQubits,
                             "Insert a logical barrier across the provided qubits."};
constexpr Signature kAppend{"Circuit", "append", kOther,
                            "Append another circuit with the same width."};
constexpr Signature kCompose{"Circuit", "compose", kComposeParams,
                             "Compose another circuit onto a mapped set of qubits."};
constexpr Signature kDeepCopy{"Circuit", "__deepcopy__", kMemo};
// Signatures without a parameter list are bound through method_noargs, which take only self.
constexpr Signature kCopy{"Circuit", "copy", "Return a shallow copy of the circuit."};
constexpr Signature kStats{"Circuit", "stats", "Return basic circuit statistics."};
constexpr Signature kMeasureAll{"Circuit", "measure_all", "Measure every qubit in order."};
constexpr Signature kBarrierAll{"Circuit", "barrier_all", "Insert a barrier across all qubits."};
constexpr Signature kDraw{"Circuit", "draw", "Return the ASCII circuit diagram."};
constexpr Signature kToQasm{"Circuit", "to_qasm", "Export the circuit as `OpenQASM` 2.0 source."};
constexpr Signature kDunderCopy{"Circuit", "__copy__"};
constexpr Signature kReprHtml{"Circuit", "_repr_html_"};

// Gives the constructor slot a free function with a single uint64_t parameter, so a negative
// num_qubits is refused by the integer conversion before create runs.
tesvi_quantum::error::Result<Circuit> new_circuit(uint64_t num_qubits) {
    return Circuit::create(num_qubits);
}

// Returning by value makes to_python wrap the copy in a new Circuit instance, so the two Python
// objects share no state.
Circuit copy_of(const Circuit& c) {
    return c;
}
// Makes the same whole-value copy as copy_of, so copy.copy and copy.deepcopy give equal,
// independent circuits.
Circuit deep_copy(const Circuit& c, PyObject*) {
    return c;
}

// to_python turns the map into a dict of str to int; the dict's key order follows the
// unordered_map's iteration, not the order listed here.
std::unordered_map<std::string, uint64_t, tesvi_quantum::KeyedHash> stats(const Circuit& c) {
    return {{"qubits", c.num_qubits()},
            {"gates", c.gate_count()},
            {"depth", c.depth()},
            {"measurements", c.measurement_count()}};
}

std::string repr(const Circuit& c) {
    // A 3-qubit circuit with 5 gates and depth 4 reads "Circuit(3 qubits, 5 gates, depth 4)".
    return "Circuit(" + std::to_string(c.num_qubits()) + " qubits, " +
           std::to_string(c.gate_count()) + " gates, depth " + std::to_string(c.depth()) + ")";
}

// One pass over the drawing escapes exactly as replacing "&", then "<", then
// ">" would: no entity made here is escaped again.
std::string html(const Circuit& c) {
    std::string out = "<div><strong>Circuit</strong><pre>";
    // A drawing "a<b & c" becomes "a&lt;b &amp; c" inside the pre block.
    for (char ch : c.to_ascii()) {
        switch (ch) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += ch;
        }
    }
    return out + "</pre></div>";
}

// Each property reads one Circuit accessor; the zeroed entry ends the table, as CPython requires.
PyGetSetDef getters[] = {
    property<&Circuit::num_qubits>("num_qubits", "Number of qubits in the circuit."),
    property<&Circuit::num_classical_bits>("num_classical_bits",
                                           "Number of classical bits allocated by measurements."),
    property<&Circuit::gate_count>("gate_count", "Number of gate operations in the circuit."),
    property<&Circuit::depth>("depth", "Circuit depth measured in sequential gate layers."),
    {},
};

// cx and cnot both call Circuit::cnot, and copy and __copy__ both call copy_of. The zeroed row at
// the end marks the table's end.
PyMethodDef methods[] = {
    method_noargs<kCopy, &copy_of>(),
    method_noargs<kStats, &stats>(),
    gate_method<records::H, &Circuit::h>(),
    gate_method<records::X, &Circuit::x>(),
    gate_method<records::Y, &Circuit::y>(),
    gate_method<records::Z, &Circuit::z>(),
    gate_method<records::S, &Circuit::s>(),
    gate_method<records::Sdg, &Circuit::sdg>(),
    gate_method<records::T, &Circuit::t>(),
    gate_method<records::Tdg, &Circuit::tdg>(),
    gate_method<records::Rx, &Circuit::rx>(),
    gate_method<records::Ry, &Circuit::ry>(),
    gate_method<records::Rz, &Circuit::rz>(),
    gate_method<records::SX, &Circuit::sx>(),
    gate_method<records::U3, &Circuit::u3>(),
    gate_method<records::CNOT, &Circuit::cnot>(),
    method<kCx, &Circuit::cnot>(),
    gate_method<records::CY, &Circuit::cy>(),
    gate_method<records::CZ, &Circuit::cz>(),
    gate_method<records::SWAP, &Circuit::swap>(),
    gate_method<records::Rzz, &Circuit::rzz>(),
    method<kToffoli, &Circuit::toffoli>(),
    gate_method<records::CRk, &Circuit::crk>(),
    method<kQft, &Circuit::qft>(),
    method<kIqft, &Circuit::iqft>(),
    method<kMeasure, &Circuit::measure>(),
    method<kMeasureIntoSig, &Circuit::measure_into>(),
    method_noargs<kMeasureAll, &Circuit::measure_all>(),
    method<kBarrier, &Circuit::barrier>(),
    method_noargs<kBarrierAll, &Circuit::barrier_all>(),
    method<kAppend, &Circuit::append>(),
    method<kCompose, &Circuit::compose>(),
    method_noargs<kDraw, &Circuit::to_ascii>(),
    method_noargs<kToQasm, &tesvi_quantum::qasm::to_qasm>(),
    method_noargs<kDunderCopy, &copy_of>(),
    method<kDeepCopy, &deep_copy>(),
    method_noargs<kReprHtml, &html>(),
    {},
};

// __str__ and draw both use to_ascii, so str(c) equals c.draw(); {0, nullptr} closes the slot
// list.
PyType_Slot slots[] = {
    {Py_tp_getset, getters},
    {Py_tp_methods, methods},
    constructor<kNew, &new_circuit>(),
    text_slot<Py_tp_repr, &repr>(),
    text_slot<Py_tp_str, &Circuit::to_ascii>(),
    length_slot<&Circuit::gate_count>(),
    {0, nullptr},
};

}  // namespace

// The class docstring is built from kNew, the constructor's signature and text; "tesvi.Circuit" is
// the type's qualified name.
const ClassSpec Class<Circuit>::spec = {
    "tesvi.Circuit",
    docstring<kNew, Form::Class>(),
    slots,
};

}  // namespace tesvi_python
