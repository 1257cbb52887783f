// The plain loops: the reference block loops over one chunk, and the
// portable kernels over ranges of update indices, which multiply for every
// matrix, permutations included, and leave the memory to the processor
// (streaming is unused). They run where the processor has no AVX2. All of
// them are gate_update.hpp's updates in ascending order.
#include <algorithm>
#include <bit>
#include <new>

#include "quantum/simulator/gate_update.hpp"
#include "quantum/simulator/statevector.hpp"
#include "quantum/simulator/statevector_kernels.hpp"

namespace tesvi_quantum::simulator::statevector {

// A chunk of 2^(t+1) amplitudes holds 2^t pairs of target t, and one of
// 2^(hi+1) holds 2^(hi-1) quadruples of qubits (a, b) with hi the higher.
void apply_1q_block(Complex* chunk, uint64_t half, const Gate& gate) {
    updates<1>(std::countr_zero(half), 0, 0, half, gate.matrix.data(), chunk);
}

void apply_2q_block(Complex* chunk, uint64_t a, uint64_t b, const Gate& gate) {
    updates<2>(a, b, 0, uint64_t{1} << (std::max(a, b) - 1), gate.matrix.data(), chunk);
}

void apply_1q_block_split(double* re, double* im, uint64_t half, const Gate& gate) {
    updates<1>(std::countr_zero(half), 0, 0, half, gate.matrix.data(), re, im);
}

void apply_2q_block_split(double* re, double* im, uint64_t a, uint64_t b, const Gate& gate) {
    updates<2>(a, b, 0, uint64_t{1} << (std::max(a, b) - 1), gate.matrix.data(), re, im);
}

namespace portable {

void pairs(Complex* x, uint64_t t, uint64_t k0, uint64_t k1, const Complex* m, Streaming) {
    updates<1>(t, 0, k0, k1, m, x);
}

void quads(Complex* x, uint64_t a, uint64_t b, uint64_t k0, uint64_t k1, const Complex* m,
           Streaming) {
    updates<2>(a, b, k0, k1, m, x);
}

namespace {

// The portable PreparedGate: the gate over split storage or (Interleaved)
// over the Complex array at re.
template <bool Interleaved>
struct PortableGate {
    uint64_t width, a, b;
    const Complex* m;
    static void run(const PreparedGate& g, double* re, double* im, uint64_t k0, uint64_t k1) {
        const auto& p = *std::launder(reinterpret_cast<const PortableGate*>(g.bytes));
        if constexpr (Interleaved) {
            Complex* x = reinterpret_cast<Complex*>(re);
            if (p.width == 1) return updates<1>(p.a, 0, k0, k1, p.m, x);
            return updates<2>(p.a, p.b, k0, k1, p.m, x);
        }
        if (p.width == 1) return updates<1>(p.a, 0, k0, k1, p.m, re, im);
        updates<2>(p.a, p.b, k0, k1, p.m, re, im);
    }
};

template <bool Interleaved>
void prepare(PreparedGate& g, uint64_t width, uint64_t a, uint64_t b, const Complex* m,
             const Shape&) {
    new (g.bytes) PortableGate<Interleaved>{width, a, b, m};
    g.run = PortableGate<Interleaved>::run;
}

void split_parts(const Complex* x, double* re, double* im, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        re[i] = x[i].re;
        if (im) im[i] = x[i].im;
    }
}

void join_parts(Complex* x, const double* re, const double* im, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) x[i] = {re[i], im ? im[i] : 0.0};
}

}  // namespace

const PreparedKernels prepared{prepare<false>, prepare<true>, split_parts, join_parts};

}  // namespace portable
}  // namespace tesvi_quantum::simulator::statevector
