// What a gate's matrix allows the kernels: whether it only moves amplitudes
// (a permutation with powers of i), which entries can be nonzero (a diagonal
// or controlled gate), and whether it keeps real amplitudes real. Op carries
// one gate with its qubits as bit positions of the array it updates.
#pragma once

#include <cstdint>

#include "quantum/complex.hpp"
#include "quantum/gate.hpp"
#include "quantum/simulator/statevector_kernels.hpp"

namespace tesvi_quantum::simulator::statevector {

using complex::Complex;

// Whether the matrix has the form Permutation describes, and the form.
bool permutation_of(const Complex* m, uint64_t width, Permutation& p);

// The index bits the matrix's nonzero entries mix (Shape::mixes); every bit
// while the diagonal road is off.
uint8_t mixes_of(const Complex* m, uint64_t width);

// For benchmarks and tests: whether diagonal and controlled gates take the
// prepared kernels' road of fewer products (on unless turned off), or the
// full product every other gate takes. Gates made after a change follow it.
void use_diagonal_road(bool on);

// One gate: its width, its qubits as bit positions of the array it updates
// (b only for width 2), its matrix, and the permutation it makes, if it is one.
struct Op {
    uint64_t width, a, b;
    const Complex* m;
    Permutation perm{};
    bool permutes;
    uint8_t mixes;

    Op(uint64_t width, uint64_t a, uint64_t b, const gate::Gate& g)
        : width(width),
          a(a),
          b(b),
          m(g.matrix.data()),
          permutes(permutation_of(m, width, perm)),
          mixes(mixes_of(m, width)) {}
    uint64_t mask() const { return (uint64_t{1} << a) | (width == 2 ? uint64_t{1} << b : 0); }
    Shape shape() const { return {permutes ? &perm : nullptr, mixes}; }
    // Whether the gate leaves an index bit unmixed and is no permutation:
    // the diagonal road's gates.
    bool fewer_products() const { return !permutes && mixes != (1 << width) - 1; }
    // Whether the gate keeps real amplitudes real: every entry is real and
    // every row has one of +0 or positive real part, whose term makes the
    // row's imaginary sum +0. (The kernels, which test whole registers of
    // rows at once, may still take the full product.)
    bool keeps_real() const;
};

}  // namespace tesvi_quantum::simulator::statevector
