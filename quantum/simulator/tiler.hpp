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

// No control: a run of any gates.
constexpr uint64_t NO_CONTROL = ~uint64_t{0};

// A run of gates [first, last) over one tile of the given qubits. A
// controlled run's gates are all diagonal and leave alone every amplitude
// whose bit at qubit `control` is 0 (CRk, CZ, CP onto one qubit): its tile
// holds the control besides the others, and where the state is known
// clean, only the half where the control is 1 is read and written.
struct Run {
    size_t first, last;
    uint64_t tile;
    uint64_t control = NO_CONTROL;
};

// Cuts the gate list into runs whose qubits fit one tile: the longest runs,
// except where stopping one early lets a controlled run cover the gates
// that follow for fewer passes over the state.
std::vector<Run> cut_runs(const std::vector<Op>& ops);

// What is known of every amplitude of the state between runs: real, every
// imaginary part +0; clean, every part nonzero and finite (never both).
struct Known {
    bool real = false, clean = false;
};

// Whether run r (if any) is controlled, and so asks whether the state is clean.
inline bool asks_clean(const std::vector<Run>& runs, size_t r) {
    return r < runs.size() && runs[r].control != NO_CONTROL;
}

// One run on the road choose_road gave it (a lone gate's is a whole pass),
// from a state of which `known` holds. Returns what holds after it: each
// tile either kept it or is looked over; whether clean, only where
// want_clean (a look over every part costs).
template <class View>
Known apply_run(View v, uint64_t n, const std::vector<Op>& all, const Run& run, Road road,
                Executor exec, Known known, bool want_clean);

}  // namespace tesvi_quantum::simulator::statevector
