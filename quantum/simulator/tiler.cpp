#include "quantum/simulator/tiler.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <limits>
#include <type_traits>

#include "common/state_array.hpp"
#include "quantum/simulator/views.hpp"

namespace tesvi_quantum::simulator::statevector {
namespace {

// Whether every part in [p, p + count) is +0.
bool all_plus_zero(const double* p, uint64_t count) {
    constexpr uint64_t STRIDE = 256;  // stops soon on a state that is not real
    for (uint64_t i = 0; i < count; i += STRIDE) {
        uint64_t bits = 0;
        for (uint64_t j = i; j < std::min(count, i + STRIDE); ++j)
            bits |= std::bit_cast<uint64_t>(p[j]);
        if (bits != 0) return false;
    }
    return true;
}

// Whether every part of the tile's count amplitudes is nonzero and finite:
// a part's bits shifted past the sign, less one, lie below those of the
// largest finite value less one unless the part is zero or not finite.
bool all_clean(Split tile, uint64_t count) {
    constexpr uint64_t STRIDE = 256;  // stops soon on a tile that is not clean
    constexpr uint64_t LIMIT = (std::bit_cast<uint64_t>(std::numeric_limits<double>::max()) << 1);
    for (uint64_t i = 0; i < count; i += STRIDE) {
        uint64_t worst = 0;
        for (uint64_t j = i; j < std::min(count, i + STRIDE); ++j)
            worst = std::max(worst, std::max((std::bit_cast<uint64_t>(tile.re[j]) << 1) - 1,
                                             (std::bit_cast<uint64_t>(tile.im[j]) << 1) - 1));
        if (worst >= LIMIT) return false;
    }
    return true;
}

// This thread's tile buffer, and how many of its leading imaginary parts
// are +0 (so that a real tile needs only its real parts copied in); and a
// second one, which a sweep writes its tile to. Both keep the largest tile
// they held: a controlled run's tile is twice the others'.
struct TileBuffer {
    tesvi::StateArray<double> parts, second;
    uint64_t capacity = 0, clear = 0;

    Split hold(uint64_t count) {
        if (count > capacity) parts.assign(2 * count, 0.0), capacity = clear = count;
        return {parts.data(), parts.data() + capacity};
    }
    Split spare() {
        if (second.size() != parts.size()) second.assign(parts.size(), 0.0);
        return {second.data(), second.data() + capacity};
    }
    // After a tile that ended in the second buffer: it is now the first.
    void keep(Split tile) {
        if (!second.empty() && tile.re == second.data()) std::swap(parts, second);
    }
};

TileBuffer& tile_buffer() {
    thread_local TileBuffer buffer;
    return buffer;
}

// Spreads the bits of u over the given positions, lowest bit first.
uint64_t deposit(uint64_t u, const std::vector<uint64_t>& positions) {
    uint64_t out = 0;
    for (size_t i = 0; i < positions.size(); ++i) out |= ((u >> i) & 1) << positions[i];
    return out;
}

// Gates [first, last) of a run, diagonal all, set up as one sweep.
struct Sweep {
    size_t first, last;
    DiagonalSweep gates;
};

// The run's sweeps: every stretch of at least two diagonal gates, where the
// kernels have sweeps and the diagonal road is on.
std::vector<Sweep> plan_sweeps(const std::vector<Op>& ops) {
    std::vector<Sweep> sweeps;
    const auto prepare = kernels().prepared.sweep;
    if (!prepare) return sweeps;
    for (size_t i = 0; i < ops.size();) {
        size_t j = i;
        while (j < ops.size() && ops[j].mixes == 0) ++j;
        if (j - i >= 2) {
            std::vector<DiagonalGate> gates;
            for (size_t g = i; g < j; ++g)
                gates.push_back({ops[g].width, ops[g].a, ops[g].b, ops[g].m});
            Sweep& s = sweeps.emplace_back(Sweep{i, j, {}});
            prepare(s.gates, gates.data(), gates.size());
        }
        i = std::max(j, i + 1);
    }
    return sweeps;
}

// A controlled run's gates over the half of its tile where the control (the
// tile's top bit, `control`) is 1: each a one-qubit diagonal gate on its
// other qubit, of the entries of the rows where the control is 1 (the
// sweep keeps the entries, not the matrices).
DiagonalSweep half_sweep(const std::vector<Op>& ops, uint64_t control) {
    std::vector<std::array<Complex, 4>> matrices(ops.size());
    std::vector<DiagonalGate> gates;
    for (size_t g = 0; g < ops.size(); ++g) {
        const Op& op = ops[g];
        const uint64_t r = op.a == control ? 2 : 1;  // the row of the control alone
        matrices[g] = {op.m[5 * r], op.m[4 * r + 3], op.m[12 + r], op.m[15]};
        gates.push_back({1, op.a == control ? op.b : op.a, 0, matrices[g].data()});
    }
    DiagonalSweep s;
    kernels().prepared.sweep(s, gates.data(), gates.size());
    return s;
}

// The run's gates over one tile, each over the whole tile in turn, or a
// stretch of diagonal gates together as a sweep. (Cut into blocks the size
// of the first-level cache, with several gates passing over each block, the
// runs took longer (Circuit figures): the second-level cache keeps up, and
// every call per block costs its setup. A sweep keeps its chunk in
// registers from gate to gate instead, and takes each gate in a few
// products.) real: every imaginary part of the tile is +0. Until a gate may
// change that, the gates run on the real parts alone; then real turns
// false.
//
// clean: every part of the tile is nonzero and finite, so that a diagonal or
// controlled gate reads and writes only the rows it changes. The diagonal
// road and the sweeps tell whether they leave the tile clean; a permutation
// keeps it so (each part it writes is one it read, turned by a power of i);
// any other gate may make a zero.
//
// A sweep writes the tile to spare, and the two trade places; where it
// fails (a part zero or not finite), its gates run one by one on the tile
// it left as it was. A tile that failed one tries the next only once clean.
// real and clean come in as known of the tile, and go out as known after.
void apply_tile(Split& tile, Split spare, uint64_t length, const std::vector<Op>& ops,
                const std::vector<PreparedGate>& gates, const std::vector<Sweep>& sweeps,
                bool& real, bool& clean) {
    bool sweeps_hold = true;
    auto next = sweeps.begin();
    for (size_t g = 0; g < ops.size();) {
        if (next != sweeps.end() && next->first == g) {
            const Sweep& s = *next++;
            if (!real && (clean || sweeps_hold)) {
                if (s.gates.run(s.gates, tile.re, tile.im, spare.re, spare.im, length)) {
                    std::swap(tile, spare);
                    clean = true;
                    g = s.last;
                    continue;
                }
                sweeps_hold = false;
            }
        }
        const uint64_t updates = length >> ops[g].width;
        if (real)
            real = tile.apply_on_real(gates[g], 0, updates);
        else if (gates[g].run_diagonal)
            clean = tile.apply_diagonal(gates[g], 0, updates, clean);
        else
            tile.apply(gates[g], 0, updates), clean = clean && ops[g].permutes;
        ++g;
    }
}

constexpr uint64_t LOW_QUBITS = (uint64_t{1} << CONTIGUOUS_QUBITS) - 1;

// A tile of `tile` and the lowest other positions but `skip` up to TILE_QUBITS.
uint64_t filled(uint64_t tile, uint64_t skip) {
    for (uint64_t q = 0; std::popcount(tile) < int{TILE_QUBITS}; ++q)
        if (q != skip) tile |= uint64_t{1} << q;
    return tile;
}

// For each gate i, the end of the longest run from it whose qubits fit one
// tile: the window [i, reach) keeps a count of its gates on each qubit.
std::vector<size_t> plain_reach(const std::vector<Op>& ops) {
    std::vector<size_t> reach(ops.size());
    std::vector<uint32_t> on(64, 0);
    int used = int{CONTIGUOUS_QUBITS};
    auto change = [&](const Op& op, bool add) {
        for (uint64_t bits = op.mask() & ~LOW_QUBITS; bits; bits &= bits - 1) {
            uint32_t& count = on[std::countr_zero(bits)];
            if (add)
                used += count++ == 0;
            else
                used -= --count == 0;
        }
    };
    auto fits = [&](const Op& op) {
        int more = 0;
        for (uint64_t bits = op.mask() & ~LOW_QUBITS; bits; bits &= bits - 1)
            more += on[std::countr_zero(bits)] == 0;
        return used + more <= int{TILE_QUBITS};
    };
    for (size_t i = 0, j = 0; i < ops.size(); ++i) {
        while (j < ops.size() && fits(ops[j])) change(ops[j++], true);
        reach[i] = j;
        change(ops[i], false);
    }
    return reach;
}

// Whether a gate is diagonal and leaves alone each amplitude whose bit at
// qubit q is 0: its entries there are exactly 1 (the rest are then the
// full product's bits on a clean state, prepared_diagonal.inl says why).
bool controlled_by(const Op& op, uint64_t q) {
    if (op.width != 2 || op.mixes != 0 || (op.a != q && op.b != q)) return false;
    auto one = [](const Complex& e) { return e.re == 1.0 && e.im == 0.0; };
    return one(op.m[0]) && one(op.m[op.a == q ? 5 : 10]);
}

// A controlled run of gates [first, last) (last == first where none).
struct Controlled {
    size_t last;
    uint64_t control;
};

// The longest controlled run from gate i whose other qubits fit one tile,
// of at least two gates: its control must be a row of the tile, above the
// positions gathered together.
Controlled controlled_reach(const std::vector<Op>& ops, size_t i) {
    constexpr size_t MOST = 256;  // bounds the search; a run this long pays already
    Controlled best{i, NO_CONTROL};
    for (const uint64_t q : {ops[i].a, ops[i].b}) {
        if (q < CONTIGUOUS_QUBITS || !controlled_by(ops[i], q)) continue;
        uint64_t tile = LOW_QUBITS;
        size_t j = i;
        while (j < ops.size() && j - i < MOST && controlled_by(ops[j], q) &&
               std::popcount(tile | (ops[j].mask() & ~(uint64_t{1} << q))) <= int{TILE_QUBITS})
            tile |= ops[j++].mask() & ~(uint64_t{1} << q);
        if (j - i >= 2 && j > best.last) best = {j, q};
    }
    return best;
}

}  // namespace

std::vector<Run> cut_runs(const std::vector<Op>& ops) {
    const size_t count = ops.size();
    const std::vector<size_t> reach = plain_reach(ops);
    std::vector<Controlled> controlled(count);
    for (size_t i = 0; i < count; ++i)
        controlled[i] =
            kernels().prepared.sweep ? controlled_reach(ops, i) : Controlled{i, NO_CONTROL};
    // The fewest passes for gates [i, count), in halves of the state read
    // and written: a run takes 2 (a lone gate's whole pass too), a
    // controlled run 1. A run may stop early where a controlled run starts;
    // a controlled run is taken only where it costs less, so that without
    // one the runs are the longest.
    std::vector<size_t> cost(count + 1, 0), end(count), next(count + 1, count);
    std::vector<uint64_t> control(count, NO_CONTROL);
    for (size_t i = count; i-- > 0;) {
        const Controlled c = controlled[i];
        next[i] = c.last > i ? i : next[i + 1];
        end[i] = reach[i], cost[i] = 2 + cost[reach[i]];
        if (const size_t j = next[i + 1]; j < reach[i] && 2 + cost[j] < cost[i])
            end[i] = j, cost[i] = 2 + cost[j];
        if (c.last > i && 1 + cost[c.last] < cost[i])
            end[i] = c.last, cost[i] = 1 + cost[c.last], control[i] = c.control;
    }
    std::vector<Run> runs;
    for (size_t i = 0; i < count; i = end[i]) {
        uint64_t tile = LOW_QUBITS;
        for (size_t g = i; g < end[i]; ++g) tile |= ops[g].mask();
        if (control[i] != NO_CONTROL) tile &= ~(uint64_t{1} << control[i]);
        runs.push_back({i, end[i], filled(tile, control[i]), control[i]});
    }
    return runs;
}

template <class View>
Known apply_run(View v, uint64_t n, const std::vector<Op>& all, const Run& run, Road road,
                Executor exec, Known known, bool want_clean) {
    if (is_whole_pass(road)) {
        apply_whole(v, uint64_t{1} << n, all[run.first], road, exec);
        return {};
    }
    // A controlled run's control is the tile's top bit, and a row bit: the
    // rows of its upper half are those where it is 1.
    const bool controlled = run.control != NO_CONTROL;
    std::vector<uint64_t> inside, outside, place(n);
    for (uint64_t q = 0; q < n; ++q)
        if (q != run.control) ((run.tile >> q) & 1 ? inside : outside).push_back(q);
    if (controlled) inside.push_back(run.control);
    for (uint64_t i = 0; i < inside.size(); ++i) place[inside[i]] = i;
    std::vector<Op> local(all.begin() + run.first, all.begin() + run.last);
    for (Op& op : local) op.a = place[op.a], op.b = op.width == 2 ? place[op.b] : 0;
    const uint64_t length = uint64_t{1} << inside.size();
    // Each gate is set up once for every tile of the run.
    std::vector<PreparedGate> gates;
    gates.reserve(local.size());
    for (const Op& op : local)
        gates.push_back(Split::prepare(op, Streaming::Cached, Road::Prepared));
    const std::vector<Sweep> sweeps = plan_sweeps(local);
    // On a clean state the control's lower half stays as it is.
    const bool halves = controlled && known.clean && kernels().prepared.sweep;
    const DiagonalSweep half = halves ? half_sweep(local, inside.size() - 1) : DiagonalSweep{};
    uint64_t low = 0;
    while (low < inside.size() - (controlled ? 1 : 0) && inside[low] == low) ++low;
    const uint64_t stretch = uint64_t{1} << low;
    const std::vector<uint64_t> upper(inside.begin() + low, inside.end());
    std::vector<uint64_t> rows(length / stretch);
    for (uint64_t u = 0; u < rows.size(); ++u) rows[u] = deposit(u, upper);
    // The tile's rows [u0, u1) into the buffer, or (back) from it into the state.
    auto copy_rows = [&](View home, Split tile, uint64_t u0, uint64_t u1, bool back,
                         bool real_parts) {
        for (uint64_t u = u0; u < u1; ++u) {
            if (u + ROWS_AHEAD < u1) home.at(rows[u + ROWS_AHEAD]).ask(stretch, real_parts);
            if (back)
                home.at(rows[u]).copy_from(tile.at(u * stretch), stretch, real_parts);
            else
                home.at(rows[u]).copy_to(tile.at(u * stretch), stretch, real_parts);
        }
    };
    const uint64_t all_rows = rows.size(), half_rows = all_rows / 2, half_length = length / 2;
    // A tile's upper half alone into the tile buffer, swept where it lies
    // and back into the state. Returns false where the sweep fails, with
    // the state as it was (the buffer's upper half then means nothing).
    auto swept_half = [&](View home, TileBuffer& buffer, Split tile) {
        copy_rows(home, tile, half_rows, all_rows, false, false);
        buffer.clear = 0;
        const Split upper = tile.at(half_length);
        if (!half.run(half, upper.re, upper.im, upper.re, upper.im, half_length)) return false;
        copy_rows(home, tile, half_rows, all_rows, true, false);
        return true;
    };
    std::atomic<bool> stays_real{true}, stays_clean{true};
    const Executor pass = exec.for_pass((uint64_t{1} << n) * local.size());
    pass.for_pieces(uint64_t{1} << outside.size(), 1, [&](uint64_t first, uint64_t last) {
        TileBuffer& buffer = tile_buffer();
        for (uint64_t t = first; t < last; ++t) {
            const View home = v.at(deposit(t, outside));
            Split tile = buffer.hold(length);
            // Where the sweep fails, the run takes the whole tile.
            if (halves && swept_half(home, buffer, tile)) continue;
            bool copy = true;
            if constexpr (std::is_same_v<View, Split>)
                if (all_rows == 1) tile = home, copy = false;
            // A real tile's imaginary parts are not copied in; the buffer's
            // own must then be +0.
            if (copy && known.real && buffer.clear < length) std::fill_n(tile.im, length, 0.0);
            if (copy) copy_rows(home, tile, 0, all_rows, false, known.real);
            bool tile_real = known.real, tile_clean = known.clean;
            // Sweeps write to a spare buffer: for a tile worked where it
            // lies, the first, whose imaginary parts then are no longer +0.
            Split spare{};
            if (!sweeps.empty() && copy) spare = buffer.spare();
            if (!sweeps.empty() && !copy) spare = buffer.hold(length), buffer.clear = 0;
            apply_tile(tile, spare, length, local, gates, sweeps, tile_real, tile_clean);
            if (!tile_real) tile_real = all_plus_zero(tile.im, length);
            if (want_clean && !tile_clean && !tile_real) tile_clean = all_clean(tile, length);
            if (copy) {
                buffer.keep(tile);
                copy_rows(home, tile, 0, all_rows, true, known.real && tile_real);
                buffer.clear = tile_real ? length : 0;
            } else if constexpr (std::is_same_v<View, Split>) {
                if (tile.re != home.re) tile.copy_to(home, length, false);
            }
            if (!tile_real) stays_real.store(false, std::memory_order_relaxed);
            if (!tile_clean) stays_clean.store(false, std::memory_order_relaxed);
        }
    });
    // A clean state is not real, and the upper halves swept are clean.
    return {stays_real.load() && !known.clean, stays_clean.load()};
}

template Known apply_run(Split, uint64_t, const std::vector<Op>&, const Run&, Road, Executor, Known,
                         bool);
template Known apply_run(Interleaved, uint64_t, const std::vector<Op>&, const Run&, Road, Executor,
                         Known, bool);

}  // namespace tesvi_quantum::simulator::statevector
