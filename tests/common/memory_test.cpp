/*
 * Tests available_memory by writing fake proc and cgroup files under a temporary root and checking
 * that the figure is the least of MemAvailable, the cgroup headroom and the two passed-in limits
 * less the process's current sizes. Each Case is turned into a Tree before the call and removed
 * after it, so no case sees another's files. A second test checks fits_in_memory at both extremes,
 * and that the process's own limits never raise the unlimited reading.
 */
#include "common/memory.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One file to create, with its path relative to the tree's root.
struct File {
    const char* path;
    const char* text;
};

// as_limit and data_limit go straight to available_memory as the address-space and data-segment
// limits; expected is in bytes.
struct Case {
    const char* name;
    std::vector<File> files;
    uint64_t as_limit, data_limit;
    uint64_t expected;
};

// Passed as a limit it means none, and it is also the figure expected when no file can be read at
// all.
constexpr uint64_t NONE = UINT64_MAX;
// MemTotal is set below MemAvailable, so the meminfo-alone case, which expects 1000000 × 1024
// bytes, shows that MemAvailable is the field read.
constexpr const char* MEMINFO = "MemTotal: 999999 kB\nMemAvailable:    1000000 kB\n";

// A directory tree of the given files, removed again at the end of the case.
struct Tree {
    // The process id in the name keeps test processes running at once from writing into one tree.
    fs::path root;
    explicit Tree(const std::vector<File>& files)
        : root(fs::temp_directory_path() / ("memory_test_" + std::to_string(::getpid()))) {
        // Clears a tree left behind by an earlier run with the same process id before writing.
        fs::remove_all(root);
        for (const auto& f : files) {
            const fs::path p = root / f.path;
            fs::create_directories(p.parent_path());
            // The temporary stream is flushed and closed at the end of this statement, so the file
            // is complete before the next one is made.
            std::ofstream(p) << f.text;
        }
    }
    ~Tree() { fs::remove_all(root); }
};

TEST(AvailableMemory, LeastOfEveryLimit) {
    // Worked traces: in the ancestor case a has 5000 − 1000 = 4000 left and b has no limit, giving
    // 4000; with b at 3000 − 2500 = 500 the least is 500. The v1 group gives 9000 − 2000 = 7000,
    // while the root's huge limit leaves far more. When the listed path is missing under the
    // mount, the mount's own group gives 3000 − 1000 = 2000. Inactive cache is taken off usage:
    // 4900 − 3000 leaves 1900 used, so 5000 − 1900 = 3100; v1 reads total_inactive_file, so 8000 −
    // 6000 = 2000 used and 9000 − 2000 = 7000.
    const Case cases[] = {
        {"meminfo alone", {{"proc/meminfo", MEMINFO}}, NONE, NONE, 1000000ull * 1024},
        {"nothing readable", {}, NONE, NONE, NONE},
        {"v2: an ancestor's limit binds",
         {{"proc/meminfo", MEMINFO},
          {"proc/self/cgroup", "0::/a/b\n"},
          {"sys/fs/cgroup/a/b/memory.max", "max\n"},
          {"sys/fs/cgroup/a/b/memory.current", "100\n"},
          {"sys/fs/cgroup/a/memory.max", "5000\n"},
          {"sys/fs/cgroup/a/memory.current", "1000\n"}},
         NONE,
         NONE,
         4000},
        {"v2: the group's own limit binds",
         {{"proc/meminfo", MEMINFO},
          {"proc/self/cgroup", "0::/a/b\n"},
          {"sys/fs/cgroup/a/b/memory.max", "3000\n"},
          {"sys/fs/cgroup/a/b/memory.current", "2500\n"},
          {"sys/fs/cgroup/a/memory.max", "5000\n"},
          {"sys/fs/cgroup/a/memory.current", "1000\n"}},
         NONE,
         NONE,
         500},
        {"v1 among other controllers",
         {{"proc/meminfo", MEMINFO},
          {"proc/self/cgroup", "5:cpu,cpuacct:/x\n4:memory:/x\n0::/\n"},
          {"sys/fs/cgroup/memory/x/memory.limit_in_bytes", "9000\n"},
          {"sys/fs/cgroup/memory/x/memory.usage_in_bytes", "2000\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", "50000\n"}},
         NONE,
         NONE,
         7000},
        {"v1 path hidden by the mount: the mount's own group",
         {{"proc/meminfo", MEMINFO},
          {"proc/self/cgroup", "4:blkio,memory:/elsewhere/y\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "3000\n"},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", "1000\n"}},
         NONE,
         NONE,
         2000},
        {"v2: inactive page cache is not counted as used",
         {{"proc/meminfo", MEMINFO},
          {"proc/self/cgroup", "0::/a\n"},
          {"sys/fs/cgroup/a/memory.max", "5000\n"},
          {"sys/fs/cgroup/a/memory.current", "4900\n"},
          {"sys/fs/cgroup/a/memory.stat", "anon 900\nactive_file 100\ninactive_file 3000\n"}},
         NONE,
         NONE,
         3100},
        {"v1: inactive page cache is not counted as used",
         {{"proc/meminfo", MEMINFO},
          {"proc/self/cgroup", "4:memory:/x\n"},
          {"sys/fs/cgroup/memory/x/memory.limit_in_bytes", "9000\n"},
          {"sys/fs/cgroup/memory/x/memory.usage_in_bytes", "8000\n"},
          {"sys/fs/cgroup/memory/x/memory.stat", "inactive_file 7\ntotal_inactive_file 6000\n"}},
         NONE,
         NONE,
         7000},
        {"inactive cache above usage leaves the whole limit",
         {{"proc/meminfo", MEMINFO},
          {"proc/self/cgroup", "0::/\n"},
          {"sys/fs/cgroup/memory.max", "1000\n"},
          {"sys/fs/cgroup/memory.current", "400\n"},
          {"sys/fs/cgroup/memory.stat", "inactive_file 500\n"}},
         NONE,
         NONE,
         1000},
        {"usage past the limit leaves nothing",
         {{"proc/meminfo", MEMINFO},
          {"proc/self/cgroup", "0::/\n"},
          {"sys/fs/cgroup/memory.max", "1000\n"},
          {"sys/fs/cgroup/memory.current", "4000\n"}},
         NONE,
         NONE,
         0},
        {"address space less VmSize",
         {{"proc/meminfo", MEMINFO},
          {"proc/self/status", "VmPeak:\t 9999 kB\nVmSize:\t 4096 kB\nVmData:\t 1024 kB\n"}},
         10ull << 20,
         NONE,
         6ull << 20},
        {"data segment less VmData",
         {{"proc/meminfo", MEMINFO},
          {"proc/self/status", "VmSize:\t 4096 kB\nVmData:\t 1024 kB\n"}},
         10ull << 20,
         2ull << 20,
         1ull << 20},
        {"statm when status is missing",
         {{"proc/meminfo", MEMINFO}, {"proc/self/statm", "100 50 10 5 0 40 0\n"}},
         1000ull * 4096,
         60ull * 4096,
         20ull * 4096},
    };
    // statm counts pages, so its case assumes 4096-byte pages: the data limit of 60 pages less the
    // sixth field's 40 gives 20 pages, below the 1000 − 100 = 900 pages of address space.
    ASSERT_EQ(::sysconf(_SC_PAGESIZE), 4096);
    for (const auto& c : cases) {
        const Tree tree(c.files);
        // Passing the tree's root makes available_memory read the fake files instead of the real
        // ones.
        EXPECT_EQ(tesvi::available_memory(tree.root.string(), c.as_limit, c.data_limit), c.expected)
            << c.name;
    }
}

TEST(AvailableMemory, SmallRequestsAreGrantedAndAbsurdOnesRefused) {
    // One byte always fits, and sizes near UINT64_MAX never do, whatever the machine has free.
    EXPECT_TRUE(tesvi::fits_in_memory(1));
    EXPECT_FALSE(tesvi::fits_in_memory(UINT64_MAX - 1));
    EXPECT_FALSE(tesvi::fits_in_memory(UINT64_MAX));
    // The process's limits only ever lower the figure. Other processes (the
    // tests beside this one) move the system's free memory between readings,
    // so the limited reading is taken between two unlimited ones.
    const uint64_t before = tesvi::available_memory("", NONE, NONE);
    const uint64_t limited = tesvi::available_memory();
    const uint64_t after = tesvi::available_memory("", NONE, NONE);
    // Taking the larger of the two unlimited readings tolerates free memory moving either way
    // between the calls.
    EXPECT_LE(limited, std::max(before, after));
}

}  // namespace
