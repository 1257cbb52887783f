#include "quantum/simulator/sampling.hpp"

#include <utility>

#include "quantum/count_map.hpp"
#include "quantum/simulator/pool.hpp"

namespace tesvi_quantum::simulator {
namespace {

// Sorts items by key(item) < 2^SORT_BITS with counting passes of 10 bits
// (LSD radix, stable). A pass writes to 2^10 places at once; from 2^11 on,
// over arrays of megabytes, the places spread over more pages than the
// address cache holds, and a pass took 2-3 times as long. One read takes the
// counts of every digit. `scratch` is as long as `items`; the two trade
// places on every pass, and `items` holds the sorted run at the end.
template <class T, class Key>
void radix_sort(std::vector<T>& items, std::vector<T>& scratch, const Key& key) {
    constexpr int DIGIT = 10;
    constexpr size_t BUCKETS = size_t{1} << DIGIT;
    constexpr int PASSES = (SORT_BITS + DIGIT - 1) / DIGIT;
    auto digit = [&key](const T& x, int pass) {
        return (key(x) >> (pass * DIGIT)) & (BUCKETS - 1);
    };
    std::vector<uint32_t> count(BUCKETS * PASSES);
    for (const T& x : items)
        for (int pass = 0; pass < PASSES; ++pass) ++count[pass * BUCKETS + digit(x, pass)];
    for (int pass = 0; pass < PASSES; ++pass) {
        uint32_t* start = count.data() + pass * BUCKETS;
        uint32_t sum = 0;
        for (size_t d = 0; d < BUCKETS; ++d) sum += std::exchange(start[d], sum);
        for (const T& x : items) scratch[start[digit(x, pass)]++] = x;
        std::swap(items, scratch);
    }
}

// Sorts a run that is nearly in order, in time linear in its length and in
// the number of pairs out of order.
void insertion_sort(std::span<uint64_t> run) {
    for (size_t i = 1; i < run.size(); ++i) {
        const uint64_t x = run[i];
        size_t j = i;
        for (; j > 0 && run[j - 1] > x; --j) run[j] = run[j - 1];
        run[j] = x;
    }
}

// Whether list[i] == i throughout: qubit i measured i-th.
bool counts_up(const std::vector<uint64_t>& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] != i) return false;
    return true;
}

// Counts of basis indices on their way into a count map. Keys arrive in
// index order, which is random order for the map's table: inserted as they
// come, nearly every key would miss the cache. So they are held back, sorted
// by hash, and inserted in that order, which walks the table in sequence.
class KeyCounter {
  public:
    // `keys` bounds the distinct keys the map will hold; parallel: the
    // keys' hashes may be worked out on the pool.
    KeyCounter(CountMap& counts, const std::vector<uint64_t>& measured, uint64_t keys,
               bool parallel)
        : counts_(counts),
          writer_(measured),
          keys_(keys),
          parallel_(parallel),
          key_(measured.size(), '0') {
        counts_.reserve(keys, key_.size());
    }

    void add(uint64_t b, uint32_t count) {
        if (pending_.empty()) pending_.reserve(std::min<uint64_t>(keys_, BATCH));
        pending_.push_back({b, 0, count});
        if (pending_.size() == BATCH) flush();
    }

    void flush() {
        hash_pending();
        // The table's first slot is the hash's top bits, so sorting by the
        // top SORT_BITS puts the entries in table order for tables up to
        // 2^SORT_BITS slots (and within a few slots of it beyond): filling
        // the map and iterating it both walk it in sequence.
        counts_.reserve_table(std::min<uint64_t>(keys_, counts_.size() + pending_.size()));
        scratch_.resize(pending_.size());
        radix_sort(pending_, scratch_, [](const Pending& p) { return p.hash >> (64 - SORT_BITS); });
        for (const Pending& p : pending_) {
            writer_.write(p.index, key_);
            counts_.add(key_, p.hash) += p.count;
        }
        pending_.clear();
    }

  private:
    static constexpr size_t HASH_PIECE = size_t{1} << 14;
    struct Pending {
        uint64_t index, hash;
        uint32_t count;
    };

    // Each pending key's hash, from its text. A hash depends on the text
    // alone, so pieces of the list may go to the pool's workers.
    void hash_pending() {
        auto hash = [this](size_t first, size_t last) {
            std::string key(key_.size(), '0');
            for (size_t i = first; i < last; ++i) {
                writer_.write(pending_[i].index, key);
                pending_[i].hash = counts_.hash(key);
            }
        };
        const size_t pieces = (pending_.size() + HASH_PIECE - 1) / HASH_PIECE;
        if (!parallel_ || pieces < 2) return hash(0, pending_.size());
        pool::for_each_chunk(pieces, [&](size_t first, size_t last) {
            hash(first * HASH_PIECE, std::min(pending_.size(), last * HASH_PIECE));
        });
    }

    CountMap& counts_;
    KeyWriter writer_;
    uint64_t keys_;
    bool parallel_;
    std::string key_;
    std::vector<Pending> pending_, scratch_;
};

}  // namespace

SortedDraws::SortedDraws(uint32_t shots) : ks_(std::min(shots, BATCH)), scratch_(ks_.size()) {}

std::span<const uint64_t> SortedDraws::next(RandomStream& rng, uint32_t n) {
    ks_.resize(n), scratch_.resize(n);
    for (uint64_t& k : ks_) k = rng.next_u64() >> 11;
    radix_sort(ks_, scratch_, [](uint64_t k) { return k >> (53 - SORT_BITS); });
    insertion_sort(ks_);
    return ks_;
}

KeyWriter::KeyWriter(const std::vector<uint64_t>& measured)
    : measured_(measured), in_order_(counts_up(measured)) {}

result::QuantumResult sample(std::span<const double> cumulative, size_t valid,
                             const std::vector<uint64_t>& measured, uint32_t shots, uint64_t keys,
                             RandomStream& rng, bool parallel) {
    result::QuantumResult out;
    out.num_qubits = measured.size();
    out.total_shots = shots;
    KeyCounter counter(out.counts, measured, keys, parallel);
    sample_counts(cumulative, valid, shots, rng,
                  [&counter](uint64_t b, uint32_t count) { counter.add(b, count); });
    counter.flush();
    return out;
}

}  // namespace tesvi_quantum::simulator
