// Counts from running sums of probabilities: the draws, sorted in batches and
// located with forward searches, and the keys of the indices they land on,
// written and inserted into the count map in the map's own table order.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "common/interrupt.hpp"
#include "quantum/result.hpp"
#include "quantum/simulator/random_stream.hpp"

namespace tesvi_quantum::simulator {

// A batch of draws or of pending keys is sorted on the top SORT_BITS bits of
// its sort key: with at most 2^SORT_BITS items, only the few that share them
// are left out of order.
inline constexpr int SORT_BITS = 20;
inline constexpr uint32_t BATCH = uint32_t{1} << SORT_BITS;

// The index drawn by walking b = 0, 1, ... over running sums of p until one
// exceeds u; the last index when none does. `cumulative` holds the left-to-right
// prefix sums, and `valid` how many of them precede the first NaN. The search
// starts at `from`, which must not lie past the answer.
inline uint64_t sample_index(std::span<const double> cumulative, size_t valid, double u,
                             uint64_t from = 0) {
    // The sums before the first NaN never decrease, so the first one above u is
    // found by galloping forward from `from` and bisecting the last stride; a
    // NaN sum and everything after it exceeds nothing.
    size_t lo = static_cast<size_t>(std::min<uint64_t>(from, valid)), hi = lo, step = 1;
    while (hi < valid && cumulative[hi] <= u) {
        lo = hi + 1;
        hi = std::min(valid, hi + step);
        step *= 2;
    }
    const auto first = cumulative.begin();
    const auto it = std::upper_bound(first + static_cast<std::ptrdiff_t>(lo),
                                     first + static_cast<std::ptrdiff_t>(hi), u);
    const auto b = static_cast<size_t>(it - first);
    return b == valid ? cumulative.size() - 1 : b;
}

// Batches of uniform draws, each in ascending order. A uniform draw is
// k * 2^-53 for the 53-bit k = next_u64() >> 11, so sorting the k sorts the
// draws.
class SortedDraws {
  public:
    explicit SortedDraws(uint32_t shots);
    // The next `n` (at most BATCH) draws' k, sorted.
    std::span<const uint64_t> next(RandomStream& rng, uint32_t n);
    static double uniform(uint64_t k) { return static_cast<double>(k) * 0x1.0p-53; }

  private:
    std::vector<uint64_t> ks_, scratch_;
};

// Draws `shots` uniform doubles from rng, one per shot, and hands every index
// they land on (as sample_index finds it) to count(index, draws) with how many
// landed there. Indices come in ascending order within each batch of BATCH draws.
template <class Count>
void sample_counts(std::span<const double> cumulative, size_t valid, uint32_t shots,
                   RandomStream& rng, Count&& count) {
    // Counts do not depend on the order of the draws, so each batch is sorted
    // and then located with searches that only move forward. Each index found
    // takes all the draws below its sum at once.
    SortedDraws draws(shots);
    const uint64_t last = cumulative.size() - 1;
    for (uint32_t done = 0; done < shots;) {
        tesvi::interrupt::poll();
        const auto ks = draws.next(rng, std::min(shots - done, BATCH));
        const auto n = static_cast<uint32_t>(ks.size());
        uint64_t b = 0;
        for (uint32_t i = 0; i < n;) {
            b = sample_index(cumulative, valid, SortedDraws::uniform(ks[i]), b);
            const uint32_t first = i;
            // Once b is the last index (found, or taken because no sum exceeds
            // u), every later draw lands there too.
            if (b == last)
                i = n;
            else
                while (i < n && SortedDraws::uniform(ks[i]) < cumulative[b]) ++i;
            count(b, i - first);
        }
        done += n;
    }
}

// Eight key characters in one word: bit j of `bits` becomes byte j, '0' or
// '1'. The multiply copies the bits to every byte, the mask keeps bit j in
// byte j, and adding 0x7f carries any set bit to the byte's top.
inline uint64_t key_chars(uint64_t bits) {
    static_assert(std::endian::native == std::endian::little);
    const uint64_t spread = (bits * 0x0101010101010101ULL) & 0x8040201008040201ULL;
    return 0x3030303030303030ULL |
           (((spread + 0x7f7f7f7f7f7f7f7fULL) >> 7) & 0x0101010101010101ULL);
}

// Writes the keys of basis indices, sized to the measured list: a 64-bit
// index on the exact road and a 128-bit one on the MPS road. A qubit beyond
// the index's width reads 0. When qubit i is measured i-th (no measurement,
// or all in order) the index's bytes are the key's bits as they stand.
class KeyWriter {
  public:
    explicit KeyWriter(const std::vector<uint64_t>& measured);

    template <class Index>
    void write(Index b, std::string& key) const {
        const uint64_t* m = measured_.data();
        const size_t n = measured_.size();
        const bool in_order = in_order_ && n <= 8 * sizeof(Index);
        char* out = key.data();
        for (size_t i = 0; i < n; i += 8) {
            const size_t len = std::min<size_t>(8, n - i);
            uint64_t bits = 0;
            if (in_order)
                bits = static_cast<uint64_t>(b >> i) & 0xff;
            else
                for (size_t j = 0; j < len; ++j)
                    bits |= uint64_t{m[i + j] < 8 * sizeof(Index) && ((b >> m[i + j]) & 1)} << j;
            const uint64_t chars = key_chars(bits);
            if (len == 8)
                std::memcpy(out + i, &chars, 8);
            else
                for (size_t j = 0; j < len; ++j) out[i + j] = static_cast<char>(chars >> (8 * j));
        }
    }

  private:
    const std::vector<uint64_t>& measured_;
    bool in_order_;
};

// The counts of `shots` draws over the running sums, keyed by the measured
// qubits, with one key made per distinct index of each batch. `keys` bounds
// the distinct keys; parallel: the keys' hashes may be worked out on the pool.
result::QuantumResult sample(std::span<const double> cumulative, size_t valid,
                             const std::vector<uint64_t>& measured, uint32_t shots, uint64_t keys,
                             RandomStream& rng, bool parallel);

}  // namespace tesvi_quantum::simulator
