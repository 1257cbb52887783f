// SplitUpdate's road for a diagonal or controlled gate (prepared_update.inl
// declares it). Part of prepared_kernels.inl: included there, inside a
// target region.
//
// Row s of the full product adds m[s][c] * y[c] over every column c. Where
// the matrix leaves an index bit unmixed, most entries are zeros of either
// sign: a diagonal matrix (Rz, T, CRk, RZZ) has one nonzero entry per row, a
// controlled one (CRx, CH) two. For a finite y[c], the product with a zero
// entry is a zero, and adding a zero to a sum that is not zero changes no
// bit. So wherever the sum of the nonzero entries' products alone is neither
// zero nor infinite nor NaN, and every part of the group is finite, it is the
// full sum, bit for bit: the zeros could only have decided the sign of a zero
// result, or turned an infinite part into NaN. An identity row (an exact 1 on
// its own column) leaves a part that is neither zero nor infinite nor NaN as
// it is: 1 * y is y, and so is y plus zeros.
//
// One product of all those parts checks the group: it is zero or not finite
// exactly when one of them is, or (rarely) by underflow or overflow. A part
// of the group that is not finite shows in its own row: the row's own column
// is one of its terms, and any product with an infinite or NaN part has a
// part that is infinite or NaN. Where the check fails, the full product
// decides the group.
//
// Where every part of the group is known to be nonzero and finite (a clean
// cache tile: tiler.cpp), the identity rows need no check and no load: the
// other rows' sums alone are checked, and the gate reads and writes only
// the registers it changes.
#pragma once

#include <bit>
#include <cstdint>

#include "quantum/simulator/prepared_update.inl"

namespace tesvi_quantum::simulator::statevector {
namespace {

template <class L, class S, int W, int IN>
inline void SplitUpdate<L, S, W, IN>::prepare_diagonal(const uint64_t* position, const Complex* m,
                                                       int mixed) {
    mixes = mixed & (D - 1);
    const int terms = 1 << std::popcount(unsigned(mixes));
    // Term t's column: the row's own bits outside mixes, t's in them (mixes
    // is at most one bit, since the matrix leaves one unmixed).
    auto column = [&](int row, int t) { return (row & ~mixes) | (t != 0 ? mixes : 0); };
    for (int r = 0; r < D; ++r) {
        if ((r & IN) != 0) continue;
        alignas(64) double lre[2][L::WIDTH] = {}, lim[2][L::WIDTH] = {};
        kept[r] = true;
        for (int lane = 0; lane < L::WIDTH; ++lane) {
            const int row = r | slot_bits(lane, position);
            for (int t = 0; t < terms; ++t) {
                const Complex e = m[row * D + column(row, t)];
                lre[t][lane] = e.re, lim[t][lane] = e.im;
                const double own = column(row, t) == row ? 1.0 : 0.0;
                kept[r] = kept[r] && e.re == own && e.im == 0.0;
            }
        }
        for (int t = 0; t < 2; ++t) dre[r][t] = L::load(lre[t]), dim[r][t] = L::load(lim[t]);
        if (!kept[r])
            for (int t = 0; t < terms; ++t) reads[column(r, t) & ~IN] = true;
    }
    for (int t = 0; t < 2; ++t) {
        int from[L::WIDTH];
        for (int lane = 0; lane < L::WIDTH; ++lane)
            from[lane] = lane_of(lane, column(slot_bits(lane, position), t), position);
        pick_term[t] = L::index(from);
    }
}

template <class L, class S, int W, int IN>
template <int MIXES, bool CLEAN, int ALONE>
inline bool SplitUpdate<L, S, W, IN>::diagonal(double* re, double* im, const V* yr,
                                               const V* yi) const {
    constexpr int TERMS = MIXES == 0 ? 1 : 2;
    auto changes = [&](int r) { return ALONE >= 0 ? r == ALONE : (r & IN) == 0 && !kept[r]; };
    V vr[D] = {}, vi[D] = {};
    V check = L::set1(1.0);
    for (int r = 0; r < D; ++r) {
        if ((r & IN) != 0) continue;
        if (!changes(r)) {
            if constexpr (!CLEAN) check = L::mul(L::mul(check, yr[r]), yi[r]);
            continue;
        }
        for (int t = 0; t < TERMS; ++t) {
            // Term t reads the register of its column's bits outside the
            // register, at the lanes of its column's bits inside.
            const int source = ((r & ~MIXES) | (t != 0 ? MIXES : 0)) & ~IN;
            V xr = yr[source], xi = yi[source];
            if constexpr ((MIXES & IN) != 0)
                xr = L::move(xr, pick_term[t]), xi = L::move(xi, pick_term[t]);
            const V pr = L::sub(L::mul(dre[r][t], xr), L::mul(dim[r][t], xi));
            const V pi = L::add(L::mul(dre[r][t], xi), L::mul(dim[r][t], xr));
            vr[r] = t == 0 ? pr : L::add(vr[r], pr);
            vi[r] = t == 0 ? pi : L::add(vi[r], pi);
        }
        check = L::mul(L::mul(check, vr[r]), vi[r]);
    }
    if (!L::none(L::special_lanes(check))) return false;
    for (int r = 0; r < D; ++r)
        if (changes(r)) S::store(at(re, r), S::im_at(im, slot[r]), vr[r], vi[r]);
    return true;
}

}  // namespace
}  // namespace tesvi_quantum::simulator::statevector
