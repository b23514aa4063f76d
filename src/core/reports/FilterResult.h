#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

namespace qv::reports {

// What went wrong with a filter expression, and where.
struct FilterError {
    std::size_t position = 0; // 1-based character position in the expression; 0 when it has none
    std::string message;      // "expected ')'", "unknown field URL:Colour"

    // "Character 12: expected ')'" — the text the query dialog shows.
    std::string text() const {
        return position == 0 ? message : "Character " + std::to_string(position) + ": " + message;
    }
    friend bool operator==(const FilterError&, const FilterError&) = default;
};

// A value or the error that prevented it.
template <typename T> class [[nodiscard]] FilterResult {
public:
    FilterResult(T value)
        : m_value(std::move(value)) {}
    FilterResult(FilterError error)
        : m_value(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<T>(m_value); }
    T&& value() && { return std::get<T>(std::move(m_value)); }
    const FilterError& error() const { return std::get<FilterError>(m_value); }

private:
    std::variant<T, FilterError> m_value;
};

} // namespace qv::reports
