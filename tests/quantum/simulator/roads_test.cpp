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

sv::Op one(const gate::Gate& g, uint64_t q) {
    return sv::Op(1, q, 0, g);
}

sv::Op two(const gate::Gate& g, uint64_t a, uint64_t b) {
    return sv::Op(2, a, b, g);
}

TEST(Roads, ALoneGateTakesTheWholePassItsMatrixAllows) {
    const gate::Gate h = gate::h(), x = gate::x(), cnot = gate::cnot();
    struct Case {
        std::string name;
        Storage storage;
        uint64_t qubits;
        sv::Op op;
        Road want;
    };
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
    for (const Case& c : cases)
        EXPECT_EQ(sv::choose_road({c.storage, c.qubits, {&c.op, 1}}), c.want) << c.name;
}

TEST(Roads, RunsTakeTilesAndRealOnesPackWhenTheStretchPays) {
    const std::vector<sv::Op> run = {one(gate::h(), 0), two(gate::cnot(), 0, 1)};
    const uint64_t large = sv::TILE_QUBITS + 1;
    struct Case {
        std::string name;
        sv::Work work;
        Road want;
    };
    const size_t pays = sv::PACK_MIN_RUNS;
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

// The entry points go through the table: a lone gate, and a long real
// circuit, whose last runs are packed.
TEST(Roads, TheEngineTakesTheChosenRoads) {
    auto s = sv::zero_state(10).value();
    sv::apply_gate(s, {3}, gate::x(), sv::Executor::serial());
    EXPECT_EQ(sv::last_road(), Road::Prepared);
    sv::apply_gate(s, {3}, gate::h(), sv::Executor::serial());
    EXPECT_EQ(sv::last_road(), Road::Products);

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
