// The update of one gate on a group of registers, set up once for the gate:
// the full product, the shorter roads of real matrices on real states,
// (prepared_moves.inl) the moves of a permutation, and
// (prepared_diagonal.inl) the fewer products of a diagonal or controlled
// gate. Part of prepared_kernels.inl: included there, inside a target region.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "quantum/complex.hpp"
#include "quantum/simulator/prepared_storage.inl"
#include "quantum/simulator/statevector_kernels.hpp"

namespace tesvi_quantum::simulator::statevector {
namespace {

// Whether one of a gate's flags holds, for code that runs a whole loop of
// groups on one road: known off, known on, or to look at the gate.
enum class Flag : uint8_t { Off, On, Ask };

// The gate's geometry: slot bit j of an update is the bit at position[j]
// (for two qubits a, b: slot bit 1 is a, slot bit 0 is b); S is the storage.
template <class L, class S, int W, int IN>
struct SplitUpdate {
    static constexpr int D = 1 << W;
    using V = typename L::V;

    const Permutation* perm;
    uint64_t slot[D];           // offset of each slot from the update's base
    V cre[D][D], cim[D][D];     // m[s][c] for the lanes of slot s's register
    typename L::Index take[D];  // lane moves for each term (IN != 0)
    // For real_update: whether every m.im is a zero, m.im * +0 for each
    // entry and whether every one is +0 (subtracting +0 changes no value, -0
    // and NaN included), and whether slot s's imaginary part is always +0.
    bool real = true;
    V im_term[D][D];
    bool im_terms_vanish = true;
    bool stays_zero[D] = {};
    // Whether real_update leaves every imaginary part +0: then
    // group_on_real runs the gate on real states.
    bool keeps_real = false;
    // For one qubit across registers: whether the second row is the first
    // with its second entry negated (H), so that each product is formed once;
    // every imaginary part +0 but perhaps the last entry's (H's is -0).
    bool plus_minus = false;
    // For permute with qubits in a register (IN != 0): where register r's
    // lanes find their rows' sources (the lane, and the source register's
    // mask), and the lane moves across each in-register bit.
    typename L::Index pick[D];
    typename L::Mask source_in[D][D];
    typename L::Index flip[W];
    // For permute: register r's rows are their own sources, each times 1
    // (then it keeps its parts wherever no zero decides a sign); and for
    // IN == 0, the offset of row r's source.
    bool stays_put[D] = {};
    uint64_t source_slot[D] = {};
    // For permute with turns: the lanes of register r whose parts trade
    // places (an odd turn), and -0 in the lanes whose new real or imaginary
    // part is negated.
    bool turns = false;
    typename L::Mask trade[D];
    V negate_re[D], negate_im[D];
    // For the diagonal road (no permutation, and an index bit the matrix does
    // not mix): the bits it mixes, or -1 where it takes no such road; term t
    // of register r's rows has the entries dre[r][t], dim[r][t] (lanewise);
    // the rows of register r are all identity rows (an exact 1 on their own
    // column, zeros elsewhere) where kept[r]; for a mixed bit inside the
    // register, term t's lanes come from pick_term[t]; and the other rows'
    // terms read the registers s where reads[s].
    int mixes = -1;
    bool kept[D] = {}, reads[D] = {};
    V dre[D][2], dim[D][2];
    typename L::Index pick_term[2];

    SplitUpdate(const uint64_t* position, const Complex* m, const Shape& shape) : perm(shape.perm) {
        const Slots<W> offsets = slot_offsets<W>(position);
        std::copy(offsets.begin(), offsets.end(), slot);
        if constexpr (IN == 0) {
            for (int s = 0; s < D; ++s)
                for (int c = 0; c < D; ++c)
                    cre[s][c] = L::set1(m[s * D + c].re), cim[s][c] = L::set1(m[s * D + c].im);
        } else {
            alignas(64) double lre[D][D][L::WIDTH], lim[D][D][L::WIDTH];
            for (int lane = 0; lane < L::WIDTH; ++lane) {
                const int lane_slot = slot_bits(lane, position);
                for (int s = 0; s < D; ++s)
                    for (int c = 0; c < D; ++c) {
                        const Complex e = m[(s | lane_slot) * D + c];
                        lre[s][c][lane] = e.re, lim[s][c][lane] = e.im;
                    }
            }
            for (int s = 0; s < D; ++s)
                for (int c = 0; c < D; ++c)
                    cre[s][c] = L::load(lre[s][c]), cim[s][c] = L::load(lim[s][c]);
        }
        if constexpr (IN != 0)
            for (int c = 0; c < D; ++c) {
                int from[L::WIDTH];
                for (int lane = 0; lane < L::WIDTH; ++lane) from[lane] = lane_of(lane, c, position);
                take[c] = L::index(from);
            }
        if constexpr (IN != 0) {
            if (perm) prepare_moves(position);
        } else if (perm) {
            for (int r = 0; r < D; ++r) {
                source_slot[r] = slot[perm->source[r]];
                stays_put[r] = perm->source[r] == r && perm->turn[r] == 0;
            }
        }
        if (perm && !perm->ones) prepare_turns(position);
        if (!perm && (shape.mixes & (D - 1)) != D - 1) prepare_diagonal(position, m, shape.mixes);
        for (int e = 0; e < D * D; ++e) real = real && (m[e].im == 0.0);
        if (!real) return;
        for (int s = 0; s < D; ++s) {
            stays_zero[s] = false;
            for (int c = 0; c < D; ++c) {
                im_term[s][c] = L::mul(cim[s][c], L::set1(0.0));
                im_terms_vanish = im_terms_vanish && L::all_bits_clear(im_term[s][c]);
                stays_zero[s] = stays_zero[s] || !L::any_sign(cre[s][c]);
            }
        }
        keeps_real = true;
        for (int s = 0; s < D; ++s) keeps_real = keeps_real && ((s & IN) != 0 || stays_zero[s]);
        if constexpr (W == 1 && IN == 0) {
            auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
            plus_minus = bits(m[0].im) == 0 && bits(m[1].im) == 0 && bits(m[2].im) == 0 &&
                         bits(m[2].re) == bits(m[0].re) &&
                         bits(m[3].re) == (bits(m[1].re) ^ bits(-0.0));
        }
    }

    // The in-register slot bits of a lane.
    static int slot_bits(int lane, const uint64_t* position) {
        int bits = 0;
        for (int j = 0; j < W; ++j)
            if (((IN >> j) & 1) && ((lane >> position[j]) & 1)) bits |= 1 << j;
        return bits;
    }

    // The lane of the same update whose in-register slot bits are slot s's.
    static int lane_of(int lane, int s, const uint64_t* position) {
        for (int j = 0; j < W; ++j)
            if ((IN >> j) & 1)
                lane = (lane & ~(1 << position[j])) | (((s >> j) & 1) << position[j]);
        return lane;
    }

    void prepare_moves(const uint64_t* position);

    void prepare_turns(const uint64_t* position);

    void prepare_diagonal(const uint64_t* position, const Complex* m, int mixed);

    // The group whose base is at re, im: slot s's amplitudes start slot[s]
    // amplitudes on, for each s with no in-register bit. try_real: whether
    // to try real_update; it goes false at the first group that is not real,
    // since a state that is not real is seldom real further on.
    //
    // The per-group code is inlined into each loop that runs it: called, it
    // would load the update's constants again for every group, since its
    // stores could alias them.
    [[gnu::always_inline]] void group(double* re, double* im, bool& try_real) const {
        V yr[D] = {}, yi[D] = {};
        load(re, im, yr, yi);
        if (perm && permute(re, im, yr, yi)) return;
        products(re, im, yr, yi, try_real);
    }

    // The registers of the group at re, im.
    [[gnu::always_inline]] void load(double* re, double* im, V* yr, V* yi) const {
        for (int s = 0; s < D; ++s)
            if ((s & IN) == 0) S::load(at(re, s), S::im_at(im, slot[s]), yr[s], yi[s]);
    }

    // The full product of the group whose registers yr, yi are loaded.
    [[gnu::always_inline]] void products(double* re, double* im, const V* yr, const V* yi,
                                         bool& try_real) const {
        V xr[D], xi[D];
        for (int c = 0; c < D; ++c) {
            if constexpr (IN == 0) {
                xr[c] = yr[c], xi[c] = yi[c];
            } else {
                xr[c] = L::move(yr[c & ~IN], take[c]), xi[c] = L::move(yi[c & ~IN], take[c]);
            }
        }
        if (try_real) {
            if (im_terms_vanish ? real_update<true, false>(re, im, yi, xr)
                                : real_update<false, false>(re, im, yi, xr))
                return;
            try_real = false;
        }
        for (int s = 0; s < D; ++s) {
            if ((s & IN) != 0) continue;
            V vr = product_re(s, 0, xr[0], xi[0]), vi = product_im(s, 0, xr[0], xi[0]);
            for (int c = 1; c < D; ++c) {
                vr = L::add(vr, product_re(s, c, xr[c], xi[c]));
                vi = L::add(vi, product_im(s, c, xr[c], xi[c]));
            }
            S::store(at(re, s), S::im_at(im, slot[s]), vr, vi);
        }
    }

    // The road of any gate's groups on any state (group).
    struct ComplexRoad {
        static constexpr bool ON_REAL = false, DIAGONAL = false;
    };

    // The road of a diagonal or controlled gate's groups (group_diagonal),
    // with the bits its matrix mixes fixed: its terms' registers are then
    // known where the loop is built. CLEAN: every part of every group is
    // nonzero and finite. ALONE: the one register the gate changes, known
    // where the loop is built (a controlled phase, T), or -1 (kept tells).
    template <int MIXES_, bool CLEAN_, int ALONE_ = -1>
    struct DiagonalRoad {
        static constexpr bool ON_REAL = false, DIAGONAL = true, CLEAN = CLEAN_;
        static constexpr int MIXES = MIXES_, ALONE = ALONE_;
    };

    // f(road) for the road of this gate's groups on any state.
    template <class F>
    [[gnu::always_inline]] void with_road(const F& f) const {
        if (mixes >= 0) return with_diagonal_road<false>(f);
        f(ComplexRoad{});
    }

    // f(road) for the diagonal road of a gate that has one.
    template <bool CLEAN, class F>
    [[gnu::always_inline]] auto with_diagonal_road(const F& f) const {
        if constexpr (CLEAN) {
            if (mixes == 0 && changes_last_alone()) return f(DiagonalRoad<0, true, LAST>{});
            // With no identity row, a clean group leaves nothing unread.
            if (!keeps_a_row()) return with_diagonal_road<false>(f);
        }
        if constexpr (W == 2) {
            if (mixes == 1) return f(DiagonalRoad<1, CLEAN>{});
            if (mixes == 2) return f(DiagonalRoad<2, CLEAN>{});
        }
        return f(DiagonalRoad<0, CLEAN>{});
    }

    // Whether some register holds identity rows alone.
    bool keeps_a_row() const {
        for (int r = 0; r < D; ++r)
            if ((r & IN) == 0 && kept[r]) return true;
        return false;
    }

    // Whether the register of the last row is the only one the gate
    // changes (a controlled phase, T).
    static constexpr int LAST = (D - 1) & ~IN;
    bool changes_last_alone() const {
        for (int r = 0; r < D; ++r)
            if ((r & IN) == 0 && kept[r] == (r == LAST)) return false;
        return true;
    }

    // The group at re, im on the diagonal road: the products of the rows'
    // nonzero entries alone where they vouch for the full product's bits
    // (diagonal()), the full product where they do not. CLEAN: every part
    // of the group is nonzero and finite, which vouches for the identity
    // rows unread. Returns whether they vouched: then every part of the
    // group is nonzero and finite.
    template <int MIXES, bool CLEAN, int ALONE>
    [[gnu::always_inline]] bool group_diagonal(double* re, double* im) const {
        V yr[D] = {}, yi[D] = {};
        if constexpr (ALONE >= 0) {
            S::load(at(re, ALONE), S::im_at(im, slot[ALONE]), yr[ALONE], yi[ALONE]);
        } else if constexpr (CLEAN) {
            for (int s = 0; s < D; ++s)
                if ((s & IN) == 0 && reads[s])
                    S::load(at(re, s), S::im_at(im, slot[s]), yr[s], yi[s]);
        } else {
            load(re, im, yr, yi);
        }
        if (diagonal<MIXES, CLEAN, ALONE>(re, im, yr, yi)) return true;
        if constexpr (CLEAN) load(re, im, yr, yi);
        bool try_real = false;
        products(re, im, yr, yi, try_real);
        return false;
    }

    // Stores the rows of a diagonal or controlled gate from the products of
    // their nonzero entries alone, and leaves the identity rows as they are;
    // false, with nothing stored, where those cannot vouch for the full
    // product's bits (prepared_diagonal.inl says when they can). CLEAN: as
    // group_diagonal's; the identity rows' registers need not be loaded.
    template <int MIXES, bool CLEAN, int ALONE>
    [[gnu::always_inline]] bool diagonal(double* re, double* im, const V* yr, const V* yi) const;

    // The road every group of a real state takes (group_on_real), chosen
    // once for the gate: a loop per road holds no branch on the gate's
    // constants. MOVES: a permutation of ones, move_real first and then the
    // products as the flags say; otherwise the products with VANISH and
    // PLUS_MINUS fixed.
    template <bool MOVES_, bool VANISH_, Flag PLUS_MINUS_>
    struct RealRoad {
        static constexpr bool ON_REAL = true, DIAGONAL = false, MOVES = MOVES_, VANISH = VANISH_;
        static constexpr Flag PLUS_MINUS = PLUS_MINUS_;
    };

    // f(road) for the road of this gate's groups on a real state.
    template <class F>
    [[gnu::always_inline]] bool with_real_road(const F& f) const {
        if (perm && perm->ones) return f(RealRoad<true, false, Flag::Ask>{});
        if constexpr (W == 1 && IN == 0)
            if (plus_minus)
                return im_terms_vanish ? f(RealRoad<false, true, Flag::On>{})
                                       : f(RealRoad<false, false, Flag::On>{});
        return im_terms_vanish ? f(RealRoad<false, true, Flag::Off>{})
                               : f(RealRoad<false, false, Flag::Off>{});
    }

    // The group of a real state: every imaginary part +0, which it leaves
    // unread. True when they all still are, with none stored; false when a
    // part that is not finite took the group to the full product.
    template <class Road>
    [[gnu::always_inline]] bool group_on_real(double* re, double* im) const {
        static_assert(S::SEPARATE, "real parts alone are loaded from split storage only");
        V yr[D] = {}, yi[D] = {};  // yi: the +0 parts
        for (int s = 0; s < D; ++s)
            if ((s & IN) == 0) yr[s] = L::load(at(re, s));
        if constexpr (Road::MOVES)
            if (move_real(re, yr)) return true;
        V xr[D];
        for (int c = 0; c < D; ++c) {
            if constexpr (IN == 0)
                xr[c] = yr[c];
            else
                xr[c] = L::move(yr[c & ~IN], take[c]);
        }
        bool done;
        if constexpr (Road::MOVES)
            done = im_terms_vanish ? real_update<true, true>(re, im, yi, xr)
                                   : real_update<false, true>(re, im, yi, xr);
        else
            done = real_update<Road::VANISH, true, Road::PLUS_MINUS>(re, im, yi, xr);
        if (done) return true;
        bool try_real = false;
        group(re, im, try_real);
        return false;
    }

    // permute on a real state, for a matrix of ones: the imaginary parts
    // stay +0, and a zero row is -0 only where every real part of the
    // update is negative or -0 (zero_signs with +0 imaginary parts). False,
    // with nothing stored, when a part may not be finite.
    [[gnu::always_inline]] bool move_real(double* re, const V* yr) const;

    // Whether a permutation leaves register r as it is: it holds other
    // registers' slots, or stays put and no zero decides a sign.
    bool leaves(int r, bool plain) const { return (r & IN) != 0 || (plain && stays_put[r]); }

    // Asks for the lines of amplitudes [from, from + count) of every slot
    // across registers of the group at re, im, slot after slot.
    void ask(const double* re, const double* im, uint64_t from, uint64_t count) const {
        for (int s = 0; s < D; ++s) {
            if ((s & IN) != 0) continue;
            ask_second_level(re + S::SCALE * (slot[s] + from), S::SCALE * count * sizeof(double));
            if constexpr (S::SEPARATE)
                ask_second_level(im + slot[s] + from, count * sizeof(double));
        }
    }

    // Where slot s's real parts start from a group's base.
    double* at(double* re, int s) const { return re + S::SCALE * slot[s]; }

    // A matrix of real entries (every m.im a zero) on real amplitudes (every
    // imaginary part +0). Then m.im*x.im is the constant im_term, so
    // m.re*x.re - m.im*x.im takes one product; and m.re*x.im + m.im*x.re is,
    // for finite x.re, a sum of two zeros, -0 exactly when m.re is negative
    // and m.im, x.re differ in sign (a sum of zeros is -0 only when every
    // term is). Where some m.re of the row is positive in every lane, that is
    // +0 throughout and the +0 already stored stays. False, with nothing
    // stored, when an imaginary part is not +0 or a real result is not finite
    // (then some x.re may not be, and the full product decides). ON_REAL:
    // the imaginary parts are known +0 and the gate keeps_real, so none is
    // stored.
    template <bool VANISH, bool ON_REAL, Flag PLUS_MINUS = Flag::Ask>
    [[gnu::always_inline]] bool real_update(double* re, double* im, const V* yi,
                                            const V* xr) const {
        if constexpr (!ON_REAL) {
            V any_im = yi[0];
            for (int s = 1; s < D; ++s)
                if ((s & IN) == 0) any_im = L::or_bits(any_im, yi[s]);
            if (!L::all_bits_clear(any_im)) return false;
        }
        V vr[D];
        if (!real_rows<VANISH, PLUS_MINUS>(xr, vr)) return false;
        for (int s = 0; s < D; ++s) {
            if ((s & IN) != 0) continue;
            if constexpr (S::SEPARATE) {
                L::store(re + slot[s], vr[s]);
                if (!ON_REAL && !stays_zero[s]) L::store(im + slot[s], imaginary_zeros(s, xr));
            } else {
                S::store(at(re, s), nullptr, vr[s], stays_zero[s] ? yi[s] : imaginary_zeros(s, xr));
            }
        }
        return true;
    }

    // real_update's real parts of the rows, vr; false when one may not be
    // finite. The sum of the rows is not finite when one of them is not
    // (and rarely, by overflow, when none is: then the full product
    // decides). With plus_minus the second row's products are the first's,
    // the second negated: (-a)*x is -(a*x), and p + -q is p - q, bit for bit.
    // Unless VANISH, the last entry's im_term is -0 (every other one +0), and
    // -q - -0 is -q + +0, which turns -q = -0 into +0: p + that differs from
    // p - q only where p - q is -0 (p = -0, q = +0), and adding +0 to p - q
    // mends just that.
    template <bool VANISH, Flag PLUS_MINUS>
    [[gnu::always_inline]] bool real_rows(const V* xr, V* vr) const {
        if constexpr (W == 1 && IN == 0 && PLUS_MINUS != Flag::Off) {
            if (PLUS_MINUS == Flag::On || plus_minus) {
                const V p = L::mul(cre[0][0], xr[0]), q = L::mul(cre[0][1], xr[1]);
                vr[0] = L::add(p, q), vr[1] = L::sub(p, q);
                if constexpr (!VANISH) vr[1] = L::add(vr[1], L::set1(0.0));
                return L::none(L::nonfinite_lanes(L::add(vr[0], vr[1])));
            }
        }
        V sum{};
        bool first = true;
        for (int s = 0; s < D; ++s) {
            if ((s & IN) != 0) continue;
            vr[s] = real_product<VANISH>(s, 0, xr[0]);
            for (int c = 1; c < D; ++c) vr[s] = L::add(vr[s], real_product<VANISH>(s, c, xr[c]));
            sum = first ? vr[s] : L::add(sum, vr[s]);
            first = false;
        }
        return L::none(L::nonfinite_lanes(sum));
    }

    // Row s's imaginary parts on a real state: -0 where every term is.
    V imaginary_zeros(int s, const V* xr) const {
        V vi = L::and_(cre[s][0], L::xor_(cim[s][0], xr[0]));
        for (int c = 1; c < D; ++c) vi = L::and_(vi, L::and_(cre[s][c], L::xor_(cim[s][c], xr[c])));
        return L::and_(vi, L::set1(-0.0));
    }

    // m.re*x.re - m.im*x.im for an imaginary part x.im of +0.
    template <bool VANISH>
    V real_product(int s, int c, V xr) const {
        const V p = L::mul(cre[s][c], xr);
        return VANISH ? p : L::sub(p, im_term[s][c]);
    }

    // The parts of m[s][c] * x: m.re*x.re - m.im*x.im and m.re*x.im + m.im*x.re.
    V product_re(int s, int c, V xr, V xi) const {
        return L::sub(L::mul(cre[s][c], xr), L::mul(cim[s][c], xi));
    }
    V product_im(int s, int c, V xr, V xi) const {
        return L::add(L::mul(cre[s][c], xi), L::mul(cim[s][c], xr));
    }

    // Moves the group's amplitudes for a permutation; false, with nothing
    // stored, when the full product must decide.
    //
    // Mostly no part of the update is zero or not finite. Then each product
    // with a zero entry is a zero, the product with row r's entry is the
    // moved part, negated or not, exactly (x times 1 or -1, plus or minus a
    // zero), and adding zeros to it changes nothing: each row is its source
    // turned by its entry, bit for bit. The product of the parts is zero or
    // not finite when one of them is, and rarely (by underflow or overflow)
    // when none is.
    //
    // Otherwise, for a matrix of ones and finite parts, each sum is its one
    // moved part unless that part is zero. A zero sum is -0 only when every
    // term is -0: for a real part, m.re*y.re - m.im*y.im is -0 exactly when
    // y.re is negative and y.im is not; for an imaginary part,
    // m.re*y.im + m.im*y.re when both are. 1 and 0 have the same sign, so
    // every row of one update shares these two signs. So where every
    // imaginary part is +0 (a real state), they all stay +0.
    [[gnu::always_inline]] bool permute(double* re, double* im, const V* yr, const V* yi) const;

    // Register r's moved parts times its entries' powers of i.
    void turn(int r, V& a, V& b) const;

    // The signs a zero row takes, in zr and zi; false when a part may not be
    // finite. The sum of all parts is not finite when one of them is not,
    // and rarely (by overflow) when none is: then the product decides too.
    bool zero_signs(const V* yr, const V* yi, V& zr, V& zi) const;

    // Register r of one part as the permutation fills it (the part's group
    // at part, its registers y); unless plain, its zeros signed z.
    V moved(const double* part, const V* y, int r, bool plain, V z) const;
};

}  // namespace
}  // namespace tesvi_quantum::simulator::statevector
