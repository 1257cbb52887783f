/*
 * Picks the road for a gate or a run from the state's size, its storage and the gate's shape, and
 * records each choice per thread for last_road. It also picks the instruction-set kernels once per
 * process.
 */
#include "quantum/simulator/roads.hpp"

#include <algorithm>

#include "common/cpu.hpp"

namespace tesvi_quantum::simulator::statevector {
namespace {

// Thread-local, so last_road reports only the calling thread's own choice.
thread_local Road last = Road::Products;

Road whole_pass(const Work& w) {
    if (w.storage == Storage::Split) return Road::Prepared;
    const Op& op = w.gates.front();
    const uint64_t length = uint64_t{1} << w.qubits;
    const bool shaped = (op.permutes || op.fewer_products()) && length >= PREPARED_MIN_AMPLITUDES;
    return shaped || std::max(op.a, op.b) >= FAR_SLOT_QUBIT ? Road::Prepared : Road::Products;
}

Road run(const Work& w) {
    if (w.storage == Storage::Split || !w.real) return Road::Tiles;
    // A state already packed needs only this run to stay real; an unpacked one needs PACK_MIN_RUNS
    // runs to repay packing.
    return w.real_runs >= (w.packed ? 1 : PACK_MIN_RUNS) ? Road::PackedTiles : Road::Tiles;
}

}  // namespace

Road choose_road(const Work& work) {
    const bool alone = work.gates.size() == 1 || fits_one_tile(work.qubits);
    last = alone ? whole_pass(work) : run(work);
    return last;
}

Road last_road() {
    return last;
}

const Kernels& kernels() {
    // A function-local static, so the processor is probed once, on first call. AVX-512 machines
    // keep the AVX2 pairs and quads.
    static const Kernels chosen = [] {
#if defined(__x86_64__)
        if (tesvi::cpu::has_avx512()) return Kernels{avx2::pairs, avx2::quads, avx512::prepared};
        if (tesvi::cpu::has_avx2()) return Kernels{avx2::pairs, avx2::quads, avx2::prepared};
#endif
        return Kernels{portable::pairs, portable::quads, portable::prepared};
    }();
    return chosen;
}

}  // namespace tesvi_quantum::simulator::statevector
