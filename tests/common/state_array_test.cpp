#include "common/state_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using tesvi::StateAllocator;
using tesvi::StateArray;

uint64_t address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// The kernels' 64-byte loads touch one line each only on a line boundary,
// and a large state's tiles miss the TLB unless it starts on a huge page.
TEST(StateArray, StartsOnALineAndLargeOnesOnAHugePage) {
    constexpr uint64_t LINE = 64, HUGE_PAGE = uint64_t{1} << 21;
    for (uint64_t n : {1, 3, 1000, 131071}) {
        const StateArray<double> a(n);
        EXPECT_EQ(address(a.data()) % LINE, 0u) << n;
    }
    for (uint64_t n : {HUGE_PAGE / 8, HUGE_PAGE / 8 + 1, 3 * HUGE_PAGE / 8}) {
        const StateArray<double> a(n);
        EXPECT_EQ(address(a.data()) % HUGE_PAGE, 0u) << n;
    }
}

// An array made unwritten leaves its elements to its maker, but a copy is an
// ordinary array: elements it makes are zeroed (the shrink and regrow stay
// within its capacity, over memory that still holds 1.5).
TEST(StateArray, CopiesOfAnUnwrittenArrayInitialise) {
    StateArray<double> made(4, StateAllocator<double>(StateAllocator<double>::UNWRITTEN));
    for (double& x : made) x = 1.5;
    StateArray<double> copy = made;
    copy.resize(2);
    copy.resize(4);
    EXPECT_EQ(copy, (StateArray<double>{1.5, 1.5, 0.0, 0.0}));
}

}  // namespace
