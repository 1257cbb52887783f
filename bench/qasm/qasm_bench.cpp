// The reader's cost on texts written to make it work hard, each against a
// plain text of the same length (one "h q[0];" a line), in one run:
//
//   build/bench/qasm/qasm_bench
//   build/bench/qasm/qasm_bench --benchmark_filter=/4194304
//
// A hostile text either parses or is refused by the expansion bounds; the
// ratios show what its length bought, which the bounds keep to a few times
// the plain text's cost.
#include <functional>
#include <string>
#include <vector>

#include "bench/support/ratios.hpp"
#include "quantum/qasm/parser.hpp"

namespace {

std::string repeat(std::string_view s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// `head`, then `line` as often as fits in `bytes`.
std::string fill(std::string head, std::string_view line, size_t bytes) {
    head.insert(0, "OPENQASM 2.0;\nqreg q[3];\n");
    if (head.size() < bytes) head += repeat(line, (bytes - head.size()) / line.size());
    return head;
}

// A comma-separated list of n items made by `item`.
std::string list(size_t n, const std::function<std::string(size_t)>& item) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        out += item(i);
    }
    return out;
}

// Distinct names of letters only, as expressions can refer to them.
std::string letters(size_t i) {
    std::string s = "v";
    for (; i; i /= 26) s += static_cast<char>('a' + i % 26);
    return s;
}

struct Text {
    const char* name;
    std::function<std::string(size_t)> make;
};

const Text TEXTS[] = {
    {"plain", [](size_t n) { return fill("", "h q[0];\n", n); }},
    // Plain too, but fifteen gates a line.
    {"ccx", [](size_t n) { return fill("", "ccx q[0],q[1],q[2];\n", n); }},
    // One gate whose body is a long parameter expression, called many times.
    {"expression",
     [](size_t n) {
         return fill("gate g(p) a { rx(" + repeat("p + ", n / 20) + "p) a; }\n", "g(1) q[0];\n", n);
     }},
    // A gate of many cheap statements, called many times.
    {"statements",
     [](size_t n) {
         return fill("gate g a {" + repeat(" id a;", n / 12) + " }\n", "g q[0];\n", n);
     }},
    // A gate of many Toffoli gates: fifteen instructions a statement.
    {"instructions",
     [](size_t n) {
         return fill("gate g a,b,c {" + repeat(" ccx a,b,c;", n / 24) + " }\n",
                     "g q[0],q[1],q[2];\n", n);
     }},
    // 64 gates, each calling the next and binding names of its own.
    {"nesting",
     [](size_t n) {
         std::string defs = "gate g0(v) a { id a; }\n";
         for (size_t i = 1; i < 64; ++i) {
             const std::string k = std::to_string(i), x = letters(i), a = "a" + x;
             defs += "gate g" + k + "(" + x + ") " + a + " { g" + std::to_string(i - 1) + "(" + x +
                     ") " + a + "; }\n";
         }
         return fill(defs, "g63(0) q[0];\n", n);
     }},
    // A gate of 1000 parameters whose body makes many calls, each copying them.
    {"parameters",
     [](size_t n) {
         const std::string params = list(1000, letters),
                           zeros = list(1000, [](size_t) { return std::string("0"); });
         return fill("gate g0 a { id a; }\ngate g1(" + params + ") a {" + repeat(" g0 a;", n / 24) +
                         " }\ngate g2 a { g1(" + zeros + ") a; }\n",
                     "g2 q[0];\n", n);
     }},
    // An expression over 2^16 parameters in force, each name a search.
    {"lookups",
     [](size_t n) {
         const size_t count = 1 << 16;
         const std::string params = list(count, letters),
                           zeros = list(count, [](size_t) { return std::string("0"); });
         return fill("gate g(" + params + ") a { rx(" + repeat(letters(count / 2) + "+", n / 16) +
                         "0) a; }\ngate w a { g(" + zeros + ") a; }\n",
                     "w q[0];\n", n);
     }},
    // A gate of 1000 qubit arguments whose body makes many calls.
    {"operands",
     [](size_t n) {
         const std::string qubits = list(1000, letters),
                           as = list(1000, [](size_t) { return std::string("a"); });
         return fill("gate g0 a { id a; }\ngate g1 " + qubits + " {" +
                         repeat(" g0 " + letters(0) + ";", n / 24) + " }\ngate g2 a { g1 " + as +
                         "; }\n",
                     "g2 q[0];\n", n);
     }},
    // 2^15 registers, and a gate whose body names one of them again and again.
    {"registers",
     [](size_t n) {
         std::string regs;
         for (size_t i = 0; i < 1 << 15; ++i) regs.append("qreg ").append(letters(i)) += "[0];\n";
         return fill(regs + "gate g a {" + repeat(" id q[0];", n / 24) + " }\n", "g q[0];\n", n);
     }},
    // 2^15 gate definitions, and a gate whose body calls one of them again and again.
    {"definitions",
     [](size_t n) {
         std::string defs;
         for (size_t i = 0; i < 1 << 15; ++i)
             defs.append("gate ").append(letters(i)) += " a { id a; }\n";
         const std::string used = letters(1 << 14);
         return fill(defs + "gate g a {" + repeat(" " + used + " a;", n / 64) + " }\n", "g q[0];\n",
                     n);
     }},
    // Barriers over a whole register of 125 qubits.
    {"barrier", [](size_t n) { return fill("qreg r[125];\n", "barrier r;\n", n); }},
};

void BM_Parse(benchmark::State& state, const Text& text) {
    const std::string source = text.make(static_cast<size_t>(state.range(0)));
    std::string outcome;
    for (auto _ : state) {
        const auto circuit = tesvi_quantum::qasm::parse_qasm(source);
        outcome = circuit ? "parsed" : circuit.error().message();
        benchmark::DoNotOptimize(circuit);
    }
    state.SetLabel(outcome.substr(0, 72));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<tesvi_bench::Ratio> ratios;
    for (const Text& t : TEXTS) {
        benchmark::RegisterBenchmark(t.name, BM_Parse, t)
            ->Arg(1 << 20)
            ->Arg(1 << 22)
            ->Unit(benchmark::kMillisecond);
        for (const char* size : {"1048576", "4194304"})
            if (std::string(t.name) != "plain")
                ratios.push_back({std::string(t.name) + "/" + size, std::string("plain/") + size});
    }
    return tesvi_bench::run_with_ratios(argc, argv, ratios);
}
