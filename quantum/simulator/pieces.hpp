// The pieces a pass over a state is cut into, and where they run.
#pragma once

#include <algorithm>
#include <cstdint>

#include "quantum/simulator/pool.hpp"

namespace tesvi_quantum::simulator::statevector {

// Every update of a gate is independent of the others: it reads and writes
// only its own pair or quadruple, by the same operations whichever worker runs
// it and whatever piece holds it. So the updates are cut into pieces by update
// index, not by chunk of 2^(t+1) amplitudes: a gate on the highest qubits,
// whose chunk is the whole state, still spreads over every worker, and any cut
// and any worker count give the same bits.
constexpr uint64_t PIECE_UPDATES = uint64_t{1} << 13;
// A gate's pass over fewer amplitudes than this (a 16-qubit register) runs
// on the caller's thread whatever the flag says: waking the workers took
// longer than they saved (H over 2^16 amplitudes: 32 us alone, 41 us on 8
// workers; over 2^17: 70 us alone, 59 us on 8).
constexpr uint64_t POOL_MIN_AMPLITUDES = uint64_t{1} << 17;

template <class Body>
void for_pieces(uint64_t count, uint64_t piece, bool parallel, const Body& body) {
    if (!parallel || count <= piece) return body(0, count);
    pool::for_each_chunk((count + piece - 1) / piece, [&](size_t first, size_t last) {
        body(first * piece, std::min<uint64_t>(last * piece, count));
    });
}

}  // namespace tesvi_quantum::simulator::statevector
