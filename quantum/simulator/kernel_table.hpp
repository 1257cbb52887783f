// The instruction-set table: the update kernels over ranges of update
// indices (pairs for one qubit, quadruples for two), chosen once per process
// from what the processor runs.
#pragma once

#include <cstdint>

#include "quantum/complex.hpp"
#include "quantum/simulator/statevector_kernels.hpp"

namespace tesvi_quantum::simulator::statevector {

struct Kernels {
    void (*pairs)(complex::Complex* x, uint64_t t, uint64_t k0, uint64_t k1,
                  const complex::Complex* m, bool streaming);
    void (*quads)(complex::Complex* x, uint64_t a, uint64_t b, uint64_t k0, uint64_t k1,
                  const complex::Complex* m, bool streaming);
    PreparedKernels prepared;
};

const Kernels& kernels();

}  // namespace tesvi_quantum::simulator::statevector
