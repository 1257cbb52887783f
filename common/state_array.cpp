/*
 * Allocates state storage with an alignment chosen from the size alone, so free_state needs the
 * byte count allocate_state was given.
 */
#include "common/state_array.hpp"

#include <new>

#include <sys/mman.h>

namespace tesvi {
namespace {

constexpr size_t LINE = 64, HUGE_PAGE = size_t{1} << 21;

std::align_val_t alignment(size_t bytes) {
    return std::align_val_t{bytes >= HUGE_PAGE ? HUGE_PAGE : LINE};
}

}  // namespace

void* allocate_state(size_t bytes) {
    void* p = ::operator new(bytes, alignment(bytes));
    // Only whole 2 MiB pages are advised: for 5 MiB, the first 4 MiB.
    if (bytes >= HUGE_PAGE) madvise(p, bytes & ~(HUGE_PAGE - 1), MADV_HUGEPAGE);
    return p;
}

void free_state(void* p, size_t bytes) {
    ::operator delete(p, alignment(bytes));
}

}  // namespace tesvi
