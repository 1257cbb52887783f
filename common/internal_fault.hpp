// Raised for broken internal invariants, by every library; the Python
// boundary turns it into PanicException.
#pragma once

#include <exception>
#include <string>

namespace tesvi {

struct InternalFault : std::exception {
    std::string text;
    explicit InternalFault(std::string t) : text(std::move(t)) {}
    const char* what() const noexcept override { return text.c_str(); }
};

}  // namespace tesvi
