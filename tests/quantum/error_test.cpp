#include "quantum/error.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace {

using tesvi_quantum::error::guard_allocation;
using tesvi_quantum::error::Result;

// A refused allocation, or a length no container holds, becomes the
// caller's InsufficientMemory; a result, failed or not, passes through, and
// any other exception is not the guard's to answer.
TEST(Error, GuardAllocationAnswersOnlyRefusedMemory) {
    const auto bad_alloc = []() -> Result<int> { throw std::bad_alloc(); };
    EXPECT_EQ(guard_allocation(30, 17179869184, bad_alloc).error().message(),
              "Insufficient memory for 30-qubit simulation (need 17179869184 bytes)");
    const auto too_long = []() -> Result<int> {
        std::vector<double> v;
        v.reserve(v.max_size() + 1);
        return 0;
    };
    EXPECT_EQ(guard_allocation(59, UINT64_MAX, too_long).error().message(),
              "Insufficient memory for 59-qubit simulation (need 18446744073709551615 bytes)");
    EXPECT_EQ(guard_allocation(3, 128, [] { return Result<int>{7}; }).value(), 7);
    const auto invalid = []() -> Result<int> {
        return tesvi_quantum::error::fail(tesvi_quantum::error::TesviError::InvalidShots{0});
    };
    EXPECT_EQ(guard_allocation(3, 128, invalid).error().message(), invalid().error().message());
    EXPECT_THROW(
        (void)guard_allocation(3, 128, []() -> Result<int> { throw std::out_of_range("x"); }),
        std::out_of_range);
}

}  // namespace
