#include "common/expected.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Narrow {
    int code;
};
struct Wide {
    std::string text;
    Wide(Narrow n) : text("code " + std::to_string(n.code)) {}
};

tesvi::Expected<int, Narrow> parsed(int x) {
    if (x < 0) return tesvi::unexpected(Narrow{x});
    return x;
}

// A held result: its error goes on in the caller's error type, its value
// stays for the lines after.
tesvi::Expected<std::string, Wide> doubled(int x) {
    auto p = parsed(x);
    TESVI_TRY(p);
    return std::to_string(2 * *p);
}

// A call: evaluated once, whatever it returns.
tesvi::Expected<void, Wide> counted(int x, int& calls) {
    TESVI_TRY((++calls, parsed(x)));
    return {};
}

TEST(Expected, TryPassesTheErrorOnAndKeepsTheValue) {
    EXPECT_EQ(doubled(21).value(), "42");
    EXPECT_EQ(doubled(-3).error().text, "code -3");
    int calls = 0;
    EXPECT_TRUE(counted(1, calls).has_value());
    EXPECT_EQ(counted(-7, calls).error().text, "code -7");
    EXPECT_EQ(calls, 2);
}

}  // namespace
