#include "quantum/simulator/tiler.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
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

// This thread's tile buffer, and whether its imaginary parts are all +0
// (so that a real tile needs only its real parts copied in); and a second
// one, which a sweep writes its tile to.
struct TileBuffer {
    tesvi::StateArray<double> parts, second;
    uint64_t length = 0;
    bool im_clear = false;

    Split hold(uint64_t count) {
        if (count != length) parts.assign(2 * count, 0.0), length = count, im_clear = true;
        return {parts.data(), parts.data() + count};
    }
    Split spare() {
        if (second.size() != 2 * length) second.assign(2 * length, 0.0);
        return {second.data(), second.data() + length};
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
void apply_tile(Split& tile, Split spare, uint64_t length, const std::vector<Op>& ops,
                const std::vector<PreparedGate>& gates, const std::vector<Sweep>& sweeps,
                bool& real) {
    bool clean = false, sweeps_hold = true;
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

}  // namespace

std::vector<Run> cut_runs(const std::vector<Op>& ops) {
    std::vector<Run> runs;
    for (size_t i = 0; i < ops.size();) {
        uint64_t tile = (uint64_t{1} << CONTIGUOUS_QUBITS) - 1;
        size_t j = i;
        while (j < ops.size() && std::popcount(tile | ops[j].mask()) <= int{TILE_QUBITS})
            tile |= ops[j++].mask();
        for (uint64_t q = 0; std::popcount(tile) < int{TILE_QUBITS}; ++q) tile |= uint64_t{1} << q;
        runs.push_back({i, j, tile});
        i = j;
    }
    return runs;
}

template <class View>
bool apply_run(View v, uint64_t n, const std::vector<Op>& all, const Run& run, Road road,
               Executor exec, bool real) {
    if (is_whole_pass(road)) {
        apply_whole(v, uint64_t{1} << n, all[run.first], road, exec);
        return false;
    }
    const uint64_t tile = run.tile;
    std::vector<uint64_t> inside, outside, place(n);
    for (uint64_t q = 0; q < n; ++q) {
        if ((tile >> q) & 1) place[q] = inside.size();
        ((tile >> q) & 1 ? inside : outside).push_back(q);
    }
    std::vector<Op> local(all.begin() + run.first, all.begin() + run.last);
    for (Op& op : local) op.a = place[op.a], op.b = op.width == 2 ? place[op.b] : 0;
    const uint64_t length = uint64_t{1} << inside.size();
    // Each gate is set up once for every tile of the run.
    std::vector<PreparedGate> gates;
    gates.reserve(local.size());
    for (const Op& op : local)
        gates.push_back(Split::prepare(op, Streaming::Cached, Road::Prepared));
    const std::vector<Sweep> sweeps = plan_sweeps(local);
    uint64_t low = 0;
    while (low < inside.size() && inside[low] == low) ++low;
    const uint64_t stretch = uint64_t{1} << low;
    const std::vector<uint64_t> upper(inside.begin() + low, inside.end());
    std::vector<uint64_t> rows(length / stretch);
    for (uint64_t u = 0; u < rows.size(); ++u) rows[u] = deposit(u, upper);
    // The tile's rows into the buffer, or (back) from it into the state.
    auto copy_rows = [&](View home, Split tile, bool back, bool real_parts) {
        for (uint64_t u = 0; u < rows.size(); ++u) {
            if (u + ROWS_AHEAD < rows.size())
                home.at(rows[u + ROWS_AHEAD]).ask(stretch, real_parts);
            if (back)
                home.at(rows[u]).copy_from(tile.at(u * stretch), stretch, real_parts);
            else
                home.at(rows[u]).copy_to(tile.at(u * stretch), stretch, real_parts);
        }
    };
    std::atomic<bool> stays_real{true};
    const Executor pass = exec.for_pass((uint64_t{1} << n) * local.size());
    pass.for_pieces(uint64_t{1} << outside.size(), 1, [&](uint64_t first, uint64_t last) {
        TileBuffer& buffer = tile_buffer();
        for (uint64_t t = first; t < last; ++t) {
            const View home = v.at(deposit(t, outside));
            Split tile = buffer.hold(length);
            bool copy = true;
            if constexpr (std::is_same_v<View, Split>)
                if (rows.size() == 1) tile = home, copy = false;
            // A real tile's imaginary parts are not copied in; the buffer's
            // own must then be +0.
            if (copy && real && !buffer.im_clear) std::fill_n(tile.im, length, 0.0);
            if (copy) copy_rows(home, tile, false, real);
            bool tile_real = real;
            // Sweeps write to a spare buffer: for a tile worked where it
            // lies, the first, whose imaginary parts then are no longer +0.
            Split spare{};
            if (!sweeps.empty() && copy) spare = buffer.spare();
            if (!sweeps.empty() && !copy) spare = buffer.hold(length), buffer.im_clear = false;
            apply_tile(tile, spare, length, local, gates, sweeps, tile_real);
            if (!tile_real) tile_real = all_plus_zero(tile.im, length);
            if (copy) {
                buffer.keep(tile);
                copy_rows(home, tile, true, real && tile_real), buffer.im_clear = tile_real;
            } else if constexpr (std::is_same_v<View, Split>) {
                if (tile.re != home.re) tile.copy_to(home, length, false);
            }
            if (!tile_real) stays_real.store(false, std::memory_order_relaxed);
        }
    });
    return stays_real.load();
}

template bool apply_run(Split, uint64_t, const std::vector<Op>&, const Run&, Road, Executor, bool);
template bool apply_run(Interleaved, uint64_t, const std::vector<Op>&, const Run&, Road, Executor,
                        bool);

}  // namespace tesvi_quantum::simulator::statevector
