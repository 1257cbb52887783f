// The fast engine (vector kernels, update-index scheduling, cache tiles) must
// give exactly the bits of the plain gate-by-gate chunk loops, in both
// storages and for any worker count.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>

#include "common/interrupt.hpp"
#include "common/memory.hpp"
#include "quantum/circuit/circuit.hpp"
#include "quantum/simulator/gate_form.hpp"
#include "quantum/simulator/pool.hpp"
#include "quantum/simulator/random_stream.hpp"
#include "quantum/simulator/statevector.hpp"
#include "quantum/simulator/tiler.hpp"
#include "tests/quantum/simulator/shaped_matrices.hpp"

namespace {

namespace sv = tesvi_quantum::simulator::statevector;
namespace gate = tesvi_quantum::gate;
using tesvi::StateArray;
using tesvi_quantum::circuit::Instruction;
using tesvi_quantum::complex::Complex;
using tesvi_quantum::simulator::RandomStream;

constexpr double SUBNORMAL = 4.9e-320;

// Random values with exact 0, -0, 1, -1 mixed in, and one subnormal in
// `rare` draws: each operation on a subnormal costs the processor a slow
// assist, so large states carry them sparsely.
double awkward(RandomStream& rng, uint64_t rare) {
    if (rng.below(rare) == 0) return rng.below(2) ? SUBNORMAL : -SUBNORMAL;
    switch (rng.below(8)) {
        case 0:
            return 0.0;
        case 1:
            return -0.0;
        case 2:
            return 1.0;
        case 3:
            return -1.0;
        default:
            return rng.uniform() * 2 - 1;
    }
}

Complex awkward_complex(RandomStream& rng, uint64_t rare) {
    return {awkward(rng, rare), awkward(rng, rare)};
}

// A gate of each kind: unitary (H, X, CNOT, SWAP, S, Y, CZ, CY, U3, Rzz),
// matrices of exact 0/1/-0 entries, and random non-unitary ones.
gate::Gate random_gate(RandomStream& rng, uint64_t width, uint64_t rare) {
    gate::Gate g = width == 1 ? gate::h() : gate::cnot();
    switch (rng.below(5)) {
        case 0:
            if (rng.below(2)) g = width == 1 ? gate::x() : gate::swap();
            break;
        case 1:
            g = width == 1 ? gate::u3(rng.uniform() * 6, rng.uniform(), 2.0)
                           : gate::rzz(rng.uniform() * 3);
            break;
        case 2:  // monomials with turns: entries i, -1, -i
            if (width == 1)
                g = rng.below(2) ? gate::s() : gate::y();
            else
                g = rng.below(2) ? gate::cz() : gate::cy();
            break;
        case 3:
            for (auto& e : g.matrix) e = {rng.below(2) ? 0.0 : -0.0, rng.below(3) ? 0.0 : -0.0};
            for (uint64_t r = 0; r < (uint64_t{1} << width); ++r)
                g.matrix[r * ((uint64_t{1} << width) + 1)] = {1.0, rng.below(2) ? 0.0 : -0.0};
            break;
        default:
            for (auto& e : g.matrix) e = awkward_complex(rng, rare);
            break;
    }
    return g;
}

// A gate on every target in turn, then random gates, half of them on the
// lowest qubits so that runs of tile-sized gates form.
std::vector<Instruction> random_circuit(uint64_t n, size_t extra, uint64_t seed) {
    RandomStream rng = RandomStream::from_seed(seed);
    const uint64_t rare = n <= 16 ? 8 : uint64_t{1} << 40;
    std::vector<Instruction> out;
    auto qubit = [&] { return rng.below(2) ? rng.below(std::min<uint64_t>(n, 6)) : rng.below(n); };
    for (uint64_t t = 0; t < n; ++t)
        out.push_back(Instruction::Gate{random_gate(rng, 1, rare), {t}});
    for (size_t i = 0; i < extra; ++i) {
        const uint64_t a = qubit();
        uint64_t b = qubit();
        if (rng.below(2) || a == b) {
            out.push_back(Instruction::Gate{random_gate(rng, 1, rare), {a}});
            if (a == b) continue;
        }
        out.push_back(Instruction::Gate{random_gate(rng, 2, rare), {a, b}});
    }
    out.push_back(Instruction::Measure{0, 0});
    out.push_back(Instruction::Gate{random_gate(rng, 2, rare), {n - 1, 0}});
    return out;
}

StateArray<Complex> awkward_state(uint64_t n, uint64_t seed, uint64_t rare = 4096) {
    RandomStream rng = RandomStream::from_seed(seed);
    StateArray<Complex> s(uint64_t{1} << n);
    for (auto& a : s) a = awkward_complex(rng, rare);
    return s;
}

sv::SplitState split_copy(const StateArray<Complex>& s) {
    sv::SplitState out{StateArray<double>(s.size()), StateArray<double>(s.size())};
    for (size_t b = 0; b < s.size(); ++b) out.re[b] = s[b].re, out.im[b] = s[b].im;
    return out;
}

// The plain reference: every gate in order, chunk by chunk, through the block loops.
void reference(StateArray<Complex>& s, sv::SplitState& split,
               const std::vector<Instruction>& circuit) {
    for (const auto& ins : circuit) {
        const auto* g = ins.get<Instruction::Gate>();
        if (!g) continue;
        const uint64_t top =
            g->gate.num_qubits == 1 ? g->qubits[0] : std::max(g->qubits[0], g->qubits[1]);
        const uint64_t chunk = uint64_t{2} << top;
        for (uint64_t j = 0; j < s.size() / chunk; ++j) {
            Complex* x = s.data() + j * chunk;
            double *re = split.re.data() + j * chunk, *im = split.im.data() + j * chunk;
            if (g->gate.num_qubits == 1) {
                sv::apply_1q_block(x, chunk / 2, g->gate);
                sv::apply_1q_block_split(re, im, chunk / 2, g->gate);
            } else {
                sv::apply_2q_block(x, g->qubits[0], g->qubits[1], g->gate);
                sv::apply_2q_block_split(re, im, g->qubits[0], g->qubits[1], g->gate);
            }
        }
    }
}

bool same_bits(const StateArray<double>& a, const StateArray<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool same_bits(const StateArray<Complex>& a, const StateArray<Complex>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)) == 0;
}

// Every fast road from `start`, compared with the reference: the whole list
// (tiled) and gate by gate, both storages, on the pool and on this thread.
bool fast_roads_match(const StateArray<Complex>& start, const std::vector<Instruction>& circuit,
                      const StateArray<Complex>& want, const sv::SplitState& want_split) {
    bool ok = true;
    for (const sv::Executor exec : {sv::Executor::pool(), sv::Executor::serial()}) {
        auto s = start;
        sv::apply_gates(s, circuit, exec);
        ok = ok && same_bits(s, want);
        s = start;
        for (const auto& ins : circuit)
            if (const auto* g = ins.get<Instruction::Gate>())
                sv::apply_gate(s, g->qubits, g->gate, exec);
        ok = ok && same_bits(s, want);
        s = {};
        auto split = split_copy(start);
        sv::apply_gates_split(split, circuit, exec);
        ok = ok && same_bits(split.re, want_split.re) && same_bits(split.im, want_split.im);
    }
    return ok;
}

struct Case {
    uint64_t qubits;
    size_t extra_gates;
};

class Engine : public ::testing::TestWithParam<uint64_t> {};

TEST_P(Engine, EveryRoadGivesThePlainLoopsBits) {
    // The pool is sized once per process, so each worker count runs in a child process.
    const uint64_t workers = GetParam();
    for (const Case c : {Case{16, 200}, Case{20, 60}, Case{22, 30}}) {
        const auto circuit = random_circuit(c.qubits, c.extra_gates, c.qubits * 7 + 1);
        const auto start = awkward_state(c.qubits, c.qubits);
        auto want = start;
        auto want_split = split_copy(start);
        reference(want, want_split, circuit);
        EXPECT_EXIT(
            {
                setenv("RAYON_NUM_THREADS", std::to_string(workers).c_str(), 1);
                const bool same = fast_roads_match(start, circuit, want, want_split);
                const bool sized = tesvi_quantum::simulator::pool::current_num_threads() == workers;
                std::exit(same && sized ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << c.qubits << " qubits, " << workers << " workers";
    }
}

INSTANTIATE_TEST_SUITE_P(Pool, Engine, ::testing::Values(1, 3, 8));

// Real gates on a real state (every imaginary part +0): H, X, Z, Ry,
// CNOT, SWAP, CZ and random real matrices, whose entries may carry -0
// imaginary parts.
std::vector<Instruction> real_circuit(uint64_t n, int count, RandomStream& rng) {
    const double entries[] = {0.0, -0.0, 1.0, -1.0, 0.6, -0.8};
    std::vector<Instruction> out;
    for (int i = 0; i < count; ++i) {
        const uint64_t a = rng.below(2) ? rng.below(std::min<uint64_t>(n, 6)) : rng.below(n);
        const uint64_t b = (a + 1 + rng.below(n - 1)) % n;
        const bool two = rng.below(2) == 0;
        gate::Gate g = two ? gate::cnot() : gate::h();
        switch (rng.below(5)) {
            case 0:
                if (rng.below(2)) g = two ? gate::swap() : gate::x();
                break;
            case 1:
                g = two ? gate::cz() : gate::z();
                break;
            case 2:
                if (!two) g = gate::ry(rng.uniform() * 6);
                break;
            case 3:
                for (auto& e : g.matrix) e = {entries[rng.below(6)], rng.below(4) ? 0.0 : -0.0};
                break;
        }
        out.push_back(two ? Instruction::Gate{g, {a, b}} : Instruction::Gate{g, {a}});
    }
    return out;
}

// Layers of H on every qubit and a CNOT chain, or chains alone.
std::vector<Instruction> layers(uint64_t n, int count, bool with_h) {
    std::vector<Instruction> out;
    for (int l = 0; l < count; ++l) {
        if (with_h)
            for (uint64_t q = 0; q < n; ++q) out.push_back(Instruction::Gate{gate::h(), {q}});
        for (uint64_t q = 0; q + 1 < n; ++q)
            out.push_back(Instruction::Gate{gate::cnot(), {q, q + 1}});
    }
    return out;
}

// Whether every fast road gives the reference's bits with the pool sized
// to each worker count (in a child process each: the pool is sized once).
void expect_fast_roads_match(const StateArray<Complex>& start,
                             const std::vector<Instruction>& circuit,
                             std::initializer_list<uint64_t> worker_counts = {1, 3, 8}) {
    auto want = start;
    auto want_split = split_copy(start);
    reference(want, want_split, circuit);
    for (const uint64_t workers : worker_counts)
        EXPECT_EXIT(
            {
                setenv("RAYON_NUM_THREADS", std::to_string(workers).c_str(), 1);
                std::exit(fast_roads_match(start, circuit, want, want_split) ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << circuit.size() << " gates, " << workers << " workers";
}

// The engine finds a real state after a run and then runs gates that keep
// it real on the real parts alone. Every way off that road must keep the
// bits too: a row of negative entries (whose zeros may come out -0), a
// complex gate and its inverse, and (in a circuit of its own, since NaN
// would hide what came before) a part that is not finite, in the middle of
// a run.
TEST(Engine, RealStatesKeepThePlainLoopsBits) {
    gate::Gate negative_row = gate::h(), overflow = gate::h();
    negative_row.matrix = {{-1.0, 0.0}, {-0.5, 0.0}, {0.3, 0.0}, {0.2, 0.0}};
    for (auto& e : overflow.matrix) e = {1e308, 0.0};
    for (const uint64_t n : {uint64_t{16}, uint64_t{20}}) {
        RandomStream rng = RandomStream::from_seed(n + 40);
        auto start = awkward_state(n, n + 41);
        for (auto& a : start) a.im = 0.0;
        auto real = [&](int count) { return real_circuit(n, count, rng); };
        auto one = [](const gate::Gate& g, uint64_t q) {
            return std::vector<Instruction>{Instruction::Gate{g, {q}}};
        };
        const std::vector<std::vector<Instruction>> parts[] = {
            {real(120), one(negative_row, n / 2), real(60), one(gate::s(), 1), one(gate::sdg(), 1),
             real(60)},
            {real(60), one(overflow, 2), real(6)}};
        for (const auto& pieces : parts) {
            std::vector<Instruction> circuit;
            for (const auto& piece : pieces)
                circuit.insert(circuit.end(), piece.begin(), piece.end());
            expect_fast_roads_match(start, circuit);
        }
    }
}

// Long real stretches, where interleaved storage packs its real parts into
// split storage in its own array. It must unpack them bit for bit: where the
// state is real, ahead of a run that may make it complex, and where a part
// that is not finite made it complex inside a packed run: everywhere (after
// H layers every tile meets one), or in one tile, whose neighbours keep the
// +0 imaginary parts packing wrote (after chains, which only move the one
// large part).
TEST(Engine, PackedRealStatesKeepThePlainLoopsBits) {
    gate::Gate negative_row = gate::h(), overflow = gate::h();
    negative_row.matrix = {{-1.0, 0.0}, {-0.5, 0.0}, {0.3, 0.0}, {0.2, 0.0}};
    for (auto& e : overflow.matrix) e = {1e308, 0.0};
    const uint64_t n = 18;
    auto one = [](const gate::Gate& g, uint64_t q) {
        return std::vector<Instruction>{Instruction::Gate{g, {q}}};
    };
    auto awkward_real = awkward_state(n, 18);
    for (auto& a : awkward_real) a.im = 0.0;
    auto one_large = awkward_real;
    for (auto& a : one_large) a.re *= 1e-3;
    one_large[12345].re = 2.0;  // 1e308 * 2 overflows, 1e308 * 1e-3 does not
    struct Case {
        const StateArray<Complex>& start;
        std::vector<std::vector<Instruction>> pieces;
    };
    const Case cases[] = {
        {awkward_real, {layers(n, 4, true), one(negative_row, 9), layers(n, 4, true)}},
        {awkward_real, {layers(n, 3, true), one(overflow, 9), one(gate::x(), 0)}},
        {one_large, {layers(n, 12, false), one(overflow, 9), one(gate::x(), 0)}}};
    for (const Case& c : cases) {
        std::vector<Instruction> circuit;
        for (const auto& piece : c.pieces)
            circuit.insert(circuit.end(), piece.begin(), piece.end());
        expect_fast_roads_match(c.start, circuit);
    }
}

// Interrupted between two runs, a packed state is unpacked on the way out:
// it is the state some first gates of the list make. The list polls about
// once a run, and the state is packed from its second run on: the sixth
// poll comes half way.
TEST(Engine, InterruptedPackedStatesAreUnpacked) {
    const uint64_t n = 18;
    const auto circuit = layers(n, 8, true);
    auto start = awkward_state(n, 19);
    for (auto& a : start) a.im = 0.0;
    EXPECT_EXIT(
        {
            static int polls = 0;
            tesvi::interrupt::install([] { return ++polls == 6; });
            auto s = start;
            bool interrupted = false;
            try {
                sv::apply_gates(s, circuit, sv::Executor::pool());
            } catch (const tesvi::interrupt::Interrupted&) {
                interrupted = true;
            }
            tesvi::interrupt::install(nullptr);
            auto want = start;
            auto want_split = split_copy(start);
            bool same = same_bits(want, s);
            for (size_t k = 0; k < circuit.size() && !same; ++k) {
                reference(want, want_split, {circuit[k]});
                same = same_bits(want, s);
            }
            std::exit(interrupted && same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Gate u under a control: the identity where the first qubit is 0.
gate::Gate controlled(const gate::Gate& u) {
    gate::Gate g = gate::cz();
    for (uint64_t r = 0; r < 2; ++r)
        for (uint64_t c = 0; c < 2; ++c) g.matrix[(r + 2) * 4 + c + 2] = u.matrix[r * 2 + c];
    return g;
}

// A gate of every form the kernels tell apart: diagonal (Rz, T, Tdg, CRk,
// RZZ, and custom ones), controlled (H and U3 under a control, and custom
// ones controlled by either qubit, shaped_matrices.hpp), permutations (CNOT,
// CZ) and full matrices (H, U3).
gate::Gate shaped_gate(RandomStream& rng, uint64_t width) {
    auto angle = [&] { return rng.uniform() * gate::TWO_PI; };
    auto u3 = [&] { return gate::u3(angle(), angle(), angle()); };
    auto custom = [&](gate::Gate g, uint64_t mixes) {
        g.matrix = shaped_test::shaped_matrix(rng, g.num_qubits, mixes, false);
        return g;
    };
    if (width == 1) {
        switch (rng.below(6)) {
            case 0:
                return gate::rz(angle());
            case 1:
                return gate::t();
            case 2:
                return gate::tdg();
            case 3:
                return custom(gate::h(), 0);
            case 4:
                return gate::h();
            default:
                return u3();
        }
    }
    switch (rng.below(7)) {
        case 0:
            return gate::crk(1 + rng.below(8));
        case 1:
            return gate::rzz(angle());
        case 2:
            return custom(gate::cnot(), rng.below(3));
        case 3:
            return controlled(gate::h());
        case 4:
            return controlled(u3());
        case 5:
            return gate::cnot();
        default:
            return gate::cz();
    }
}

// `count` shaped gates on qubits from `qubits`, half the time from its first
// six, so that runs of tile-sized gates form.
std::vector<Instruction> shaped_circuit(const std::vector<uint64_t>& qubits, size_t count,
                                        uint64_t seed) {
    RandomStream rng = RandomStream::from_seed(seed);
    auto qubit = [&] {
        return qubits[rng.below(rng.below(2) ? std::min<size_t>(qubits.size(), 6) : qubits.size())];
    };
    std::vector<Instruction> out;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t a = qubit(), b = qubit();
        if (a == b)
            out.push_back(Instruction::Gate{shaped_gate(rng, 1), {a}});
        else
            out.push_back(Instruction::Gate{shaped_gate(rng, 2), {a, b}});
    }
    return out;
}

// One shaped gate on each of `qubits`, in random pairs and singles.
std::vector<Instruction> shaped_layer(std::vector<uint64_t> qubits, uint64_t seed) {
    RandomStream rng = RandomStream::from_seed(seed);
    for (size_t i = qubits.size(); i > 1; --i) std::swap(qubits[i - 1], qubits[rng.below(i)]);
    std::vector<Instruction> out;
    for (size_t i = 0; i < qubits.size(); ++i) {
        if (i + 1 < qubits.size() && rng.below(3) != 0) {
            out.push_back(Instruction::Gate{shaped_gate(rng, 2), {qubits[i], qubits[i + 1]}});
            ++i;
        } else {
            out.push_back(Instruction::Gate{shaped_gate(rng, 1), {qubits[i]}});
        }
    }
    return out;
}

// Parts neither zero nor infinite nor NaN; where cancelling, an eighth of
// the amplitudes are (S, C) times a power of two, where T's entry (C, S)
// makes a real part C*S - S*C = +0.
StateArray<Complex> clean_state(uint64_t n, uint64_t seed, bool cancelling = true) {
    RandomStream rng = RandomStream::from_seed(seed);
    StateArray<Complex> s(uint64_t{1} << n);
    auto part = [&] { return (rng.below(2) ? 1.0 : -1.0) * (rng.uniform() + 0.25); };
    for (auto& a : s) {
        const double scale =
            std::ldexp(rng.below(2) ? 1.0 : -1.0, static_cast<int>(rng.below(9)) - 4);
        a = !cancelling || rng.below(8)
                ? Complex{part(), part()}
                : Complex{gate::FRAC_1_SQRT_2_LOW * scale, gate::FRAC_1_SQRT_2 * scale};
    }
    return s;
}

// Diagonal and controlled gates take the road of fewer products in the
// tiles and in whole passes; it must give the plain loops' bits as the full
// product does, with the road on and off, for every worker count: from an
// awkward state and from a clean one, under gates on every qubit; and from one that also holds
// infinities and NaNs, under layers of gates on a few qubits. The full
// product spreads a part that is not finite to every amplitude it meets
// (0 * NaN is NaN): within a layer no two gates meet, so a gate that failed
// to spread one would show, and the qubits no gate touches keep most of the
// state finite. The NaNs have the bits the processor makes (0 * inf), so
// that where two meet in a sum, the result does not hang on which operand
// the compiler put first.
TEST(Engine, DiagonalAndControlledGatesKeepThePlainLoopsBits) {
    const double inf = std::numeric_limits<double>::infinity();
    volatile double zero = 0.0;
    const double nan = zero * inf;
    for (const uint64_t n : {uint64_t{16}, uint64_t{18}}) {
        std::vector<uint64_t> every(n), few = {0, 1, 2, 3, 4, 5, n / 2, n - 1};
        for (uint64_t q = 0; q < n; ++q) every[q] = q;
        auto non_finite = awkward_state(n, n + 60, 16);
        const double parts[] = {inf, -inf, nan};
        for (uint64_t i = 0; i < 12; ++i) {
            Complex& a = non_finite[(i << 6) | (i * 7 % 64)];
            (i % 2 ? a.re : a.im) = parts[i % 3];
        }
        struct Case {
            const StateArray<Complex>& start;
            std::vector<Instruction> circuit;
        };
        const auto finite = awkward_state(n, n + 61);
        // From a clean state, a tile is known clean after the first CRk, and
        // T then meets its equal-part amplitudes: the zeros it makes end
        // the tiles' clean road until a later diagonal gate finds none.
        const auto clean = clean_state(n, n + 66);
        std::vector<Instruction> from_clean = {
            Instruction::Gate{gate::crk(3), {1, n - 1}}, Instruction::Gate{gate::t(), {2}},
            Instruction::Gate{gate::crk(2), {2, 5}}, Instruction::Gate{gate::cz(), {2, 4}},
            Instruction::Gate{gate::t(), {4}}};
        for (const auto& ins : shaped_circuit(every, 150, n + 67)) from_clean.push_back(ins);
        const Case cases[] = {{finite, shaped_circuit(every, 150, n + 62)},
                              {clean, from_clean},
                              {non_finite, shaped_layer(few, n + 63)},
                              {non_finite, shaped_layer(few, n + 64)},
                              {non_finite, shaped_layer(few, n + 65)}};
        for (const Case& c : cases)
            for (const bool road : {true, false}) {
                SCOPED_TRACE(std::to_string(n) + " qubits, diagonal road " + (road ? "on" : "off"));
                sv::use_diagonal_road(road);
                expect_fast_roads_match(c.start, c.circuit, {1, 2, 3, 8});
            }
        sv::use_diagonal_road(true);
    }
}

// A diagonal gate that leaves alone the rows where its first qubit (or,
// second, its second) is 0: phases e, f where that qubit is 1.
gate::Gate controlled_phases(Complex e, Complex f, bool second) {
    gate::Gate g = gate::cz();
    g.matrix[second ? 5 : 10] = e, g.matrix[15] = f;
    return g;
}

// Ladders of twelve controlled phases onto one qubit from the eight below
// it, each after an H on that qubit: CRk, CZ and random phases, the shared
// qubit either of a gate's two. All qubits lie above the tiles' lowest
// seven (the eight below wrap around there), so that a run of any gates
// holds less than a ladder. With
// `fixed`, every gate is diag(1, 1, 1, fixed), after X on qubits 0 and 1
// and with no H, so that ladders follow one another.
std::vector<Instruction> controlled_ladders(uint64_t n, int ladders, uint64_t seed,
                                            std::optional<Complex> fixed = {}) {
    RandomStream rng = RandomStream::from_seed(seed);
    auto phase = [&] {
        const double t = rng.uniform() * gate::TWO_PI;
        return Complex{std::cos(t), std::sin(t)};
    };
    // Mostly gates the shared qubit controls; now and then an RZZ, or
    // phases the other qubit controls, either of which ends a controlled run.
    auto ladder_gate = [&](bool second) {
        if (fixed) return controlled_phases({1.0, 0.0}, *fixed, false);
        const uint64_t pick = rng.below(12);
        if (pick == 0) return gate::rzz(rng.uniform() * gate::TWO_PI);
        if (pick == 1) return controlled_phases(phase(), phase(), !second);
        if (pick == 2) return gate::cz();
        if (pick < 7) return gate::crk(1 + rng.below(9));
        return controlled_phases(phase(), phase(), second);
    };
    std::vector<Instruction> out;
    if (fixed)
        for (uint64_t q : {0, 1}) out.push_back(Instruction::Gate{gate::x(), {q}});
    for (int l = 0; l < ladders; ++l) {
        const uint64_t control = 7 + rng.below(n - 7);
        if (!fixed) out.push_back(Instruction::Gate{gate::h(), {control}});
        for (uint64_t k = 0; k < 12; ++k) {
            const uint64_t other = 7 + (control - 8 + n - 7 - k % 8) % (n - 7);
            const bool second = rng.below(2);
            const std::vector<uint64_t> qubits =
                second ? std::vector{other, control} : std::vector{control, other};
            out.push_back(Instruction::Gate{ladder_gate(second), qubits});
        }
    }
    return out;
}

// How many runs of gates the circuit is cut into take the half of the
// state where one qubit is 1.
size_t controlled_runs(const std::vector<Instruction>& circuit) {
    std::vector<sv::Op> ops;
    for (const auto& ins : circuit) {
        const auto* g = ins.get<Instruction::Gate>();
        ops.emplace_back(g->gate.num_qubits, g->qubits[0],
                         g->gate.num_qubits == 2 ? g->qubits[1] : 0, g->gate);
    }
    const auto runs = sv::cut_runs(ops);
    return std::count_if(runs.begin(), runs.end(),
                         [](const sv::Run& r) { return r.control != sv::NO_CONTROL; });
}

// Runs of controlled phases onto one qubit read and write only the half of
// a clean state where that qubit is 1: the rest keeps its bits only while
// every part is nonzero and finite, and the half they take goes the full
// way wherever a part is not (zeros T's entry makes, a product past the
// largest double). Every way must give the plain loops' bits: from a dense
// state, an awkward one (zeros, subnormals), one T cancels to zeros, one so
// large that the checks overflow, and dense ones whose only infinities lie
// where the control is 0, which the full product spreads as NaN.
TEST(Engine, ControlledRunsKeepThePlainLoopsBits) {
    const double inf = std::numeric_limits<double>::infinity();
    const Complex t_entry = gate::t().matrix[3];
    for (const uint64_t n : {uint64_t{18}, uint64_t{20}}) {
        const auto dense = clean_state(n, n + 70, false);
        auto large = dense, lower_infinite = dense;
        for (auto& a : large) a = {std::ldexp(a.re, 600), std::ldexp(a.im, 600)};
        for (uint64_t i = 0; i < 6; ++i)
            lower_infinite[(i << 10) | (i * 37)].re = i % 2 ? inf : -inf;
        // CRk onto the top qubit from the eight below it: a run of H, then
        // a controlled one; and after a run of two Xs (a lone gate's pass
        // looks at nothing), which keeps a state clean and its halves apart.
        std::vector<Instruction> ladder = {Instruction::Gate{gate::h(), {n - 1}}};
        for (uint64_t k = 2; k <= 9; ++k)
            ladder.push_back(Instruction::Gate{gate::crk(k), {n - k, n - 1}});
        auto after_x = ladder;
        after_x[0] = Instruction::Gate{gate::x(), {0}};
        after_x.insert(after_x.begin(), Instruction::Gate{gate::x(), {1}});
        // The same with CRk(3) first, whose entry e meets, where every
        // qubit is 1 after the Xs, a part whose product with it is +0
        // (e.im * e.re - e.re * e.im): the sweep of the last tile fails at
        // its last chunk, after it has gone over all the others.
        auto late_zero = after_x;
        for (uint64_t k = 2; k <= 9; ++k)
            late_zero[k] = Instruction::Gate{gate::crk(k + 1), {n - k, n - 1}};
        auto one_cancelling = dense;
        const Complex e = gate::crk(3).matrix[15];
        one_cancelling[(one_cancelling.size() - 1) ^ 3] = {e.im, e.re};
        struct Case {
            const char* name;
            const StateArray<Complex>& start;
            std::vector<Instruction> circuit;
        };
        const Case cases[] = {{"dense, random ladders", dense, controlled_ladders(n, 12, n + 71)},
                              {"awkward, random ladders", awkward_state(n, n + 72),
                               controlled_ladders(n, 12, n + 73)},
                              {"cancelling, T's entry", clean_state(n, n + 74),
                               controlled_ladders(n, 6, n + 75, t_entry)},
                              {"large, random ladders", large, controlled_ladders(n, 8, n + 76)},
                              {"dense, ladder", dense, ladder},
                              {"dense, after X", dense, after_x},
                              {"one part cancelling, after X", one_cancelling, late_zero},
                              {"lower half infinite, ladder", lower_infinite, ladder},
                              {"lower half infinite, after X", lower_infinite, after_x}};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(n) + " qubits, " + c.name);
            EXPECT_GT(controlled_runs(c.circuit), 0u);
            expect_fast_roads_match(c.start, c.circuit, {1, 3, 8});
        }
    }
}

// At the top size a few gates on the highest qubits, where a gate's single
// chunk is split among the workers, and a run that gathers high qubits into a tile.
TEST(Engine, TopQubitsOfALargeRegister) {
    const uint64_t n = 24;
    std::vector<Instruction> circuit;
    RandomStream rng = RandomStream::from_seed(26);
    const uint64_t rare = uint64_t{1} << 40;
    for (uint64_t q : {n - 1, n - 2, uint64_t{0}, n - 1})
        circuit.push_back(Instruction::Gate{random_gate(rng, 1, rare), {q}});
    circuit.push_back(Instruction::Gate{random_gate(rng, 2, rare), {n - 1, n - 2}});
    circuit.push_back(Instruction::Gate{random_gate(rng, 2, rare), {1, n - 1}});
    const auto start = awkward_state(n, 5);
    auto want = start;
    auto want_split = split_copy(start);
    reference(want, want_split, circuit);
    // In a child, so the pool this starts is not the one the worker-count tests size.
    EXPECT_EXIT(std::exit(fast_roads_match(start, circuit, want, want_split) ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

// The largest register the engine is checked at: every target of 26 qubits,
// in both storages, with the pool and without. About 5 GiB, so not under
// AddressSanitizer, whose shadow and quarantine would double it, nor where
// the memory is not there.
TEST(Engine, TwentySixQubits) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "too large for the sanitizer build";
#endif
    if (tesvi::available_memory() < (uint64_t{6} << 30)) GTEST_SKIP() << "needs 6 GiB";
    const uint64_t n = 26;
    const auto circuit = random_circuit(n, 6, 261);
    const auto start = awkward_state(n, 26);
    auto want = start;
    auto want_split = split_copy(start);
    reference(want, want_split, circuit);
    EXPECT_TRUE(fast_roads_match(start, circuit, want, want_split));
}

}  // namespace
