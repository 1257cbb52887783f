// A tree with one include against the layering: counts built on the
// simulator's memory. The check must refuse it.
#pragma once

#include "common/state_array.hpp"
#include "quantum/simulator/pool.hpp"
