#pragma once

#include "reports/TextMeasure.h"
#include "shell/Text.h"

namespace qv::reports {

// Every character `pitch` thousandths of an inch wide at 10 points (scaled by the font size); a line
// is 16 points' worth high.
class FixedPitchMeasure final : public TextMeasure {
public:
    explicit FixedPitchMeasure(double pitch = 60)
        : m_pitch(pitch) {}
    double width(std::string_view text, const ReportFont& font) const override {
        return static_cast<double>(shell::characterCount(text)) * m_pitch * font.points / 10;
    }
    double lineHeight(const ReportFont& font) const override { return font.points * 16.0; }

private:
    double m_pitch;
};

} // namespace qv::reports
