// Which road a gate, or a run of gates, takes through the engine: chosen by
// one function, choose_road, from the table below; and the kernels of the
// processor's instruction set, chosen once per process (kernels()).
//
// Every road gives the same bits (gate_update.hpp); they differ in speed
// alone, and the constants are where each stops paying on the processors
// the engine was tuned on (simulator_bench's Gate and Circuit figures
// reproduce them).
//
//   state                        work                                  road
//   ---------------------------  ------------------------------------  -----------
//   at most TILE_QUBITS qubits   every gate alone                      a whole pass
//   larger                       a lone gate between runs              a whole pass
//   larger, split                a run of gates fitting one tile       Tiles
//   larger, interleaved, real    a run, with PACK_MIN_RUNS runs from   PackedTiles
//                                here on keeping it real (packed: one)
//   larger, interleaved          any other run                         Tiles
//
//   a whole pass over            gate                                  road
//   ---------------------------  ------------------------------------  -----------
//   split storage                any                                   Prepared
//   interleaved storage          a permutation, diagonal or            Prepared
//                                controlled gate (gate_form.hpp) on at
//                                least PREPARED_MIN_AMPLITUDES, or slots
//                                FAR_BYTES or more apart
//   interleaved storage          any other                             Products
//
// Within the prepared kernels a gate takes the form its matrix allows
// (Shape): a permutation moves amplitudes; a diagonal or controlled gate
// forms only the products of its nonzero entries and leaves the rows of
// exact ones alone; any other gate, and every group whose parts the shorter
// forms cannot vouch for, takes the full product. In a run over tiles, two
// or more diagonal gates in a row take each tile together, as one
// DiagonalSweep (tiler.cpp, prepared_sweep.inl); and controlled phases onto
// one qubit make runs of their own, which on a state with no part zero or
// not finite take only the half where that qubit is 1 (Run in tiler.hpp).
//
// Instruction sets: the prepared kernels are AVX-512 where the processor
// has it, else AVX2, else portable; the products (interleaved storage only)
// are AVX2 on both, else portable: they take no sorting of parts into lanes,
// which the prepared kernels pay on every load and store, and the wider
// registers did not make up for it (Gate/interleaved figures). Within one kernel
// family the loop's shape follows the gate's qubits (prepared_kernels.inl).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "quantum/complex.hpp"
#include "quantum/simulator/gate_form.hpp"
#include "quantum/simulator/statevector_kernels.hpp"

namespace tesvi_quantum::simulator::statevector {

// A tile holds 2^TILE_QUBITS amplitudes (tiler.hpp says why that many).
constexpr uint64_t TILE_QUBITS = 15;
// Setting a gate up for the prepared kernels (its moves, its fewer products)
// costs more than it saves on fewer amplitudes.
constexpr uint64_t PREPARED_MIN_AMPLITUDES = uint64_t{1} << 9;
// From this qubit on an update's slots lie FAR_BYTES apart: the products
// take each cache line in two halves, one slot after the other, and the
// memory fetched the lines again for every half, where the prepared kernels
// take each line whole and ask ahead for them (Gate/interleaved, target n-1, at 26
// qubits).
constexpr uint64_t FAR_SLOT_QUBIT = std::countr_zero(FAR_BYTES / sizeof(complex::Complex));
// Packing and unpacking cost about three passes, a packed run half of one
// less (packing.hpp).
constexpr size_t PACK_MIN_RUNS = 8;
// Ranges of at most this many amplitudes (a cache tile, a small state) lie
// in a core's caches: their gates do not ask ahead (PreparedGate::streaming).
constexpr uint64_t CACHED_AMPLITUDES = uint64_t{1} << 16;

enum class Storage : uint8_t { Split, Interleaved };

enum class Road : uint8_t {
    Products,     // a whole pass of the interleaved product kernels
    Prepared,     // a whole pass of a prepared gate
    Tiles,        // a run of gates tile by tile
    PackedTiles,  // a run over a real interleaved state packed as split storage
};

// What a road is chosen for: one gate, or a run's gates, on a state of
// `qubits`; for a run of an interleaved state, whether the state is known
// real, whether it is packed, and how many runs from this one on keep a
// real state real.
struct Work {
    Storage storage;
    uint64_t qubits;
    std::span<const Op> gates;
    bool real = false;
    bool packed = false;
    size_t real_runs = 0;
};

// Whether a state of this many qubits runs every gate alone.
inline bool fits_one_tile(uint64_t qubits) {
    return qubits <= TILE_QUBITS;
}

Road choose_road(const Work& work);

inline bool is_whole_pass(Road road) {
    return road == Road::Products || road == Road::Prepared;
}

// For tests: the road this thread's last choose_road chose.
Road last_road();

struct Kernels {
    void (*pairs)(complex::Complex* x, uint64_t t, uint64_t k0, uint64_t k1,
                  const complex::Complex* m, Streaming streaming);
    void (*quads)(complex::Complex* x, uint64_t a, uint64_t b, uint64_t k0, uint64_t k1,
                  const complex::Complex* m, Streaming streaming);
    PreparedKernels prepared;
};

const Kernels& kernels();

}  // namespace tesvi_quantum::simulator::statevector
