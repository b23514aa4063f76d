#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv::reports {

// How far a read in key order has come, estimated from where the current key value lies between
// the first and the last value of the read: 0 at the first, 1 at the last. Texts are placed by
// their first bytes after the start that the first and the last share, as the store orders them.
class KeyPosition final {
public:
    KeyPosition() = default;
    static KeyPosition ofTexts(std::string_view first, std::string_view last);
    static KeyPosition ofNumbers(std::int64_t first, std::int64_t last);

    double at(std::string_view text) const;
    double at(std::int64_t number) const;

private:
    KeyPosition(double first, double last, std::size_t sharedStart = 0)
        : m_first(first)
        , m_last(last)
        , m_sharedStart(sharedStart) {}
    double between(double value) const;

    double m_first = 0;
    double m_last = 0;
    std::size_t m_sharedStart = 0;
};

} // namespace qv::reports
