// The quantum library's error type: ten variants, each rendering one fixed
// English message with its payload.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <variant>

#include "common/expected.hpp"
#include "common/variant_access.hpp"

namespace tesvi_quantum::error {

struct TesviError : tesvi::VariantAccess<TesviError> {
    struct EmptyCircuit {};
    struct QubitOutOfRange {
        uint64_t qubit, num_qubits;
    };
    struct DuplicateQubits {
        uint64_t a, b;
    };
    struct TooManyQubits {
        uint64_t requested, limit;
    };
    struct QubitCountMismatch {
        uint64_t left, right;
    };
    struct MappingLengthMismatch {
        uint64_t left, right;
    };
    struct InsufficientMemory {
        uint64_t num_qubits, bytes;
    };
    struct InvalidShots {
        uint32_t shots;
    };
    struct NumericalInstability {
        const char* step;
    };
    struct SimulationError {
        std::string message;
    };

    using Variant = std::variant<EmptyCircuit, QubitOutOfRange, DuplicateQubits, TooManyQubits,
                                 QubitCountMismatch, MappingLengthMismatch, InsufficientMemory,
                                 InvalidShots, NumericalInstability, SimulationError>;
    Variant value;

    template <class V>
    TesviError(V v) : value(std::move(v)) {}

    // The display text.
    std::string message() const;
};

// Shorthand for the failure side of a result: `return fail(TesviError::EmptyCircuit{});`
inline tesvi::Unexpected<TesviError> fail(TesviError e) {
    return {std::move(e)};
}

template <class T>
using Result = tesvi::Expected<T, TesviError>;

// Runs body(), which returns a Result, and answers an allocation refused
// inside it with InsufficientMemory for `num_qubits` qubits and `bytes`, the
// figure the caller's road names for what it needed. A length no container
// can hold (std::length_error, where no memory limit could be read) is memory
// that cannot be had either. The one place either becomes an error.
template <class Body>
auto guard_allocation(uint64_t num_qubits, uint64_t bytes, const Body& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return fail(TesviError::InsufficientMemory{num_qubits, bytes});
}

}  // namespace tesvi_quantum::error
