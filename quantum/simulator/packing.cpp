#include "quantum/simulator/packing.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "common/interrupt.hpp"
#include "quantum/simulator/executor.hpp"
#include "quantum/simulator/roads.hpp"

namespace tesvi_quantum::simulator::statevector {
namespace {

// Interleaved storage packed as split storage in its own array: the first
// half holds the real parts, the second the imaginary ones. A real state is
// packed by levels of indices, each level's sources lying above the places
// it writes and not yet written: [1, 2), [2, 4), ... [N/2, N) in turn, each
// level over the pool. Unpacked the same way, top level first.
template <class Body>
void by_levels(uint64_t count, bool upward, Executor exec, const Body& body) {
    for (uint64_t level = upward ? 1 : count / 2; level >= 1 && level < count;
         level = upward ? 2 * level : level / 2)
        exec.for_pieces(level, PIECE_UPDATES,
                        [&](uint64_t k0, uint64_t k1) { body(level + k0, level + k1); });
}

void pack_real(double* x, uint64_t count, Executor exec) {
    by_levels(count, true, exec, [x](uint64_t i0, uint64_t i1) {
        for (uint64_t i = i0; i < i1; ++i) x[i] = x[2 * i];
    });
    exec.for_pieces(count, PIECE_UPDATES, [x, count](uint64_t i0, uint64_t i1) {
        std::fill(x + count + i0, x + count + i1, 0.0);
    });
}

void unpack_real(double* x, uint64_t count, Executor exec) {
    by_levels(count, false, exec, [x](uint64_t i0, uint64_t i1) {
        for (uint64_t i = i1; i-- > i0;) x[2 * i] = x[i], x[2 * i + 1] = 0.0;
    });
    x[1] = 0.0;
}

// Any packed state: [A1 A2 | B1 B2] is [A1 B1 | A2 B2] after one exchange of
// halves, then each half in turn. Seldom needed (a real state that met a
// part not finite), so it takes the log2(N) exchanges rather than memory.
void unpack(double* x, uint64_t count, Executor exec) {
    constexpr uint64_t SMALL = 64;
    if (count <= SMALL) {
        double parts[2 * SMALL];
        std::copy_n(x, 2 * count, parts);
        for (uint64_t i = 0; i < count; ++i) x[2 * i] = parts[i], x[2 * i + 1] = parts[count + i];
        return;
    }
    const uint64_t half = count / 2;
    exec.for_pieces(half, PIECE_UPDATES, [&](uint64_t k0, uint64_t k1) {
        std::swap_ranges(x + half + k0, x + half + k1, x + count + k0);
    });
    unpack(x, half, exec);
    unpack(x + count, half, exec);
}

}  // namespace

void apply_runs_packing(Interleaved v, uint64_t n, const std::vector<Op>& ops,
                        const std::vector<Run>& runs, Executor exec) {
    const uint64_t length = uint64_t{1} << n;
    const Executor pass = exec.for_pass(length);  // for packing and unpacking
    // Runs from each one on that keep a real state real and known to be
    // (a lone gate's whole-state pass does not look).
    std::vector<size_t> stretch(runs.size() + 1, 0);
    for (size_t r = runs.size(); r-- > 0;) {
        const bool keeps = runs[r].last - runs[r].first > 1 &&
                           std::all_of(ops.begin() + runs[r].first, ops.begin() + runs[r].last,
                                       [](const Op& op) { return op.keeps_real(); });
        stretch[r] = keeps ? stretch[r + 1] + 1 : 0;
    }
    double* x = &v.x->re;
    const Split packed_view{x, x + length};
    Known known;
    bool packed = false, in_run = false;
    // A run cut short (by an error; an interruption comes between runs)
    // may have left parts that are not +0.
    auto leave = [&] {
        if (known.real && !in_run)
            unpack_real(x, length, pass);
        else
            unpack(x, length, pass);
        packed = false;
    };
    try {
        for (size_t r = 0; r < runs.size(); ++r) {
            tesvi::interrupt::spend(length * (runs[r].last - runs[r].first));
            const std::span<const Op> gates(ops.data() + runs[r].first,
                                            runs[r].last - runs[r].first);
            const Road road =
                choose_road({Storage::Interleaved, n, gates, known.real, packed, stretch[r]});
            if (!packed && road == Road::PackedTiles)
                pack_real(x, length, pass), packed = true;
            else if (packed && road != Road::PackedTiles)
                leave();
            in_run = true;
            const bool ask = asks_clean(runs, r + 1);
            known = packed ? apply_run(packed_view, n, ops, runs[r], Road::Tiles, exec, known, ask)
                           : apply_run(v, n, ops, runs[r], road, exec, known, ask);
            in_run = false;
        }
    } catch (...) {
        if (packed) leave();
        throw;
    }
    if (packed) leave();
}

}  // namespace tesvi_quantum::simulator::statevector
