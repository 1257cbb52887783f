// The reader polls for an interruption while it reads: in every phase of a
// long parse the hook is asked, and a stop unwinds the call with Interrupted.
#include <gtest/gtest.h>

#include "common/interrupt.hpp"
#include "qasm_helpers.hpp"
#include "quantum/qasm/expansion.hpp"
#include "quantum/qasm/scanner.hpp"

namespace {

using namespace qasm_test;
using tesvi_quantum::qasm::parse_qasm;
namespace parser = tesvi_quantum::qasm::parser;

int polls = 0;
int stop_at = 0;  // the poll that says stop; 0: none does

bool hook() {
    return ++polls == stop_at;
}

// Whether `read` was interrupted when the hook says stop at its first poll,
// which comes once a whole budget is spent.
template <class Read>
bool stopped(Read read) {
    polls = 0;
    stop_at = 1;
    tesvi::interrupt::install(&hook);
    tesvi::interrupt::budget_left = tesvi::interrupt::BUDGET;
    bool interrupted = false;
    try {
        read();
    } catch (const tesvi::interrupt::Interrupted&) {
        interrupted = true;
    }
    tesvi::interrupt::install(nullptr);
    return interrupted;
}

// Each phase polls on its own: cutting comments, scanning statements, and a
// single gate call whose expansion does all the work of a short text.
TEST(QasmInterrupt, EveryPhasePolls) {
    const std::string lines = repeat("// " + std::string(61, 'x') + "\n", 1 << 17);
    EXPECT_TRUE(stopped([&] { (void)parser::remove_comments(lines); }));
    const std::string statements = repeat("id q[0];\n", 1 << 17);
    EXPECT_TRUE(stopped([&] { (void)parser::scan_statements(statements); }));

    const parser::GateDefinitions definitions{
        {"g", {{}, {"a"}, std::vector<std::string>(1 << 16, "id a")}}};
    const parser::RegisterTable qregs{{"q", {0, 1}}};
    const parser::ExpansionContext top{qregs, definitions, {}, {}};
    EXPECT_TRUE(stopped([&] { (void)parser::expand_gate(1, "g q[0]", top); }));

    const std::string plain = program("qreg q[1];\n" + statements);
    EXPECT_TRUE(stopped([&] { (void)parse_qasm(plain); }));
}

// A parse that the hook lets run gives the same circuit as one without a hook.
TEST(QasmInterrupt, PollingChangesNothing) {
    const std::string text = program("qreg q[2];\n" + repeat("h q[0];\ncx q[0], q[1];\n", 1 << 16));
    polls = 0;
    stop_at = 0;
    tesvi::interrupt::install(&hook);
    const auto polled = parse_qasm(text);
    tesvi::interrupt::install(nullptr);
    EXPECT_GT(polls, 0);
    ASSERT_TRUE(polled);
    EXPECT_EQ(polled->instructions(), parse_qasm(text)->instructions());
}

}  // namespace
