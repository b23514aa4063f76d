#pragma once

#include "reports/ReportLayout.h"

#include <string_view>

namespace qv::reports {

// How wide printed text is, in thousandths of an inch. The desktop layer measures with the fonts
// that it prints with; tests use a fixed pitch. One object serves one thread.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    // The advance of one line of text.
    virtual double width(std::string_view text, const ReportFont& font) const = 0;
    // From the top of one line to the top of the next.
    virtual double lineHeight(const ReportFont& font) const = 0;
};

} // namespace qv::reports
