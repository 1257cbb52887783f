#include <algorithm>

#include "common/memory.hpp"
#include "quantum/simulator/executor.hpp"
#include "quantum/simulator/statevector.hpp"

namespace tesvi_quantum::simulator::statevector {
namespace {

using error::fail;
using error::TesviError;

template <class State, class Make>
Result<State> allocate(uint64_t n, const Make& make) {
    // From 60 qubits on the byte count itself overflows; never try. A large
    // state beyond the memory left would be granted lazily and the process
    // killed while its pages are touched, so it is refused too (small states
    // skip the question: trajectories allocate one per shot).
    constexpr uint64_t LARGE_STATE_QUBITS = 26;
    if (n >= 60 || (n >= LARGE_STATE_QUBITS && state_bytes(n) > tesvi::available_memory()))
        return fail(TesviError::InsufficientMemory{n, state_bytes(n)});
    return error::guard_allocation(n, state_bytes(n),
                                   [&]() -> Result<State> { return make(uint64_t{1} << n); });
}

// An array of len zeros. On the pool its workers write them, each
// faulting in its own pages: the kernel clears every fresh page as it is
// first touched, and on one thread that took several passes of the memory
// limit (sampling_bench's Sampling/evolve figures).
template <class T>
StateArray<T> zeros(uint64_t len, Executor exec) {
    exec = exec.for_pass(len);
    if (!exec.pooled()) return StateArray<T>(len);
    StateArray<T> s(len, tesvi::StateAllocator<T>(tesvi::StateAllocator<T>::UNWRITTEN));
    exec.for_pieces(len, PIECE_UPDATES, [&s](uint64_t i0, uint64_t i1) {
        std::fill(s.data() + i0, s.data() + i1, T{});
    });
    return s;
}

}  // namespace

uint64_t state_bytes(uint64_t n) {
    return n >= 60 ? UINT64_MAX : uint64_t{16} << n;
}

StateArray<Complex> SplitState::to_interleaved() const {
    StateArray<Complex> out(re.size());
    for (size_t b = 0; b < re.size(); ++b) out[b] = {re[b], im[b]};
    return out;
}

Result<StateArray<Complex>> zero_state(uint64_t n, Executor exec) {
    return allocate<StateArray<Complex>>(n, [exec](uint64_t len) {
        StateArray<Complex> s = zeros<Complex>(len, exec);
        s[0] = {1.0, 0.0};
        return s;
    });
}

Result<SplitState> zero_split_state(uint64_t n, Executor exec) {
    return allocate<SplitState>(n, [exec](uint64_t len) {
        SplitState s{zeros<double>(len, exec), zeros<double>(len, exec)};
        s.re[0] = 1.0;
        return s;
    });
}

}  // namespace tesvi_quantum::simulator::statevector
