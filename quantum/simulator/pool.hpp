// The process-wide worker pool. It starts at the first pass run on it
// application and is sized once, from RAYON_NUM_THREADS, then
// RAYON_RS_NUM_CPUS, then the processors available to the process.
#pragma once

#include <cstddef>

namespace tesvi_quantum::simulator::pool {

// The worker count, starting the pool if needed.
size_t current_num_threads();

// Runs call(body, first, last) over disjoint ranges covering chunk indices
// [0, chunks), and returns when all are done. Each chunk index lands in
// exactly one range, so each chunk is updated by one worker. With one
// worker, or one chunk, the caller runs them all, outside the scheduler.
void run_chunks(size_t chunks, const void* body, void (*call)(const void*, size_t, size_t));

// run_chunks for a callable body(first, last), called through a plain
// function pointer rather than a std::function.
template <class Body>
void for_each_chunk(size_t chunks, const Body& body) {
    run_chunks(chunks, &body, [](const void* b, size_t first, size_t last) {
        (*static_cast<const Body*>(b))(first, last);
    });
}

// The worker count the environment and the machine ask for (exposed for tests).
size_t default_num_threads();

}  // namespace tesvi_quantum::simulator::pool
