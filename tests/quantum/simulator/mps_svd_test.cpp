#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mps_helpers.hpp"
#include "quantum/simulator/mps_svd.hpp"
#include "quantum/simulator/simulator.hpp"

namespace {

using namespace mps_test;
using tesvi_quantum::simulator::Backend;
using tesvi_quantum::simulator::Simulator;
using tesvi_quantum::simulator::mps::decompose;
using tesvi_quantum::simulator::mps::decompose_with;
using tesvi_quantum::simulator::mps::DenseMatrix;
using tesvi_quantum::simulator::mps::method_bit;
using tesvi_quantum::simulator::mps::Scalar;
using tesvi_quantum::simulator::mps::set_svd_test_hook;
using tesvi_quantum::simulator::mps::Svd;
using tesvi_quantum::simulator::mps::SvdMethod;
using tesvi_quantum::simulator::mps::SvdTestHook;
namespace gate = tesvi_quantum::gate;

constexpr SvdMethod METHODS[] = {SvdMethod::Gesdd, SvdMethod::Gesvd, SvdMethod::Jacobi};

const char* name(SvdMethod m) {
    switch (m) {
        case SvdMethod::Gesdd:
            return "gesdd";
        case SvdMethod::Gesvd:
            return "gesvd";
        case SvdMethod::Jacobi:
            return "Jacobi";
    }
    return "?";
}

DenseMatrix zeros(uint64_t rows, uint64_t cols) {
    return {rows, cols, std::vector<Scalar>(rows * cols)};
}

Scalar& at(DenseMatrix& x, uint64_t i, uint64_t j) {
    return x.data[i + j * x.rows];
}

DenseMatrix product(const DenseMatrix& a, const DenseMatrix& b) {
    DenseMatrix c = zeros(a.rows, b.cols);
    for (uint64_t j = 0; j < b.cols; ++j)
        for (uint64_t l = 0; l < a.cols; ++l)
            for (uint64_t i = 0; i < a.rows; ++i)
                c.data[i + j * c.rows] += a.data[i + l * a.rows] * b.data[l + j * b.rows];
    return c;
}

DenseMatrix random_matrix(uint64_t rows, uint64_t cols, uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> normal;
    DenseMatrix x = zeros(rows, cols);
    for (Scalar& e : x.data) e = {normal(gen), normal(gen)};
    return x;
}

// A Haar-like unitary: Gram-Schmidt over the columns of a random matrix.
DenseMatrix random_unitary(uint64_t n, uint64_t seed) {
    DenseMatrix q = random_matrix(n, n, seed);
    for (uint64_t j = 0; j < n; ++j) {
        for (uint64_t p = 0; p < j; ++p) {
            Scalar dot{};
            for (uint64_t i = 0; i < n; ++i) dot += std::conj(at(q, i, p)) * at(q, i, j);
            for (uint64_t i = 0; i < n; ++i) at(q, i, j) -= dot * at(q, i, p);
        }
        double norm = 0.0;
        for (uint64_t i = 0; i < n; ++i) norm += std::norm(at(q, i, j));
        for (uint64_t i = 0; i < n; ++i) at(q, i, j) /= std::sqrt(norm);
    }
    return q;
}

// Q1 diag(sigma) Q2 for random unitaries: singular values exactly as given.
DenseMatrix with_singular_values(const std::vector<double>& sigma, uint64_t seed) {
    const uint64_t n = sigma.size();
    DenseMatrix d = zeros(n, n);
    for (uint64_t i = 0; i < n; ++i) at(d, i, i) = sigma[i];
    return product(product(random_unitary(n, seed), d), random_unitary(n, seed + 1));
}

// The permutation that exchanges the two halves of a pair of sites, as the
// block of a SWAP on a product state with bond w on either side.
DenseMatrix swap_permutation(uint64_t w) {
    DenseMatrix x = zeros(2 * w, 2 * w);
    for (uint64_t l = 0; l < w; ++l)
        for (uint64_t q = 0; q < 2; ++q) at(x, l * 2 + q, q * w + (w - 1 - l)) = 1.0;
    return x;
}

// An independent check of a result, entry by entry: the product, the
// orthonormality of both factors, and the order of the values.
void expect_decomposes(const DenseMatrix& x, const Svd& s, const std::string& what) {
    const uint64_t m = x.rows, n = x.cols, k = std::min(m, n);
    ASSERT_EQ(s.sigma.size(), k) << what;
    ASSERT_EQ(s.u.size(), m * k) << what;
    ASSERT_EQ(s.vt.size(), k * n) << what;
    for (uint64_t i = 0; i < k; ++i) {
        EXPECT_GE(s.sigma[i], 0.0) << what;
        if (i > 0) {
            EXPECT_LE(s.sigma[i], s.sigma[i - 1]) << what;
        }
    }
    double ortho = 0.0, residual = 0.0;
    for (uint64_t a = 0; a < k; ++a)
        for (uint64_t b = 0; b < k; ++b) {
            Scalar uu{}, vv{};
            for (uint64_t i = 0; i < m; ++i) uu += std::conj(s.u[i + a * m]) * s.u[i + b * m];
            for (uint64_t j = 0; j < n; ++j) vv += s.vt[a + j * k] * std::conj(s.vt[b + j * k]);
            const double id = a == b ? 1.0 : 0.0;
            ortho = std::max({ortho, std::abs(uu - id), std::abs(vv - id)});
        }
    for (uint64_t i = 0; i < m; ++i)
        for (uint64_t j = 0; j < n; ++j) {
            Scalar sum{};
            for (uint64_t a = 0; a < k; ++a) sum += s.u[i + a * m] * s.sigma[a] * s.vt[a + j * k];
            residual = std::max(residual, std::abs(x.data[i + j * m] - sum));
        }
    EXPECT_LE(ortho, 1e-10) << what;
    EXPECT_LE(residual, 1e-10 * std::max(s.sigma.empty() ? 0.0 : s.sigma[0], DBL_MIN)) << what;
}

// The blocks that the routing of SWAP(0, 9) hands over after five Bell
// pairs (i, i + 5), as Jacobi alone builds the chain: qubit 9 carried down to
// site 1, exchanged with qubit 0, and carried back. On the way back one of
// them has eight equal singular values on which Jacobi's rotations drift off
// orthonormal. X[l * 2 + q0, q1 * R + r] = theta[l, q1, q0, r].
std::vector<DenseMatrix> routing_blocks() {
    set_svd_test_hook({method_bit(SvdMethod::Gesdd) | method_bit(SvdMethod::Gesvd), 0});
    MPSSimulator chain(10, 1024);
    for (uint64_t i = 0; i < 5; ++i) chain.apply_1q(i, gate::h()).value();
    for (uint64_t i = 0; i < 5; ++i) chain.apply_2q(i, i + 5, gate::cnot()).value();
    std::vector<DenseMatrix> blocks;
    for (uint64_t s : {8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8}) {
        const MPSTensor &a = chain.tensors[s], &b = chain.tensors[s + 1];
        const uint64_t L = a.left_dim, M = a.right_dim, R = b.right_dim;
        DenseMatrix x = zeros(2 * L, 2 * R);
        for (uint64_t l = 0; l < L; ++l)
            for (uint64_t q0 = 0; q0 < 2; ++q0)
                for (uint64_t q1 = 0; q1 < 2; ++q1)
                    for (uint64_t r = 0; r < R; ++r)
                        for (uint64_t m = 0; m < M; ++m) {
                            const Complex e =
                                a.data[(l * 2 + q1) * M + m] * b.data[(m * 2 + q0) * R + r];
                            at(x, l * 2 + q0, q1 * R + r) += Scalar{e.re, e.im};
                        }
        blocks.push_back(std::move(x));
        if (!chain.apply_adjacent_2q(s, gate::swap())) break;
    }
    set_svd_test_hook({});
    return blocks;
}

struct Hostile {
    const char* name;
    DenseMatrix x;
};

std::vector<Hostile> hostile_blocks() {
    DenseMatrix equal = zeros(8, 8);
    for (Scalar& e : equal.data) e = {0.5, -0.5};
    DenseMatrix twin = zeros(16, 16);
    DenseMatrix half = random_matrix(8, 8, 3);
    for (uint64_t i = 0; i < 8; ++i)
        for (uint64_t j = 0; j < 8; ++j) at(twin, i, j) = at(twin, i + 8, j + 8) = at(half, i, j);
    std::vector<double> repeated(32, 0.0);
    for (int i = 0; i < 8; ++i) repeated[i] = std::sqrt(2.0);
    std::vector<double> clustered(24);
    for (int i = 0; i < 24; ++i) clustered[i] = i < 12 ? 1.0 : (i < 20 ? 1e-6 : 0.0);
    DenseMatrix tiny = random_matrix(8, 8, 5);
    for (Scalar& e : tiny.data) e *= 1e-300;
    std::vector<Hostile> cases = {
        {"all entries equal", equal},
        {"two equal diagonal blocks", twin},
        {"32 x 32, eight values sqrt 2, rest 0", with_singular_values(repeated, 11)},
        {"24 x 24, values 1, 1e-6 and 0 repeated", with_singular_values(clustered, 13)},
        {"rank 3 of 16 x 8", product(random_matrix(16, 3, 7), random_matrix(3, 8, 8))},
        {"entries of scale 1e-300", tiny},
        {"SWAP permutation, bond 2", swap_permutation(2)},
        {"SWAP permutation, bond 32", swap_permutation(32)},
        {"zero block", zeros(6, 10)},
        {"2 x 64", random_matrix(2, 64, 9)},
        {"64 x 4", random_matrix(64, 4, 10)},
    };
    for (DenseMatrix& x : routing_blocks()) cases.push_back({"routing block", std::move(x)});
    return cases;
}

// Restores the untouched chain of methods after each test.
class Decomposition : public ::testing::Test {
  protected:
    void TearDown() override { set_svd_test_hook({}); }
};

TEST_F(Decomposition, HostileBlocksDecomposeThroughEveryMethod) {
    for (const auto& [what, x] : hostile_blocks()) {
        for (SvdMethod m : METHODS) {
            const auto s = decompose_with(m, x);
            // Jacobi may give up where its rotations drift, but never hands
            // out a wrong result; LAPACK's routines decompose every block.
            if (m != SvdMethod::Jacobi) {
                EXPECT_TRUE(s.has_value()) << what << ", " << name(m);
            }
            if (s) expect_decomposes(x, *s, std::string(what) + ", " + name(m));
        }
        const auto s = decompose(x);
        ASSERT_TRUE(s.has_value()) << what;
        expect_decomposes(x, *s, what);
    }
}

TEST_F(Decomposition, NonFiniteBlocksReachNoMethod) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Scalar bad : {Scalar{nan, 0.0}, Scalar{0.0, nan}, Scalar{inf, 1.0}}) {
        DenseMatrix x = random_matrix(8, 8, 1);
        x.data[13] = bad;
        for (SvdMethod m : METHODS) EXPECT_FALSE(decompose_with(m, x).has_value()) << name(m);
        EXPECT_FALSE(decompose(x).has_value());
    }
}

// Each fallback is taken once the methods before it hand out damaged
// results, which the checks turn away.
TEST_F(Decomposition, DamagedResultsFallToTheNextMethod) {
    const unsigned gesdd = method_bit(SvdMethod::Gesdd), gesvd = method_bit(SvdMethod::Gesvd),
                   jacobi = method_bit(SvdMethod::Jacobi);
    const DenseMatrix large = random_matrix(16, 16, 2), small = random_matrix(8, 4, 2);
    struct Case {
        const char* what;
        const DenseMatrix* x;
        unsigned spoil;
        std::optional<SvdMethod> taken;
    } cases[] = {
        {"large, nothing damaged", &large, 0, SvdMethod::Gesdd},
        {"large, gesdd damaged", &large, gesdd, SvdMethod::Gesvd},
        {"large, gesdd and gesvd damaged", &large, gesdd | gesvd, SvdMethod::Jacobi},
        {"large, all damaged", &large, gesdd | gesvd | jacobi, std::nullopt},
        {"small, nothing damaged", &small, 0, SvdMethod::Jacobi},
        {"small, Jacobi damaged", &small, jacobi, SvdMethod::Gesdd},
        {"small, Jacobi and gesdd damaged", &small, jacobi | gesdd, SvdMethod::Gesvd},
        {"small, all damaged", &small, gesdd | gesvd | jacobi, std::nullopt},
    };
    for (const auto& tc : cases) {
        set_svd_test_hook({0, tc.spoil});
        const auto s = decompose(*tc.x);
        ASSERT_EQ(s.has_value(), tc.taken.has_value()) << tc.what;
        if (!s) continue;
        EXPECT_EQ(s->method, *tc.taken) << tc.what;
        expect_decomposes(*tc.x, *s, tc.what);
    }
}

// Through the chain: a fallback leaves the state exact, and when every method
// fails the update is refused with the chain unchanged.
TEST_F(Decomposition, ChainUpdatesFallBackOrFailWhole) {
    const Circuit c = random_layers(8, 6, 4);
    const auto exact =
        Simulator{.seed = 7, .backend = Backend::StateVector{}}.statevector(c).value();
    const unsigned all =
        method_bit(SvdMethod::Gesdd) | method_bit(SvdMethod::Gesvd) | method_bit(SvdMethod::Jacobi);
    for (unsigned spoil = 0; spoil < all; ++spoil) {
        set_svd_test_hook({0, spoil});
        const auto mps = Simulator{.seed = 7, .backend = Backend::Mps{64}}.statevector(c).value();
        double worst = 0.0;
        for (size_t b = 0; b < exact.size(); ++b)
            worst = std::max(worst, distance(mps[b], exact[b]));
        EXPECT_LE(worst, 1e-10) << "damaged methods " << spoil;
    }
    set_svd_test_hook({0, all});
    MPSSimulator chain(3, 4);
    chain.apply_1q(0, gate::h()).value();
    const auto before = chain.tensors;
    const auto r = chain.apply_2q(0, 2, gate::cnot());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "Simulation error: MPS SVD failed to compute U");
    EXPECT_TRUE(same_sites(chain.tensors, before));
    EXPECT_EQ(chain.truncation_error, 0.0);
}

// The process's threads, as /proc lists them.
size_t thread_count() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

// Counted before main: by then every library the tests link has been loaded
// and has run its constructors.
const size_t threads_after_loading = thread_count();

// Loading the linear-algebra library starts no thread, and a decomposition
// through either LAPACK routine, with blocks large enough that the checks
// call the library's products too, runs on the caller's thread alone.
TEST_F(Decomposition, StartsNoThread) {
    EXPECT_EQ(threads_after_loading, 1u);
    const size_t before = thread_count();
    const DenseMatrix x = random_matrix(48, 32, 4);
    for (SvdMethod m : {SvdMethod::Gesdd, SvdMethod::Gesvd}) {
        const auto s = decompose_with(m, x);
        ASSERT_TRUE(s.has_value()) << name(m);
        EXPECT_EQ(thread_count(), before) << name(m);
    }
}

}  // namespace
