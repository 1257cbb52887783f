// The vector forms of the gate updates over ranges of update indices, for
// AVX2 and AVX-512. Every lane performs exactly gate_update.hpp's
// multiplications and additions in the same order (no fused multiply-add), so
// results are bit-identical to the portable loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "quantum/complex.hpp"
#include "quantum/simulator/gate_update.hpp"

namespace tesvi_quantum::simulator::statevector {

// A gate matrix with one nonzero entry in each row and each column, each
// exactly 1, i, -1 or -i, and zero entries whose parts are zeros of either
// sign (X, CNOT, SWAP, Z, CZ, S, Y): source[r] is the column of row r's entry
// and turn[r] the power of i it is. ones: every entry is, bit for bit,
// 1 + 0i or 0 + 0i. The prepared kernels move amplitudes for it instead of
// multiplying, with the bits of the full product.
struct Permutation {
    uint8_t source[4];
    uint8_t turn[4];
    bool ones;
};

// What a gate's matrix lets the prepared kernels leave out. perm: the matrix
// as a Permutation, or null. mixes: the bits of the matrix's index (for two
// qubits, bit 1 the first and bit 0 the second) in which a nonzero entry's
// row and column may differ, so that each row's nonzero entries lie in the
// columns agreeing with it in every other bit. None for a diagonal matrix
// (Rz, T, CRk, RZZ), one for a gate on one qubit for each value of the
// other (a controlled gate: CRx, CH), every bit for a full matrix.
struct Shape {
    static constexpr uint8_t EVERY_BIT = 3;
    const Permutation* perm = nullptr;
    uint8_t mixes = EVERY_BIT;
};

// Two distances between an update's slots leave the processor's
// prefetchers behind, over a state in memory (simulator_bench's Gate
// figures in passes of the memory limit: target 6 is near, target n-1 at 26
// qubits far):
// - NEAR_MIN_BYTES to NEAR_END_BYTES, within one page: with several workers
//   going through the state at once, such a gate takes well over one pass,
//   against one for slots nearer or farther apart. Its loops then ask for
//   each run of neighbours' lines in every slot NEAR_AHEAD bytes ahead. One
//   worker alone is better served by its own prefetchers: asked ahead, its
//   H and CNOT on qubit 6 took 1.2 to 1.5 times as long.
// - FAR_BYTES and more: the slots fall into the same memory bank, which a
//   line of one and a line of the other keep reopening (a plain loop takes
//   several passes; the kernels, which take whole lines, fewer). Its loops
//   ask for FAR_BLOCK amplitudes of every slot at a time, slot after slot,
//   FAR_AHEAD amplitudes ahead.
// They ask the second-level cache: asked into the first, they gained little.
constexpr uint64_t NEAR_MIN_BYTES = 512, NEAR_END_BYTES = 4096, NEAR_AHEAD = 16384;
constexpr uint64_t FAR_BYTES = uint64_t{1} << 28, FAR_BLOCK = 64, FAR_AHEAD = 8 * FAR_BLOCK;

// Where a gate's ranges lie: in a core's caches (a tile, a small state), or
// in a whole state in memory that one worker goes through alone or several
// share. Slots far apart ask ahead in memory; slots near each other only
// where it is shared.
enum class Streaming : uint8_t { Cached, Alone, Shared };

inline bool near_slots(uint64_t bytes) {
    return bytes >= NEAR_MIN_BYTES && bytes < NEAR_END_BYTES;
}

// Asks the second-level cache for the lines of [p, p + bytes). Out of line,
// since inlined its loop took registers from the loops it serves; and, for
// GCC, out of the optimizer's sight, which would count a function of
// prefetches alone as one without effects and drop its calls. clang has no
// noipa, and needs none: it keeps a prefetch as an effect.
#if defined(__clang__)
#define TESVI_PREFETCH_CALL [[gnu::noinline]]
#else
#define TESVI_PREFETCH_CALL [[gnu::noipa]]
#endif
TESVI_PREFETCH_CALL inline void ask_second_level(const void* p, uint64_t bytes) {
    const char* line = static_cast<const char*>(p);
    for (uint64_t i = 0; i < bytes; i += 64) __builtin_prefetch(line + i, 0, 1);
}

// A gate's update set up once for many ranges of its updates (the tiles of
// a run, the pieces of a whole-state pass): run applies updates
// [k0, k1) to split storage at re, im, or to interleaved storage at re (the
// Complex array's first part; im unused). It refers to the matrix and the
// permutation it was made from, which must outlive it.
//
// run_real, where set, is run for split storage whose imaginary parts under
// the range are all +0: it reads none of them, and returns whether they all
// still are. It is set for real matrices that keep real amplitudes real:
// every row has an entry of +0 or positive real part, in one column for all
// the rows a register holds. Only a part that is not finite (or a sum that
// overflows) takes it to the full product, which writes imaginary parts.
//
// run_diagonal, where set, runs a diagonal or controlled gate over split
// storage on its diagonal road (prepared_diagonal.inl). clean: every part
// under the range is nonzero and finite, so that the identity rows are left
// unread. Returns whether every part under the range is nonzero and finite
// after it.
//
// streaming: where the ranges lie, which decides the loops that ask ahead.
struct PreparedGate {
    alignas(64) unsigned char bytes[6144];
    Streaming streaming = Streaming::Cached;
    void (*run)(const PreparedGate& g, double* re, double* im, uint64_t k0, uint64_t k1);
    bool (*run_real)(const PreparedGate& g, double* re, double* im, uint64_t k0,
                     uint64_t k1) = nullptr;
    bool (*run_diagonal)(const PreparedGate& g, double* re, double* im, uint64_t k0, uint64_t k1,
                         bool clean) = nullptr;
};

// A gate whose matrix is diagonal (every entry off the diagonal a zero:
// Rz, T, CRk, CZ, RZZ), on target a (width 1) or qubits (a, b) of a cache
// tile, bit positions as for the prepared kernels.
struct DiagonalGate {
    uint64_t width, a, b;
    const complex::Complex* m;
};

// Consecutive diagonal gates of a run, set up once for all its tiles to go
// over a tile together: each register of amplitudes is loaded once, taken
// through every gate, and stored once, where gate by gate each would cross
// the tile's lines in the second-level cache (prepared_sweep.inl).
//
// run reads the length amplitudes at re, im and writes the result to out_re,
// out_im, which may be re, im themselves (each chunk is read whole before it
// is written). It returns true when every part was nonzero and finite before
// each gate and is after the last: then each amplitude's product with its
// own entry alone is the full product's bits (prepared_diagonal.inl says
// why), the same bits as the gates one after the other. Otherwise it
// returns false, and the output means nothing.
struct DiagonalSweep {
    std::shared_ptr<const void> form;
    bool (*run)(const DiagonalSweep& s, const double* re, const double* im, double* out_re,
                double* out_im, uint64_t length) = nullptr;
};

// The prepared kernels of one instruction set. split and interleaved set up
// matrix m for that storage as a PreparedGate over the pairs of target a
// (width 1; update k at pair_offset(k, a)) or the quadruples of qubits (a, b)
// (width 2; at quad_offset, slot 1 at 2^b and slot 2 at 2^a), of the given
// shape. split_parts and join_parts copy count amplitudes from interleaved
// storage into split storage and back; with im null, split_parts takes the
// real parts alone and join_parts writes +0 imaginary parts. sweep sets
// count gates up as one DiagonalSweep; null where the kernels have none.
struct PreparedKernels {
    using Prepare = void (*)(PreparedGate& g, uint64_t width, uint64_t a, uint64_t b,
                             const complex::Complex* m, const Shape& shape);
    Prepare split, interleaved;
    void (*split_parts)(const complex::Complex* x, double* re, double* im, uint64_t count);
    void (*join_parts)(complex::Complex* x, const double* re, const double* im, uint64_t count);
    void (*sweep)(DiagonalSweep& s, const DiagonalGate* gates, size_t count) = nullptr;
};

// pairs: the products of the pairs of target t with indices [k0, k1), over
// interleaved storage; quads: the quadruples of qubits (a, b) likewise, slots
// as above. And the prepared kernels.
namespace portable {
void pairs(complex::Complex* x, uint64_t t, uint64_t k0, uint64_t k1, const complex::Complex* m,
           Streaming streaming);
void quads(complex::Complex* x, uint64_t a, uint64_t b, uint64_t k0, uint64_t k1,
           const complex::Complex* m, Streaming streaming);
extern const PreparedKernels prepared;
}  // namespace portable

namespace avx2 {
void pairs(complex::Complex* x, uint64_t t, uint64_t k0, uint64_t k1, const complex::Complex* m,
           Streaming streaming);
void quads(complex::Complex* x, uint64_t a, uint64_t b, uint64_t k0, uint64_t k1,
           const complex::Complex* m, Streaming streaming);
extern const PreparedKernels prepared;
}  // namespace avx2

namespace avx512 {
extern const PreparedKernels prepared;  // only where tesvi::cpu::has_avx512()
}  // namespace avx512

}  // namespace tesvi_quantum::simulator::statevector
