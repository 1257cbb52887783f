// Packing of real parts: a real interleaved state runs long stretches of
// runs packed as split storage in its own array.
#pragma once

#include <cstdint>
#include <vector>

#include "quantum/simulator/gate_form.hpp"
#include "quantum/simulator/tiler.hpp"
#include "quantum/simulator/views.hpp"

namespace tesvi_quantum::simulator::statevector {

// The runs over an interleaved state. A real state's tiles still read and
// write its +0 imaginary parts here, which share its lines. So ahead of a
// long stretch of runs that keep it real (the road PackedTiles), it is
// packed (split storage in its own array), and unpacked after, or where a
// run may make it complex; packing and unpacking cost about three passes, a
// packed run half of one less.
void apply_runs_packing(Interleaved v, uint64_t n, const std::vector<Op>& ops,
                        const std::vector<Run>& runs, Executor exec);

}  // namespace tesvi_quantum::simulator::statevector
