/*
 * Checks NoiseModel's two presets, its uniform and from_hardware constructors, and is_ideal. A
 * model holds four channel lists: single-qubit, two-qubit, measurement and idle. params reduces a
 * list to its parameters in order, so whole lists can be compared. The expected values are exact
 * doubles, so any change in how the presets compute their figures makes the tests fail.
 */
#include "quantum/noise.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using tesvi_quantum::noise::NoiseChannel;
using tesvi_quantum::noise::NoiseModel;
using Kind = NoiseChannel::Kind;

// Keeps list order, because each channel's position is part of what the tests compare.
std::vector<double> params(const std::vector<NoiseChannel>& cs) {
    std::vector<double> p;
    for (const auto& c : cs) p.push_back(c.parameter);
    return p;
}

TEST(NoiseModel, PresetsGiveTheHardwareFigures) {
    const NoiseModel ibm = NoiseModel::ibm_like(), ionq = NoiseModel::ionq_like();
    // These are exact equalities on doubles, with no tolerance. The values are the bit-exact
    // results of the presets' own arithmetic.
    EXPECT_EQ(
        params(ibm.single_qubit_channels),
        (std::vector<double>{0.0010000000000000009, 0.000999500166624978, 0.0012492190754190835}));
    EXPECT_EQ(
        params(ibm.two_qubit_channels),
        (std::vector<double>{0.010000000000000009, 0.000999500166624978, 0.0012492190754190835}));
    EXPECT_EQ(params(ibm.measurement_channels), (std::vector<double>{0.020000000000000018}));
    EXPECT_EQ(params(ibm.idle_channels),
              (std::vector<double>{0.000499750083312489, 0.0006246095377095418}));
    EXPECT_EQ(params(ionq.single_qubit_channels),
              (std::vector<double>{0.00029999999999996696, 9.999500016666385e-05,
                                   9.999500016666385e-05}));
    EXPECT_EQ(
        params(ionq.two_qubit_channels),
        (std::vector<double>{0.0050000000000000044, 9.999500016666385e-05, 9.999500016666385e-05}));
    EXPECT_EQ(params(ionq.measurement_channels), (std::vector<double>{0.0040000000000000036}));
    EXPECT_EQ(params(ionq.idle_channels),
              (std::vector<double>{4.9997500083331925e-05, 4.9997500083331925e-05}));
    // Channel kinds are fixed by position in the list, as well as by their parameters.
    EXPECT_EQ(ibm.single_qubit_channels[1].kind, Kind::AmplitudeDamping);
    EXPECT_EQ(ibm.idle_channels[1].kind, Kind::PhaseDamping);
}

TEST(NoiseModel, ConstructorsClampAndIdealness) {
    // Each rate gives one channel in its list and is clamped to [0, 1]: 2.0 becomes 1.0, -1.0
    // becomes 0.0, and 0.5 is kept. uniform adds no idle channels.
    const NoiseModel u = NoiseModel::uniform(2.0, -1.0, 0.5);
    EXPECT_EQ(params(u.single_qubit_channels), std::vector<double>{1.0});
    EXPECT_EQ(params(u.two_qubit_channels), std::vector<double>{0.0});
    EXPECT_EQ(params(u.measurement_channels), std::vector<double>{0.5});
    EXPECT_TRUE(u.idle_channels.empty());

    EXPECT_TRUE(NoiseModel::uniform(0, 0, 0).is_ideal());
    EXPECT_FALSE(NoiseModel::uniform(0, 0, 1).is_ideal());
    // is_ideal treats a negative or NaN parameter as no noise, just like zero.
    EXPECT_TRUE((NoiseModel{{NoiseChannel::BitFlip(-0.5)}, {}, {}, {}}.is_ideal()));
    EXPECT_TRUE((NoiseModel{{NoiseChannel::BitFlip(NAN)}, {}, {}, {}}.is_ideal()));

    // Out-of-range hardware inputs give boundary parameters instead of failing. A zero first
    // argument drives two parameters to 1.0 and one to 0.5, and a negative third argument gives
    // 0.0.
    const NoiseModel no_t1 = NoiseModel::from_hardware(0, 50, 100, 1, 1, 1);
    EXPECT_EQ(no_t1.single_qubit_channels[1].parameter, 1.0);
    EXPECT_EQ(no_t1.two_qubit_channels[1].parameter, 1.0);
    EXPECT_EQ(no_t1.idle_channels[0].parameter, 0.5);
    const NoiseModel negative_time = NoiseModel::from_hardware(100, 80, -5, 1, 1, 1);
    EXPECT_EQ(negative_time.single_qubit_channels[1].parameter, 0.0);
    EXPECT_EQ(negative_time.single_qubit_channels[2].parameter, 0.0);
    // A rate that is not a number is stored as no noise.
    EXPECT_EQ(NoiseModel::uniform(NAN, 0, 0).single_qubit_channels[0].parameter, 0.0);
}

}  // namespace
