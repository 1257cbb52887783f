#include "quantum/simulator/mps_svd.hpp"

// LAPACK's complex types, named before its header is read, are the ones the
// buffers below hold, so they are handed over as they are. The routines are
// called at their Fortran entry points, which OpenBLAS itself exports: the
// LAPACKE wrappers live in a library of their own, bound to the system-chosen
// liblapack.so.3, by default the threaded OpenBLAS's.
#include <complex>
#define lapack_complex_float std::complex<float>
#define lapack_complex_double std::complex<double>
#include <cblas.h>
#include <lapack.h>

#include <Eigen/SVD>
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>

namespace tesvi_quantum::simulator::mps {
namespace {

std::atomic<unsigned> skipped{0};
std::atomic<unsigned> spoiled{0};

// The build links OpenBLAS's serial variant, which starts no thread and runs
// each call on its caller's. A process that already holds a threaded
// libopenblas.so.0 (loaded earlier under that name, or put first by
// LD_LIBRARY_PATH) gets that one instead, which would spread a call over
// every core beside the simulator's own workers; it is held to the caller's
// thread too. Set once, before the first call into the library.
void single_threaded_blas() {
    static const bool done = [] {
        openblas_set_num_threads(1);
        return true;
    }();
    (void)done;
}

bool fits_lapack_int(uint64_t v) {
    return v <= static_cast<uint64_t>(std::numeric_limits<lapack_int>::max());
}

Svd shaped(const DenseMatrix& x, SvdMethod method) {
    const uint64_t k = std::min(x.rows, x.cols);
    return Svd{std::vector<double>(k), std::vector<Scalar>(x.rows * k),
               std::vector<Scalar>(k * x.cols), method};
}

// Runs a LAPACK routine call(work, lwork) -> info twice: first as a workspace
// query (lwork -1), then with the workspace it asked for.
template <class Call>
bool with_workspace(const Call& call) {
    Scalar query;
    if (call(&query, lapack_int{-1}) != 0) return false;
    const double lwork = query.real();
    if (!(lwork >= 1) || !fits_lapack_int(static_cast<uint64_t>(lwork))) return false;
    std::vector<Scalar> work(static_cast<size_t>(lwork));
    return call(work.data(), static_cast<lapack_int>(work.size())) == 0;
}

// LAPACK destroys its input, so each routine works on a copy of x.
std::optional<Svd> lapack_gesdd(const DenseMatrix& x) {
    const auto m = static_cast<lapack_int>(x.rows), n = static_cast<lapack_int>(x.cols);
    const lapack_int k = std::min(m, n), big = std::max(m, n);
    std::vector<Scalar> a = x.data;
    Svd s = shaped(x, SvdMethod::Gesdd);
    std::vector<lapack_int> iwork(static_cast<size_t>(8) * k);
    const uint64_t lrwork = std::max(uint64_t{5} * k * k + uint64_t{5} * k,
                                     uint64_t{2} * big * k + uint64_t{2} * k * k + k);
    if (!fits_lapack_int(lrwork)) return std::nullopt;
    std::vector<double> rwork(lrwork);
    const bool done = with_workspace([&](Scalar* work, lapack_int lwork) {
        lapack_int info = 0;
        LAPACK_zgesdd("S", &m, &n, a.data(), &m, s.sigma.data(), s.u.data(), &m, s.vt.data(), &k,
                      work, &lwork, rwork.data(), iwork.data(), &info);
        return info;
    });
    if (!done) return std::nullopt;
    return s;
}

std::optional<Svd> lapack_gesvd(const DenseMatrix& x) {
    const auto m = static_cast<lapack_int>(x.rows), n = static_cast<lapack_int>(x.cols);
    const lapack_int k = std::min(m, n);
    std::vector<Scalar> a = x.data;
    Svd s = shaped(x, SvdMethod::Gesvd);
    std::vector<double> rwork(static_cast<size_t>(5) * k);
    const bool done = with_workspace([&](Scalar* work, lapack_int lwork) {
        lapack_int info = 0;
        LAPACK_zgesvd("S", "S", &m, &n, a.data(), &m, s.sigma.data(), s.u.data(), &m, s.vt.data(),
                      &k, work, &lwork, rwork.data(), &info);
        return info;
    });
    if (!done) return std::nullopt;
    return s;
}

using EigenMatrix = Eigen::Matrix<Scalar, Eigen::Dynamic, Eigen::Dynamic>;

std::optional<Svd> eigen_jacobi(const DenseMatrix& x) {
    const auto m = static_cast<Eigen::Index>(x.rows), n = static_cast<Eigen::Index>(x.cols);
    const Eigen::JacobiSVD<EigenMatrix> svd(Eigen::Map<const EigenMatrix>(x.data.data(), m, n),
                                            Eigen::ComputeThinU | Eigen::ComputeThinV);
    if (svd.info() != Eigen::Success) return std::nullopt;
    Svd s = shaped(x, SvdMethod::Jacobi);
    const Eigen::Index k = std::min(m, n);
    Eigen::Map<Eigen::VectorXd>(s.sigma.data(), k) = svd.singularValues();
    Eigen::Map<EigenMatrix>(s.u.data(), m, k) = svd.matrixU();
    Eigen::Map<EigenMatrix>(s.vt.data(), k, n) = svd.matrixV().adjoint();
    return s;
}

std::optional<Svd> compute(SvdMethod method, const DenseMatrix& x) {
    switch (method) {
        case SvdMethod::Gesdd:
            return lapack_gesdd(x);
        case SvdMethod::Gesvd:
            return lapack_gesvd(x);
        case SvdMethod::Jacobi:
            return eigen_jacobi(x);
    }
    return std::nullopt;
}

template <class T>
bool all_finite(const std::vector<T>& xs) {
    return std::all_of(xs.begin(), xs.end(), [](const T& e) {
        if constexpr (std::is_same_v<T, Scalar>)
            return std::isfinite(e.real()) && std::isfinite(e.imag());
        else
            return std::isfinite(e);
    });
}

bool descending_non_negative(const std::vector<double>& sigma) {
    for (size_t i = 0; i < sigma.size(); ++i)
        if (!(sigma[i] >= 0.0) || (i > 0 && sigma[i] > sigma[i - 1])) return false;
    return true;
}

// Products of at most this many multiply-adds run as plain loops: on the
// tiny blocks of a weakly entangled chain a library call costs more than its
// arithmetic.
constexpr uint64_t LOOP_PRODUCT_MAX = 2048;

// The upper triangle of F^H F (of_columns) or of F F^H, for F rows x cols,
// column-major: the Gram matrix of F's columns or of its rows.
std::vector<Scalar> gram(const std::vector<Scalar>& f, uint64_t rows, uint64_t cols,
                         bool of_columns) {
    const uint64_t k = of_columns ? cols : rows, inner = of_columns ? rows : cols;
    std::vector<Scalar> g(k * k);
    if (k * k * inner <= LOOP_PRODUCT_MAX) {
        for (uint64_t j = 0; j < k; ++j)
            for (uint64_t i = 0; i <= j; ++i) {
                Scalar sum{};
                for (uint64_t l = 0; l < inner; ++l)
                    sum += of_columns ? std::conj(f[l + i * rows]) * f[l + j * rows]
                                      : f[i + l * rows] * std::conj(f[j + l * rows]);
                g[i + j * k] = sum;
            }
        return g;
    }
    cblas_zherk(CblasColMajor, CblasUpper, of_columns ? CblasConjTrans : CblasNoTrans,
                static_cast<blasint>(k), static_cast<blasint>(inner), 1.0, f.data(),
                static_cast<blasint>(rows), 0.0, g.data(), static_cast<blasint>(k));
    return g;
}

// |e| <= tolerance, compared as squares: callers scale e to order one, so
// no square under- or overflows into a wrong verdict, and no square root is
// taken per entry. NaN is never within.
bool within(Scalar e, double tolerance) {
    return std::norm(e) <= tolerance * tolerance;
}

// Whether a k x k Hermitian Gram matrix, by its upper triangle, is I.
bool near_identity(const std::vector<Scalar>& g, uint64_t k) {
    for (uint64_t j = 0; j < k; ++j)
        for (uint64_t i = 0; i <= j; ++i)
            if (!within(g[i + j * k] - Scalar(i == j ? 1.0 : 0.0), SVD_ORTHONORMALITY_TOLERANCE))
                return false;
    return true;
}

// U^H U and V^H V = VT VT^H.
bool orthonormal(const Svd& s, uint64_t rows, uint64_t cols, uint64_t k) {
    return near_identity(gram(s.u, rows, k, true), k) &&
           near_identity(gram(s.vt, k, cols, false), k);
}

// r -= a b for a m x k and b k x n, column-major.
void subtract_product(const std::vector<Scalar>& a, const std::vector<Scalar>& b, uint64_t m,
                      uint64_t n, uint64_t k, std::vector<Scalar>& r) {
    if (m * n * k <= LOOP_PRODUCT_MAX) {
        for (uint64_t j = 0; j < n; ++j)
            for (uint64_t l = 0; l < k; ++l)
                for (uint64_t i = 0; i < m; ++i) r[i + j * m] -= a[i + l * m] * b[l + j * k];
        return;
    }
    const Scalar minus_one{-1.0, 0.0}, one{1.0, 0.0};
    cblas_zgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, static_cast<blasint>(m),
                static_cast<blasint>(n), static_cast<blasint>(k), &minus_one, a.data(),
                static_cast<blasint>(m), b.data(), static_cast<blasint>(k), &one, r.data(),
                static_cast<blasint>(m));
}

bool reconstructs(const DenseMatrix& x, const Svd& s, uint64_t k) {
    std::vector<Scalar> scaled = s.vt;  // diag(sigma) VT
    for (uint64_t j = 0; j < x.cols; ++j)
        for (uint64_t i = 0; i < k; ++i) scaled[i + j * k] *= s.sigma[i];
    std::vector<Scalar> residual = x.data;
    subtract_product(s.u, scaled, x.rows, x.cols, k, residual);
    // Relative to sigma_0: blocks of entries near 1e-300 are checked as
    // closely as any other.
    const double unit = 1.0 / std::max(s.sigma.empty() ? 0.0 : s.sigma[0], DBL_MIN);
    return std::all_of(residual.begin(), residual.end(),
                       [unit](Scalar e) { return within(e * unit, SVD_RECONSTRUCTION_TOLERANCE); });
}

// A damaged result for the fallback tests: off orthonormal by far more than
// the tolerance.
void spoil(Svd& s) {
    if (!s.u.empty()) s.u[0] += Scalar(1e-3, 0.0);
}

bool dimensions_fit(const DenseMatrix& x) {
    return x.rows > 0 && x.cols > 0 && fits_lapack_int(x.rows) && fits_lapack_int(x.cols) &&
           x.data.size() == x.rows * x.cols;
}

}  // namespace

bool acceptable(const DenseMatrix& x, const Svd& s) {
    const uint64_t k = std::min(x.rows, x.cols);
    if (x.data.size() != x.rows * x.cols || s.sigma.size() != k || s.u.size() != x.rows * k ||
        s.vt.size() != k * x.cols)
        return false;
    if (!all_finite(s.sigma) || !all_finite(s.u) || !all_finite(s.vt)) return false;
    if (!descending_non_negative(s.sigma)) return false;
    single_threaded_blas();
    return orthonormal(s, x.rows, x.cols, k) && reconstructs(x, s, k);
}

std::optional<Svd> decompose_with(SvdMethod method, const DenseMatrix& x) {
    if (!dimensions_fit(x) || !all_finite(x.data)) return std::nullopt;
    if (skipped.load(std::memory_order_relaxed) & method_bit(method)) return std::nullopt;
    single_threaded_blas();
    auto s = compute(method, x);
    if (!s) return std::nullopt;
    if (spoiled.load(std::memory_order_relaxed) & method_bit(method)) spoil(*s);
    if (!acceptable(x, *s)) return std::nullopt;
    return s;
}

std::optional<Svd> decompose(const DenseMatrix& x) {
    static constexpr SvdMethod LARGE[] = {SvdMethod::Gesdd, SvdMethod::Gesvd, SvdMethod::Jacobi};
    static constexpr SvdMethod TINY[] = {SvdMethod::Jacobi, SvdMethod::Gesdd, SvdMethod::Gesvd};
    const bool tiny = std::min(x.rows, x.cols) <= SVD_JACOBI_FIRST_MAX;
    for (SvdMethod m : tiny ? TINY : LARGE)
        if (auto s = decompose_with(m, x)) return s;
    return std::nullopt;
}

void set_svd_test_hook(SvdTestHook hook) {
    skipped.store(hook.skip, std::memory_order_relaxed);
    spoiled.store(hook.spoil, std::memory_order_relaxed);
}

}  // namespace tesvi_quantum::simulator::mps
