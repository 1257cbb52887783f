// Where the pieces of a pass over a state run: on the caller's thread, or
// spread over the worker pool. A pass hands its work (in amplitude updates:
// a gate's whole-state pass is the state's length, a run of g gates g times
// that) to for_pass, which keeps the pool only for work that pays for waking
// the workers.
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

// Work below this (a gate's pass over a 16-qubit register) runs on the
// caller's thread: waking the workers took longer than they saved
// (simulator_bench's Gate figures with TESVI_BENCH_SMALL set, parallel 1
// against 0).
constexpr uint64_t POOL_MIN_WORK = uint64_t{1} << 17;

class Executor {
  public:
    // The caller's thread alone.
    static constexpr Executor serial() { return Executor(NEVER); }
    // The pool, for passes of at least min_work amplitude updates.
    static constexpr Executor pool(uint64_t min_work = POOL_MIN_WORK) { return Executor(min_work); }

    bool pooled() const { return min_work_ != NEVER; }
    // This executor for a pass of the given work: serial below the minimum.
    Executor for_pass(uint64_t work) const { return work >= min_work_ ? *this : serial(); }

    // Whether for_pieces(count, piece, ...) hands its pieces to several
    // workers at once.
    bool shares(uint64_t count, uint64_t piece) const {
        return pooled() && count > piece && pool::current_num_threads() > 1;
    }
    // Runs body(first, last) over ranges covering [0, count), cut into
    // pieces of `piece`: here, or over the pool, one piece to one worker.
    template <class Body>
    void for_pieces(uint64_t count, uint64_t piece, const Body& body) const {
        if (!pooled() || count <= piece) return body(0, count);
        pool::for_each_chunk((count + piece - 1) / piece, [&](size_t first, size_t last) {
            body(first * piece, std::min<uint64_t>(last * piece, count));
        });
    }

  private:
    static constexpr uint64_t NEVER = UINT64_MAX;
    constexpr explicit Executor(uint64_t min_work) : min_work_(min_work) {}
    uint64_t min_work_;
};

}  // namespace tesvi_quantum::simulator::statevector
