#include "quantum/gate_records.hpp"

#include <algorithm>

namespace tesvi_quantum::gate {
namespace {

bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The parameter text of a name in the record's form, or nothing. An angles
// name must end with its closing parenthesis: the reader would take
// "rx(0.500)^dagger" for rx(0.500) itself.
std::optional<std::string_view> parameters_in(const Record& r, std::string_view name) {
    if (!name.starts_with(r.name)) return std::nullopt;
    const std::string_view rest = name.substr(r.name.size());
    switch (r.name_form) {
        case NameForm::Plain:
            if (rest.empty()) return rest;
            return std::nullopt;
        case NameForm::Angles:
            if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')')
                return rest.substr(1, rest.size() - 2);
            return std::nullopt;
        case NameForm::Exponent:
            if (all_digits(rest)) return rest;
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::string angles_name(const Record& r, std::initializer_list<double> angles) {
    std::string name(r.name);
    char separator = '(';
    for (double a : angles) {
        name += separator;
        name += angle_text(a);
        separator = ',';
    }
    return name + ")";
}

std::string exponent_name(const Record& r, uint64_t k) {
    return std::string(r.name) + std::to_string(k);
}

std::optional<NamedGate> recognise(std::string_view name) {
    for (const Record* r : RECORDS)
        if (const auto p = parameters_in(*r, name)) return NamedGate{r, *p};
    return std::nullopt;
}

}  // namespace tesvi_quantum::gate
