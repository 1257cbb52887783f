/*
 * Builds each named gate as a Gate value: its name, a row-major matrix of 2^k by 2^k Complex
 * entries, and its qubit count. Plain gates take their name straight from their record in
 * gate_records.hpp. Rotations and CRk build their names with angles_name or exponent_name, so the
 * drawing and the OpenQASM writer can recognise them again. Single and two_qubit copy a fixed
 * array of 4 or 16 entries, and diagonal2 fills a 4x4 diagonal with zeros elsewhere.
 */
#include "quantum/gate.hpp"

#include <algorithm>
#include <cmath>

#include "common/format.hpp"
#include "quantum/gate_records.hpp"

namespace tesvi_quantum::gate {
namespace {

// The two neighbouring roundings of 1/sqrt(2); T and Tdg use C as the real part and S as the
// imaginary part of their phase entry.
constexpr double C = FRAC_1_SQRT_2;
constexpr double S = FRAC_1_SQRT_2_LOW;
constexpr Complex ZERO{0.0, 0.0};
constexpr Complex ONE{1.0, 0.0};
constexpr Complex I{0.0, 1.0};
constexpr Complex NEG_I{0.0, -1.0};

// Negation of a real entry: the imaginary part becomes -0.0.
constexpr Complex neg(Complex a) {
    return -a;
}

// e^(i x) as cos x + i sin x.
Complex cis(double x) {
    return {std::cos(x), std::sin(x)};
}

// A gate without parameters, named by its record.
Gate one_qubit(const Record& r, const Complex (&m)[4]) {
    return Gate::single(std::string(r.name), m);
}
Gate two_qubit(const Record& r, const Complex (&m)[16]) {
    return Gate::two_qubit(std::string(r.name), m);
}

// The caller passes the name because CZ takes it from its record while CRk and Rzz build it from
// their parameters.
Gate diagonal2(std::string name, Complex d0, Complex d1, Complex d2, Complex d3) {
    return Gate::two_qubit(std::move(name), {d0, ZERO, ZERO, ZERO,  //
                                             ZERO, d1, ZERO, ZERO,  //
                                             ZERO, ZERO, d2, ZERO,  //
                                             ZERO, ZERO, ZERO, d3});
}

}  // namespace

Gate Gate::single(std::string name, const Complex (&m)[4]) {
    return Gate{std::move(name), std::vector<Complex>(m, m + 4), 1};
}

Gate Gate::two_qubit(std::string name, const Complex (&m)[16]) {
    return Gate{std::move(name), std::vector<Complex>(m, m + 16), 2};
}

Gate Gate::dagger() const {
    // The matrix has d*d entries, so two qubits give d = 4 and m[i*4+j] = conj(matrix[j*4+i]).
    const uint64_t d = uint64_t{1} << num_qubits;
    std::vector<Complex> m(matrix.size());
    for (uint64_t i = 0; i < d; ++i)
        for (uint64_t j = 0; j < d; ++j) m[i * d + j] = matrix[j * d + i].conj();
    return Gate{name + "^dagger", std::move(m), num_qubits};
}

std::string angle_text(double v) {
    // Three decimals, so 0.5 gives "0.500", as in "Rx(0.500)".
    return tesvi::format_fixed(v, 3);
}

Gate h() {
    return one_qubit(records::H, {{C, 0}, {C, 0}, {C, 0}, neg({C, 0})});
}
Gate s() {
    return one_qubit(records::S, {ONE, ZERO, ZERO, I});
}
Gate t() {
    return one_qubit(records::T, {ONE, ZERO, ZERO, {C, S}});
}
Gate x() {
    return one_qubit(records::X, {ZERO, ONE, ONE, ZERO});
}
Gate y() {
    return one_qubit(records::Y, {ZERO, NEG_I, I, ZERO});
}
Gate z() {
    return one_qubit(records::Z, {ONE, ZERO, ZERO, neg(ONE)});
}
Gate sx() {
    return one_qubit(records::SX, {{0.5, 0.5}, {0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}});
}
Gate sdg() {
    return one_qubit(records::Sdg, {ONE, ZERO, ZERO, NEG_I});
}
Gate tdg() {
    return one_qubit(records::Tdg, {ONE, ZERO, ZERO, {C, -S}});
}

Gate rx(double theta) {
    // The half angle: theta = pi gives cos 0 on the diagonal and -i sin 1 = -i off it.
    const double a = theta / 2;
    const Complex c{std::cos(a), 0.0};
    const Complex ms{0.0, -std::sin(a)};
    return Gate::single(angles_name(records::Rx, {theta}), {c, ms, ms, c});
}

Gate ry(double theta) {
    const double a = theta / 2;
    const Complex c{std::cos(a), 0.0};
    const Complex sn{std::sin(a), 0.0};
    return Gate::single(angles_name(records::Ry, {theta}), {c, neg(sn), sn, c});
}

Gate rz(double theta) {
    // Diagonal phases e^(-i theta/2) on |0> and e^(i theta/2) on |1>.
    return Gate::single(angles_name(records::Rz, {theta}),
                        {cis(-theta / 2), ZERO, ZERO, cis(theta / 2)});
}

Gate u3(double theta, double phi, double lambda) {
    const double a = theta / 2;
    const double c = std::cos(a), sn = std::sin(a);
    return Gate::single(angles_name(records::U3, {theta, phi, lambda}),
                        {{c, 0.0}, -(cis(lambda) * sn), cis(phi) * sn, cis(phi + lambda) * c});
}

Gate cnot() {
    return two_qubit(records::CNOT, {ONE, ZERO, ZERO, ZERO,  //
                                     ZERO, ONE, ZERO, ZERO,  //
                                     ZERO, ZERO, ZERO, ONE,  //
                                     ZERO, ZERO, ONE, ZERO});
}

Gate cy() {
    return two_qubit(records::CY, {ONE, ZERO, ZERO, ZERO,    //
                                   ZERO, ONE, ZERO, ZERO,    //
                                   ZERO, ZERO, ZERO, NEG_I,  //
                                   ZERO, ZERO, I, ZERO});
}

Gate cz() {
    return diagonal2(std::string(records::CZ.name), ONE, ONE, ONE, neg(ONE));
}

Gate swap() {
    return two_qubit(records::SWAP, {ONE, ZERO, ZERO, ZERO,  //
                                     ZERO, ZERO, ONE, ZERO,  //
                                     ZERO, ONE, ZERO, ZERO,  //
                                     ZERO, ZERO, ZERO, ONE});
}

Gate crk(uint64_t k) {
    // Clamping keeps the cast to int in range; the name still carries the unclamped k. For
    // example, k = 3 gives b = 2*pi/8, the phase on |11>.
    const int e = static_cast<int>(std::min<uint64_t>(k, 2147483647));
    const double b = TWO_PI / std::pow(2.0, e);
    return diagonal2(exponent_name(records::CRk, k), ONE, ONE, ONE, cis(b));
}

Gate rzz(double theta) {
    const Complex m = cis(-theta / 2), p = cis(theta / 2);
    // Equal qubit values (|00>, |11>) take e^(-i theta/2) and unequal ones take e^(i theta/2).
    return diagonal2(angles_name(records::Rzz, {theta}), m, p, p, m);
}

}  // namespace tesvi_quantum::gate
