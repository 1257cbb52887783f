// Cache blocking: runs of consecutive gates applied tile by tile.
#pragma once

#include <cstdint>
#include <vector>

#include "quantum/simulator/executor.hpp"
#include "quantum/simulator/gate_form.hpp"
#include "quantum/simulator/roads.hpp"

namespace tesvi_quantum::simulator::statevector {

// Cache blocking. A tile is the 2^TILE_QUBITS amplitudes that share every bit
// outside a chosen set of bit positions (512 KiB, half a core's L2; 256 KiB
// of real parts alone on a real state: smaller tiles cut a layered circuit
// into more runs, which took longer in the Circuit figures).
// A run of consecutive gates whose qubits all lie in the set is applied tile
// by tile: each tile is gathered into a buffer in split form (the set's
// positions become the buffer's bits, in order), passes through every gate of
// the run, and goes back. Split parts need no shuffles inside a complex
// product, which leaves the widest registers all their lanes for the
// arithmetic. Gathering is a pure permutation and each amplitude meets the run's
// gates in instruction order with the same arithmetic, so the bits are those
// of gate-by-gate passes; and the state is in its own order again when the
// run returns. The set always holds the lowest CONTIGUOUS_QUBITS positions,
// so a tile is gathered in rows of at least 2^CONTIGUOUS_QUBITS neighbours
// (2 KiB): short rows at large strides leave most of the memory's bandwidth
// unused, and the longer rows pay for the runs that fewer free positions cut.
constexpr uint64_t CONTIGUOUS_QUBITS = 7;
// Each row starts a stream the processor's prefetcher has yet to find, and
// on huge pages all rows of a tile fall into the same few cache sets, so the
// lines the gather read are gone again when the tile goes back. Both copies
// ask the second-level cache for the row ROWS_AHEAD ahead, so that the
// misses of neighbouring rows overlap (asked into the first level, the
// runs took longer: Circuit figures).
constexpr uint64_t ROWS_AHEAD = 2;

// A run of gates [first, last) over one tile of the given qubits.
struct Run {
    size_t first, last;
    uint64_t tile;
};

// Cuts the gate list greedily into the longest runs whose qubits fit one tile.
std::vector<Run> cut_runs(const std::vector<Op>& ops);

// One run on the road choose_road gave it (a lone gate's is a whole pass);
// real: every imaginary part of the state is +0. Returns whether every one
// is known to be +0 after it: each tile either kept them or is looked over.
template <class View>
bool apply_run(View v, uint64_t n, const std::vector<Op>& all, const Run& run, Road road,
               Executor exec, bool real);

}  // namespace tesvi_quantum::simulator::statevector
