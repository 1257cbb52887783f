// Tables keyed by names from the text: registers, gate definitions and the
// bindings of a gate call. A hostile text can declare or bind tens of
// thousands of names and look them up again and again; a hashed table keeps
// each lookup at about the cost of reading the name, where a search tree
// would add a walk through memory for every one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tesvi_quantum::qasm::parser {

// Hashes a std::string and a std::string_view alike, so lookups need no copy.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
};

template <class V>
using NameTable = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

}  // namespace tesvi_quantum::qasm::parser
