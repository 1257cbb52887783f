// The plain loops: the reference block loops over one chunk, and the
// portable kernels over ranges of update indices, which multiply for every
// matrix, permutations included, and leave the memory to the processor
// (streaming is unused). They run where the processor has no AVX2.
#include <algorithm>
#include <new>

#include "quantum/simulator/statevector.hpp"
#include "quantum/simulator/statevector_kernels.hpp"

namespace tesvi_quantum::simulator::statevector {
namespace {

struct Matrix2 {
    Complex m[4];
    explicit Matrix2(const Gate& g) { std::copy_n(g.matrix.begin(), 4, m); }
};

struct Matrix4 {
    Complex m[16];
    explicit Matrix4(const Gate& g) { std::copy_n(g.matrix.begin(), 16, m); }
};

inline void update_pair(Complex& x0, Complex& x1, const Complex* m) {
    const Complex a0 = x0, a1 = x1;
    x0 = m[0] * a0 + m[1] * a1;
    x1 = m[2] * a0 + m[3] * a1;
}

inline void update_pair_soa(double& r0, double& i0, double& r1, double& i1, const Complex* m) {
    const Complex a0{r0, i0}, a1{r1, i1};
    const Complex b0 = m[0] * a0 + m[1] * a1;
    const Complex b1 = m[2] * a0 + m[3] * a1;
    r0 = b0.re, i0 = b0.im, r1 = b1.re, i1 = b1.im;
}

inline Complex row(const Complex* m, const Complex (&y)[4]) {
    return m[0] * y[0] + m[1] * y[1] + m[2] * y[2] + m[3] * y[3];
}

// Visits, in ascending order, every offset below 2^(hi+1) with bits lo and hi clear.
template <class F>
inline void for_quad_offsets(uint64_t lo, uint64_t hi, const F& f) {
    const uint64_t step = uint64_t{1} << lo;
    const uint64_t end = uint64_t{1} << hi;
    for (uint64_t j = 0; j < end; j += 2 * step)
        for (uint64_t i = j; i < j + step; ++i) f(i);
}

void block_1q(Complex* x, uint64_t half, const Complex* m) {
    for (uint64_t i = 0; i < half; ++i) update_pair(x[i], x[i + half], m);
}

void block_1q_soa(double* re, double* im, uint64_t half, const Complex* m) {
    for (uint64_t i = 0; i < half; ++i)
        update_pair_soa(re[i], im[i], re[i + half], im[i + half], m);
}

void block_2q(Complex* x, uint64_t a, uint64_t b, const Complex* m) {
    const uint64_t ma = uint64_t{1} << a, mb = uint64_t{1} << b;
    for_quad_offsets(std::min(a, b), std::max(a, b), [&](uint64_t i) {
        const Complex y[4] = {x[i], x[i + mb], x[i + ma], x[i + ma + mb]};
        x[i] = row(m, y);
        x[i + mb] = row(m + 4, y);
        x[i + ma] = row(m + 8, y);
        x[i + ma + mb] = row(m + 12, y);
    });
}

void block_2q_soa(double* re, double* im, uint64_t a, uint64_t b, const Complex* m) {
    const uint64_t ma = uint64_t{1} << a, mb = uint64_t{1} << b;
    for_quad_offsets(std::min(a, b), std::max(a, b), [&](uint64_t i) {
        const uint64_t k[4] = {i, i + mb, i + ma, i + ma + mb};
        const Complex y[4] = {
            {re[k[0]], im[k[0]]}, {re[k[1]], im[k[1]]}, {re[k[2]], im[k[2]]}, {re[k[3]], im[k[3]]}};
        for (int r = 0; r < 4; ++r) {
            const Complex v = row(m + 4 * r, y);
            re[k[r]] = v.re, im[k[r]] = v.im;
        }
    });
}

}  // namespace

void apply_1q_block(Complex* chunk, uint64_t half, const Gate& gate) {
    block_1q(chunk, half, Matrix2(gate).m);
}

void apply_2q_block(Complex* chunk, uint64_t a, uint64_t b, const Gate& gate) {
    block_2q(chunk, a, b, Matrix4(gate).m);
}

void apply_1q_block_soa(double* re, double* im, uint64_t half, const Gate& gate) {
    block_1q_soa(re, im, half, Matrix2(gate).m);
}

void apply_2q_block_soa(double* re, double* im, uint64_t a, uint64_t b, const Gate& gate) {
    block_2q_soa(re, im, a, b, Matrix4(gate).m);
}

namespace portable {

void pairs(Complex* x, uint64_t t, uint64_t k0, uint64_t k1, const Complex* m, bool) {
    const uint64_t h = uint64_t{1} << t;
    for (uint64_t k = k0; k < k1; ++k) {
        Complex* p = x + pair_offset(k, t);
        update_pair(p[0], p[h], m);
    }
}

void quads(Complex* x, uint64_t a, uint64_t b, uint64_t k0, uint64_t k1, const Complex* m, bool) {
    const uint64_t lo = std::min(a, b), hi = std::max(a, b);
    const uint64_t ma = uint64_t{1} << a, mb = uint64_t{1} << b;
    for (uint64_t k = k0; k < k1; ++k) {
        Complex* p = x + quad_offset(k, lo, hi);
        const Complex y[4] = {p[0], p[mb], p[ma], p[ma + mb]};
        p[0] = row(m, y), p[mb] = row(m + 4, y), p[ma] = row(m + 8, y);
        p[ma + mb] = row(m + 12, y);
    }
}

namespace {

void pairs_split(double* re, double* im, uint64_t t, uint64_t k0, uint64_t k1, const Complex* m) {
    const uint64_t h = uint64_t{1} << t;
    for (uint64_t k = k0; k < k1; ++k) {
        const uint64_t o = pair_offset(k, t);
        update_pair_soa(re[o], im[o], re[o + h], im[o + h], m);
    }
}

void quads_split(double* re, double* im, uint64_t a, uint64_t b, uint64_t k0, uint64_t k1,
                 const Complex* m) {
    const uint64_t lo = std::min(a, b), hi = std::max(a, b);
    const uint64_t ma = uint64_t{1} << a, mb = uint64_t{1} << b;
    for (uint64_t k = k0; k < k1; ++k) {
        const uint64_t p = quad_offset(k, lo, hi);
        const uint64_t o[4] = {p, p + mb, p + ma, p + ma + mb};
        const Complex y[4] = {
            {re[o[0]], im[o[0]]}, {re[o[1]], im[o[1]]}, {re[o[2]], im[o[2]]}, {re[o[3]], im[o[3]]}};
        for (int r = 0; r < 4; ++r) {
            const Complex v = row(m + 4 * r, y);
            re[o[r]] = v.re, im[o[r]] = v.im;
        }
    }
}

// The portable PreparedGate: the gate, run by the loops above, over split
// storage or (Interleaved) over the Complex array at re.
template <bool Interleaved>
struct PortableGate {
    uint64_t width, a, b;
    const Complex* m;
    static void run(const PreparedGate& g, double* re, double* im, uint64_t k0, uint64_t k1) {
        const auto& p = *std::launder(reinterpret_cast<const PortableGate*>(g.bytes));
        if constexpr (Interleaved) {
            Complex* x = reinterpret_cast<Complex*>(re);
            if (p.width == 1) return pairs(x, p.a, k0, k1, p.m, false);
            return quads(x, p.a, p.b, k0, k1, p.m, false);
        }
        if (p.width == 1) return pairs_split(re, im, p.a, k0, k1, p.m);
        quads_split(re, im, p.a, p.b, k0, k1, p.m);
    }
};

template <bool Interleaved>
void prepare(PreparedGate& g, uint64_t width, uint64_t a, uint64_t b, const Complex* m,
             const Permutation*) {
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
