// The arrays that hold amplitudes. The kernels' widest loads and stores are
// 64 bytes, as long as a cache line: on a line boundary each touches one line,
// on the 16-byte boundary an ordinary allocation gives it would straddle two,
// and every one of them would pay for the split. So a StateArray starts on a
// line boundary, and one of 2 MiB or more on a 2 MiB boundary, with the kernel
// asked to back it with huge pages: a cache tile gathers rows from all over
// the state, and with 4 KiB pages nearly every row would miss the TLB.
//
// A count map's tables take it too: a million keys fill tens of MiB of fresh
// memory, which costs a page fault per page, and on huge pages there are 512
// times fewer of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace tesvi {

// bytes of storage as described above; throws std::bad_alloc when there is none.
void* allocate_state(size_t bytes);
void free_state(void* p, size_t bytes);

// An array whose allocator is made UNWRITTEN leaves the elements it makes
// without arguments as the memory holds them, for a maker that writes every
// element itself (a state zeroed on the worker pool). The element types,
// double and Complex, are implicit-lifetime types, so there are elements
// there to write. Copies of such an array initialise as usual.
template <class T>
struct StateAllocator {
    using value_type = T;
    enum Unwritten { UNWRITTEN };

    bool unwritten = false;

    StateAllocator() = default;
    explicit StateAllocator(Unwritten) : unwritten(true) {}
    template <class U>
    StateAllocator(const StateAllocator<U>& other) : unwritten(other.unwritten) {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocate_state(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) { free_state(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) {
        if (!unwritten) ::new (static_cast<void*>(p)) U();
    }
    template <class U, class... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    StateAllocator select_on_container_copy_construction() const { return {}; }
    template <class U>
    bool operator==(const StateAllocator<U>&) const {
        return true;
    }
};

template <class T>
using StateArray = std::vector<T, StateAllocator<T>>;

}  // namespace tesvi
