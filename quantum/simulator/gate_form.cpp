/*
 * Classifies gate matrices, stored row-major with side 2^width, by exact comparisons.
 * permutation_of checks that each row holds one power of i and that the columns form a
 * permutation, mixes_of finds which index bits any nonzero entry couples, and Op::keeps_real
 * checks for an all-real matrix with a sign-clear real entry in every row. A relaxed atomic flag
 * switches the mixing test off for all threads, after which it reports every bit as mixed.
 */
#include "quantum/simulator/gate_form.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

namespace tesvi_quantum::simulator::statevector {
namespace {

// The power of i that z is exactly (a part of 1 or -1, the other a zero),
// or -1 when it is none.
int turn_of(Complex z) {
    const double units[4][2] = {{1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}};
    for (int t = 0; t < 4; ++t)
        if (z.re == units[t][0] && z.im == units[t][1]) return t;
    return -1;
}

std::atomic<bool> diagonal_road{true};

}  // namespace

// Whether the matrix has the form Permutation describes, and the form.
bool permutation_of(const Complex* m, uint64_t width, Permutation& p) {
    const uint64_t d = uint64_t{1} << width;
    uint64_t columns = 0;
    p.ones = true;
    for (uint64_t r = 0; r < d; ++r) {
        int units = 0;
        for (uint64_t c = 0; c < d; ++c) {
            const Complex e = m[r * d + c];
            const int turn = turn_of(e);
            if (turn >= 0) {
                ++units;
                p.source[r] = static_cast<uint8_t>(c), p.turn[r] = static_cast<uint8_t>(turn);
                columns |= uint64_t{1} << c;
                // ones survives only when every unit is exactly 1 and every zero is +0.0, so a
                // -0.0 anywhere clears it.
                p.ones = p.ones && e.re == 1.0 && std::bit_cast<uint64_t>(e.im) == 0;
            } else if (e.re != 0.0 || e.im != 0.0) {
                return false;
            } else {
                p.ones = p.ones && std::bit_cast<uint64_t>(e.re) == 0 &&
                         std::bit_cast<uint64_t>(e.im) == 0;
            }
        }
        if (units != 1) return false;
    }
    // Each row found one unit; full column coverage rules out two rows sharing a source. X on one
    // qubit gives source {1, 0}.
    return columns == (uint64_t{1} << d) - 1;
}

uint8_t mixes_of(const Complex* m, uint64_t width) {
    const uint64_t d = uint64_t{1} << width;
    if (!diagonal_road.load(std::memory_order_relaxed)) return static_cast<uint8_t>(d - 1);
    uint64_t mixes = 0;
    for (uint64_t r = 0; r < d; ++r)
        for (uint64_t c = 0; c < d; ++c)
            if (m[r * d + c].re != 0.0 || m[r * d + c].im != 0.0) mixes |= r ^ c;
    return static_cast<uint8_t>(mixes);
}

void use_diagonal_road(bool on) {
    diagonal_road.store(on, std::memory_order_relaxed);
}

bool Op::keeps_real() const {
    const uint64_t d = uint64_t{1} << width;
    for (uint64_t e = 0; e < d * d; ++e)
        if (m[e].im != 0.0) return false;
    for (uint64_t r = 0; r < d; ++r)
        if (std::none_of(m + r * d, m + (r + 1) * d,
                         [](const Complex& e) { return !std::signbit(e.re); }))
            return false;
    return true;
}

}  // namespace tesvi_quantum::simulator::statevector
