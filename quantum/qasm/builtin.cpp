#include "quantum/qasm/builtin.hpp"

#include <cmath>

#include "quantum/gate_records.hpp"

namespace tesvi_quantum::qasm::parser {
namespace {

using Applications = std::vector<GateApplication>;
using gate::Gate;

constexpr double FRAC_PI_2 = 1.5707963267948966;

// crk takes a non-negative value within 1e-9 of an integer (-0 counts, NaN and
// infinities do not); beyond the unsigned range k saturates.
std::optional<uint64_t> crk_exponent(double p) {
    if (!(p >= 0)) return std::nullopt;
    const double nearest = std::round(p);
    if (!(std::fabs(nearest - p) < 1e-9)) return std::nullopt;
    if (nearest >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<uint64_t>(nearest);
}

// The decomposition the circuit's toffoli builder uses: controls a, b; target c.
Applications ccx(uint64_t a, uint64_t b, uint64_t c) {
    return {
        {gate::h(), {c}}, {gate::cnot(), {b, c}}, {gate::tdg(), {c}},     {gate::cnot(), {a, c}},
        {gate::t(), {c}}, {gate::cnot(), {b, c}}, {gate::tdg(), {c}},     {gate::cnot(), {a, c}},
        {gate::t(), {b}}, {gate::t(), {c}},       {gate::h(), {c}},       {gate::cnot(), {a, b}},
        {gate::t(), {a}}, {gate::tdg(), {b}},     {gate::cnot(), {a, b}},
    };
}

// A record's gate made from the call's values, or nothing when they do not
// suit its constructor.
std::optional<Gate> make(const gate::Record& r, const std::vector<double>& p) {
    if (p.size() != r.num_parameters()) return std::nullopt;
    if (const auto f = std::get_if<Gate (*)()>(&r.make)) return (*f)();
    if (const auto f = std::get_if<Gate (*)(double)>(&r.make)) return (*f)(p[0]);
    if (const auto f = std::get_if<Gate (*)(double, double, double)>(&r.make))
        return (*f)(p[0], p[1], p[2]);
    const auto k = crk_exponent(p[0]);
    if (!k) return std::nullopt;
    return std::get<Gate (*)(uint64_t)>(r.make)(*k);
}

// The gate of a record's OpenQASM keyword, or of the standard library's other
// names for U3 and Rz.
std::optional<Gate> named_gate(std::string_view name, const std::vector<double>& p,
                               uint64_t num_qubits) {
    if (num_qubits == 1) {
        if (p.size() == 1 && name == "u1") return gate::rz(p[0]);
        if (p.size() == 2 && name == "u2") return gate::u3(FRAC_PI_2, p[0], p[1]);
        if (p.size() == 3 && name == "u") return gate::u3(p[0], p[1], p[2]);
    }
    // A record without a keyword has no built-in, whatever the name.
    for (const gate::Record* r : gate::RECORDS)
        if (!r->qasm.empty() && r->qasm == name && r->num_qubits == num_qubits) return make(*r, p);
    return std::nullopt;
}

}  // namespace

std::optional<Applications> builtin_gate(std::string_view name, const std::vector<double>& values,
                                         const std::vector<uint64_t>& qubits) {
    if (values.empty() && qubits.size() == 1 && name == "id") return Applications{};
    if (values.empty() && qubits.size() == 3 && name == "ccx")
        return ccx(qubits[0], qubits[1], qubits[2]);
    if (auto g = named_gate(name, values, qubits.size()))
        return Applications{{std::move(*g), qubits}};
    return std::nullopt;
}

}  // namespace tesvi_quantum::qasm::parser
