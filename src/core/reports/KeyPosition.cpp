/*
 * Turns key values into numbers on one scale and reports where a value lies between the two ends,
 * as a fraction for showing progress.
 */
#include "reports/KeyPosition.h"

#include <algorithm>

namespace qv::reports {
namespace {

// The text's first bytes after `skip` as a fraction: byte order is the store's order of texts.
double textValue(std::string_view text, std::size_t skip) {
    // A text shorter than the shared start counts as empty, value 0; without the min, substr would
    // throw.
    text = text.substr(std::min(skip, text.size()));
    double value = 0;
    double scale = 1.0 / 256;
    for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 6); ++i) {
        value += static_cast<unsigned char>(text[i]) * scale;
        scale /= 256;
    }
    return value;
}

} // namespace

KeyPosition KeyPosition::ofTexts(std::string_view first, std::string_view last) {
    const auto shared = static_cast<std::size_t>(
        std::mismatch(first.begin(), first.end(), last.begin(), last.end()).first - first.begin());
    return {textValue(first, shared), textValue(last, shared), shared};
}

KeyPosition KeyPosition::ofNumbers(std::int64_t first, std::int64_t last) {
    return {static_cast<double>(first), static_cast<double>(last)};
}

double KeyPosition::at(std::string_view text) const {
    return between(textValue(text, m_sharedStart));
}

double KeyPosition::at(std::int64_t number) const {
    return between(static_cast<double>(number));
}

double KeyPosition::between(double value) const {
    // Equal ends, as in a default-made object, would divide by zero.
    if (m_last == m_first) {
        return 0;
    }
    return std::clamp((value - m_first) / (m_last - m_first), 0.0, 1.0);
}

} // namespace qv::reports
