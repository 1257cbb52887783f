// The road table, case by case, and the roads the engine's entry points
// really take.
#include "quantum/simulator/roads.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quantum/circuit/circuit.hpp"
#include "quantum/gate.hpp"
#include "quantum/simulator/statevector.hpp"

namespace {

namespace sv = tesvi_quantum::simulator::statevector;
namespace gate = tesvi_quantum::gate;
using sv::Road;
using sv::Storage;
using tesvi_quantum::circuit::Instruction;

// The first Op argument is the qubit count; a one-qubit op fills the unused second qubit with 0.
sv::Op one(const gate::Gate& g, uint64_t q) {
    return sv::Op(1, q, 0, g);
}

sv::Op two(const gate::Gate& g, uint64_t a, uint64_t b) {
    return sv::Op(2, a, b, g);
}

// The cases pin the thresholds: X goes Prepared on 2^9 amplitudes and Products on 2^8, and H on
// interleaved storage goes Prepared on qubit FAR_SLOT_QUBIT but Products one qubit below it.
TEST(Roads, ALoneGateTakesTheWholePassItsMatrixAllows) {
    const gate::Gate h = gate::h(), x = gate::x(), cnot = gate::cnot();
    struct Case {
        std::string name;
        Storage storage;
        uint64_t qubits;
        sv::Op op;
        Road want;
    };
    // far + 1 qubits, so that qubit far exists in the register.
    const uint64_t far = sv::FAR_SLOT_QUBIT;
    const Case cases[] = {
        {"split H", Storage::Split, 20, one(h, 3), Road::Prepared},
        {"interleaved H", Storage::Interleaved, 20, one(h, 3), Road::Products},
        {"X on 2^9 amplitudes", Storage::Interleaved, 9, one(x, 3), Road::Prepared},
        {"X on 2^8 amplitudes", Storage::Interleaved, 8, one(x, 3), Road::Products},
        {"CNOT", Storage::Interleaved, 20, two(cnot, 4, 1), Road::Prepared},
        {"H with far slots", Storage::Interleaved, far + 1, one(h, far), Road::Prepared},
        {"H just below", Storage::Interleaved, far + 1, one(h, far - 1), Road::Products},
    };
    // choose_road is given a one-element span over the case's op.
    for (const Case& c : cases)
        EXPECT_EQ(sv::choose_road({c.storage, c.qubits, {&c.op, 1}}), c.want) << c.name;
}

TEST(Roads, RunsTakeTilesAndRealOnesPackWhenTheStretchPays) {
    const std::vector<sv::Op> run = {one(gate::h(), 0), two(gate::cnot(), 0, 1)};
    // One qubit past TILE_QUBITS; a state of exactly TILE_QUBITS stays on Prepared, as the first
    // case shows.
    const uint64_t large = sv::TILE_QUBITS + 1;
    struct Case {
        std::string name;
        sv::Work work;
        Road want;
    };
    const size_t pays = sv::PACK_MIN_RUNS;
    // The cases vary three trailing Work fields: a real flag, an already-packed flag and a stretch
    // count. Starting to pack needs a count of at least PACK_MIN_RUNS on interleaved storage,
    // while split storage stays on Tiles. Staying packed needs a count of 1. A count of 0, or a
    // run that is no longer real, drops back to Tiles.
    const Case cases[] = {
        {"small state", {Storage::Split, sv::TILE_QUBITS, run}, Road::Prepared},
        {"split", {Storage::Split, large, run, true, false, pays}, Road::Tiles},
        {"interleaved", {Storage::Interleaved, large, run}, Road::Tiles},
        {"real, long stretch",
         {Storage::Interleaved, large, run, true, false, pays},
         Road::PackedTiles},
        {"real, short stretch",
         {Storage::Interleaved, large, run, true, false, pays - 1},
         Road::Tiles},
        {"packed, stretch goes on",
         {Storage::Interleaved, large, run, true, true, 1},
         Road::PackedTiles},
        {"packed, stretch ends", {Storage::Interleaved, large, run, true, true, 0}, Road::Tiles},
        {"packed, no longer real", {Storage::Interleaved, large, run, false, true, 5}, Road::Tiles},
    };
    for (const Case& c : cases) EXPECT_EQ(sv::choose_road(c.work), c.want) << c.name;
}

// A gate's shape comes from its exact zero entries: a diagonal mixes no
// index bit, a gate under a control its target's alone, any other every bit
// (as every gate does while the diagonal road is off). A whole pass of a
// diagonal or controlled gate over interleaved storage takes the prepared
// kernels from 2^9 amplitudes on, as a permutation does; every bit mixed,
// the products.
TEST(Roads, DiagonalAndControlledGatesTakeThePreparedKernels) {
    // CZ is diagonal with ones except its last entry, so overwriting one 2x2 block with Rx entries
    // yields a controlled Rx.
    const gate::Gate rx = gate::rx(0.4);
    gate::Gate control_first = gate::cz(), control_second = gate::cz();
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            // Rows and columns 2 and 3, where matrix bit 1 is set, act as the control, and only
            // bit 0 mixes (mask 1). For example, r=1, c=0 writes entry 14.
            control_first.matrix[(r + 2) * 4 + c + 2] = rx.matrix[r * 2 + c];
            // Rows and columns 1 and 3, where bit 0 is set, act as the control, and only bit 1
            // mixes (mask 2). For example, r=1, c=0 writes entry 13.
            control_second.matrix[(2 * r + 1) * 4 + 2 * c + 1] = rx.matrix[r * 2 + c];
        }
    gate::Gate signed_zeros = gate::rz(0.3), hair = gate::rz(0.3);
    // A signed zero is still an exact zero, so this Rz stays diagonal (mask 0).
    signed_zeros.matrix[1] = {-0.0, -0.0};
    // 1e-300 is not zero, so this Rz mixes bit 0 (mask 1), however small the entry.
    hair.matrix[2] = {0.0, 1e-300};
    struct Case {
        std::string name;
        gate::Gate g;
        std::vector<uint64_t> qubits;
        int mixes;
    };
    const Case cases[] = {
        {"Rz", gate::rz(0.3), {3}, 0},
        {"T", gate::t(), {3}, 0},
        {"Rz, -0 beside the diagonal", signed_zeros, {3}, 0},
        {"CRk", gate::crk(3), {3, 6}, 0},
        {"RZZ", gate::rzz(0.7), {6, 3}, 0},
        {"CRx", control_first, {3, 6}, 1},
        {"CRx, control second", control_second, {3, 6}, 2},
        {"Rz, 1e-300 beside the diagonal", hair, {3}, 1},
        {"H", gate::h(), {3}, 1},
        {"U3", gate::u3(0.1, 0.2, 0.3), {3}, 1},
    };
    // 2^9 amplitudes, the smallest size at which the diagonal and controlled shapes take the
    // prepared kernels.
    auto s = sv::zero_state(9).value();
    for (const bool road : {true, false}) {
        sv::use_diagonal_road(road);
        for (const Case& c : cases) {
            // every_bit is the full mask: 1 for one qubit, 3 for two. With the road off, every
            // gate must report it.
            const int every_bit = (1 << c.g.num_qubits) - 1, mixes = road ? c.mixes : every_bit;
            EXPECT_EQ(static_cast<int>(sv::mixes_of(c.g.matrix.data(), c.g.num_qubits)), mixes)
                << c.name;
            sv::apply_gate(s, c.qubits, c.g, sv::Executor::serial());
            EXPECT_EQ(sv::last_road(), mixes == every_bit ? Road::Products : Road::Prepared)
                << c.name << (road ? "" : ", road off");
        }
    }
    // The switch outlives this test, so it is set back on for the checks below and for later
    // tests.
    sv::use_diagonal_road(true);
    auto small = sv::zero_state(8).value();
    // The same diagonal Rz on 2^8 amplitudes falls below the threshold and takes the products.
    sv::apply_gate(small, {3}, gate::rz(0.3), sv::Executor::serial());
    EXPECT_EQ(sv::last_road(), Road::Products) << "Rz on 2^8 amplitudes";
}

// The entry points go through the table: a lone gate, and a long real
// circuit, whose last runs are packed.
TEST(Roads, TheEngineTakesTheChosenRoads) {
    // 10 qubits, above the 2^9 threshold: X, a permutation, takes Prepared, and H, which mixes
    // every bit, takes Products.
    auto s = sv::zero_state(10).value();
    sv::apply_gate(s, {3}, gate::x(), sv::Executor::serial());
    EXPECT_EQ(sv::last_road(), Road::Prepared);
    sv::apply_gate(s, {3}, gate::h(), sv::Executor::serial());
    EXPECT_EQ(sv::last_road(), Road::Products);

    // Eight layers of H on every qubit followed by a CNOT chain, all real matrices, on 18 qubits.
    // last_road reports the road of the last run, which is packed on interleaved storage and plain
    // tiles on split storage.
    const uint64_t n = 18;
    std::vector<Instruction> layers;
    for (int l = 0; l < 8; ++l) {
        for (uint64_t q = 0; q < n; ++q) layers.push_back(Instruction::Gate{gate::h(), {q}});
        for (uint64_t q = 0; q + 1 < n; ++q)
            layers.push_back(Instruction::Gate{gate::cnot(), {q, q + 1}});
    }
    auto large = sv::zero_state(n).value();
    sv::apply_gates(large, layers, sv::Executor::serial());
    EXPECT_EQ(sv::last_road(), Road::PackedTiles);
    auto split = sv::zero_split_state(n).value();
    sv::apply_gates_split(split, layers, sv::Executor::serial());
    EXPECT_EQ(sv::last_road(), Road::Tiles);
}

}  // namespace
