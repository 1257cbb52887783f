// SplitUpdate's moves for a gate that is a permutation (prepared_update.inl
// declares them, and says when they run). Part of prepared_kernels.inl:
// included there, inside a target region.
#pragma once

#include <cstdint>

#include "quantum/simulator/prepared_update.inl"

namespace tesvi_quantum::simulator::statevector {
namespace {

template <class L, class S, int W, int IN>
inline void SplitUpdate<L, S, W, IN>::prepare_moves(const uint64_t* position) {
    for (int r = 0; r < D; ++r) {
        if ((r & IN) != 0) continue;
        int from[L::WIDTH];
        bool in_source[D][L::WIDTH] = {};
        stays_put[r] = true;
        for (int lane = 0; lane < L::WIDTH; ++lane) {
            const int row = r | slot_bits(lane, position), source = perm->source[row];
            from[lane] = lane_of(lane, source, position);
            in_source[source & ~IN][lane] = true;
            stays_put[r] =
                stays_put[r] && from[lane] == lane && (source & ~IN) == r && perm->turn[row] == 0;
        }
        pick[r] = L::index(from);
        for (int s = 0; s < D; ++s) source_in[r][s] = L::lanes(in_source[s]);
    }
    for (int j = 0; j < W; ++j) {
        if (((IN >> j) & 1) == 0) continue;
        int from[L::WIDTH];
        for (int lane = 0; lane < L::WIDTH; ++lane) from[lane] = lane ^ (1 << position[j]);
        flip[j] = L::index(from);
    }
}

template <class L, class S, int W, int IN>
inline void SplitUpdate<L, S, W, IN>::prepare_turns(const uint64_t* position) {
    for (int r = 0; r < D; ++r) {
        if ((r & IN) != 0) continue;
        bool odd[L::WIDTH];
        alignas(64) double re[L::WIDTH], im[L::WIDTH];
        for (int lane = 0; lane < L::WIDTH; ++lane) {
            const int t = perm->turn[r | slot_bits(lane, position)];
            turns = turns || t != 0;
            odd[lane] = t % 2 == 1;
            re[lane] = t == 1 || t == 2 ? -0.0 : 0.0;
            im[lane] = t == 2 || t == 3 ? -0.0 : 0.0;
        }
        trade[r] = L::lanes(odd);
        negate_re[r] = L::load(re), negate_im[r] = L::load(im);
    }
}

template <class L, class S, int W, int IN>
inline bool SplitUpdate<L, S, W, IN>::move_real(double* re, const V* yr) const {
    // Where every part is +0 each row is a sum of +0 products, +0 as it
    // stands; the states a circuit passes through can be mostly such zeros.
    V any = yr[0];
    for (int s = 1; s < D; ++s)
        if ((s & IN) == 0) any = L::or_bits(any, yr[s]);
    if (L::all_bits_clear(any)) return true;
    V product = yr[0];
    for (int s = 1; s < D; ++s)
        if ((s & IN) == 0) product = L::mul(product, yr[s]);
    const bool plain = L::none(L::special_lanes(product));
    V z = L::set1(0.0);
    if (!plain) {
        V sum = yr[0];
        z = yr[0];
        for (int s = 1; s < D; ++s)
            if ((s & IN) == 0) sum = L::add(sum, yr[s]), z = L::and_(z, yr[s]);
        if (!L::none(L::nonfinite_lanes(sum))) return false;
        for (int j = 0; j < W; ++j)
            if ((IN >> j) & 1) z = L::and_(z, L::move(z, flip[j]));
        z = L::and_(z, L::set1(-0.0));
    }
    V vr[D] = {};
    for (int r = 0; r < D; ++r)
        if (!leaves(r, plain)) vr[r] = moved(re, yr, r, plain, z);
    for (int r = 0; r < D; ++r)
        if (!leaves(r, plain) && L::differs(vr[r], yr[r])) L::store(re + slot[r], vr[r]);
    return true;
}

template <class L, class S, int W, int IN>
inline bool SplitUpdate<L, S, W, IN>::permute(double* re, double* im, const V* yr,
                                              const V* yi) const {
    V any_im = yi[0];
    for (int s = 1; s < D; ++s)
        if ((s & IN) == 0) any_im = L::or_bits(any_im, yi[s]);
    const bool im_stays = perm->ones && L::all_bits_clear(any_im);
    V product = yr[0];
    for (int s = 1; s < D; ++s)
        if ((s & IN) == 0) product = L::mul(product, yr[s]);
    if (!im_stays)
        for (int s = 0; s < D; ++s)
            if ((s & IN) == 0) product = L::mul(product, yi[s]);
    const bool plain = L::none(L::special_lanes(product));
    V zr = L::set1(0.0), zi = zr;
    if (!plain && !(perm->ones && zero_signs(yr, yi, zr, zi))) return false;
    // Every source is read before any row is written.
    V vr[D] = {}, vi[D] = {};
    for (int r = 0; r < D; ++r) {
        if (leaves(r, plain)) continue;
        vr[r] = moved(re, yr, r, plain, zr);
        vi[r] = im_stays ? yi[r] : moved(im, yi, r, plain, zi);
    }
    if (turns)
        for (int r = 0; r < D; ++r)
            if (!leaves(r, plain)) turn(r, vr[r], vi[r]);
    // A row is written only where a part changes: a line left clean
    // costs the memory no write-back.
    for (int r = 0; r < D; ++r) {
        if (leaves(r, plain)) continue;
        if constexpr (S::SEPARATE) {
            if (L::differs(vr[r], yr[r])) L::store(re + slot[r], vr[r]);
            if (!im_stays && L::differs(vi[r], yi[r])) L::store(im + slot[r], vi[r]);
        } else if (L::differs(vr[r], yr[r]) || L::differs(vi[r], yi[r])) {
            S::store(at(re, r), nullptr, vr[r], vi[r]);
        }
    }
    return true;
}

template <class L, class S, int W, int IN>
inline void SplitUpdate<L, S, W, IN>::turn(int r, V& a, V& b) const {
    const V re = L::select(trade[r], b, a), im = L::select(trade[r], a, b);
    a = L::xor_(re, negate_re[r]), b = L::xor_(im, negate_im[r]);
}

template <class L, class S, int W, int IN>
inline bool SplitUpdate<L, S, W, IN>::zero_signs(const V* yr, const V* yi, V& zr, V& zi) const {
    V sum = L::add(yr[0], yi[0]);
    zr = L::andnot(yi[0], yr[0]), zi = L::and_(yi[0], yr[0]);
    for (int s = 1; s < D; ++s) {
        if ((s & IN) != 0) continue;
        sum = L::add(L::add(sum, yr[s]), yi[s]);
        zr = L::and_(zr, L::andnot(yi[s], yr[s])), zi = L::and_(zi, L::and_(yi[s], yr[s]));
    }
    if (!L::none(L::nonfinite_lanes(sum))) return false;
    for (int j = 0; j < W; ++j)  // the update's slots inside one register
        if ((IN >> j) & 1)
            zr = L::and_(zr, L::move(zr, flip[j])), zi = L::and_(zi, L::move(zi, flip[j]));
    const V sign = L::set1(-0.0);
    zr = L::and_(zr, sign), zi = L::and_(zi, sign);
    return true;
}

template <class L, class S, int W, int IN>
inline auto SplitUpdate<L, S, W, IN>::moved(const double* part, const V* y, int r, bool plain,
                                            V z) const -> V {
    V v;
    if constexpr (IN == 0 && S::SEPARATE) {
        v = L::load(part + source_slot[r]);
    } else if constexpr (IN == 0) {
        v = y[perm->source[r]];
    } else {
        v = L::move(y[0], pick[r]);
        for (int s = 1; s < D; ++s)
            if ((s & IN) == 0) v = L::select(source_in[r][s], L::move(y[s], pick[r]), v);
    }
    return plain ? v : L::select(L::zero_lanes(v), z, v);
}

}  // namespace
}  // namespace tesvi_quantum::simulator::statevector
