// The singular value decomposition behind the matrix-product-state backend's
// two-site updates. A result is handed out only after checks that cost far
// less than computing it: LAPACK's routines and Eigen's Jacobi sweep have each
// returned non-orthonormal factors on blocks whose singular values repeat
// while reporting success, so a result that merely looks finite is not
// trusted. A result that fails goes to the next method.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <vector>

namespace tesvi_quantum::simulator::mps {

using Scalar = std::complex<double>;

// A dense matrix, column-major: entry (i, j) at i + j * rows.
struct DenseMatrix {
    uint64_t rows = 0;
    uint64_t cols = 0;
    std::vector<Scalar> data;
};

enum class SvdMethod : unsigned {
    Gesdd,   // LAPACK divide and conquer: fastest on all but tiny blocks
    Gesvd,   // LAPACK QR iteration
    Jacobi,  // Eigen's one-sided Jacobi: cheapest on tiny blocks
};

// X = U diag(sigma) VT with k = min(rows, cols) values in descending order,
// U rows x k and VT k x cols, both column-major; VT is V conjugate-transposed.
struct Svd {
    std::vector<double> sigma;
    std::vector<Scalar> u;
    std::vector<Scalar> vt;
    SvdMethod method = SvdMethod::Gesdd;
};

// Largest |X - U diag(sigma) VT| over max(sigma_0, the smallest normal double),
// and largest |U^H U - I| and |V^H V - I| entries: a result is accepted when
// both stay within these.
inline constexpr double SVD_RECONSTRUCTION_TOLERANCE = 1e-10;
inline constexpr double SVD_ORTHONORMALITY_TOLERANCE = 1e-10;

// Blocks this small (min(rows, cols)) go to Jacobi first: a library call
// costs more than the work.
inline constexpr uint64_t SVD_JACOBI_FIRST_MAX = 4;

// A checked decomposition of x: gesdd, then gesvd, then Jacobi (Jacobi first
// for tiny blocks). Nothing when x holds NaN or infinity, which no method is
// handed, or when every method fails. x has at least one row and column.
std::optional<Svd> decompose(const DenseMatrix& x);

// One method alone, checked.
std::optional<Svd> decompose_with(SvdMethod method, const DenseMatrix& x);

// Whether svd decomposes x: the shapes, every entry finite, sigma
// non-increasing and non-negative, and the tolerances above.
bool acceptable(const DenseMatrix& x, const Svd& svd);

// For tests and benchmarks: methods in `skip` are not tried; the results of
// methods in `spoil` are damaged before they are checked (bit 1 << method).
struct SvdTestHook {
    unsigned skip = 0;
    unsigned spoil = 0;
};
void set_svd_test_hook(SvdTestHook hook);

constexpr unsigned method_bit(SvdMethod m) {
    return 1u << static_cast<unsigned>(m);
}

}  // namespace tesvi_quantum::simulator::mps
