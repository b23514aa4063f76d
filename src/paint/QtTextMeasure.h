#pragma once

#include "reports/TextMeasure.h"

#include <QFont>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QFontMetricsF;

namespace qv::paint {

// The Qt font that prints a report font: without shaping and hinting, so that a text is as wide on
// every device as it was measured (fontconfig stands in a metric twin for Arial).
QFont printFont(const reports::ReportFont& font);

// Measures report text with the fonts that print it, at a thousand dots an inch. Widths of simple
// scripts are sums of per-character advances, remembered per font; other text is measured whole.
// One object serves one thread.
class QtTextMeasure final : public reports::TextMeasure {
public:
    QtTextMeasure();
    ~QtTextMeasure() override;

    double width(std::string_view text, const reports::ReportFont& font) const override;
    double lineHeight(const reports::ReportFont& font) const override;

private:
    struct Metrics;
    Metrics& metricsFor(const reports::ReportFont& font) const;

    mutable std::vector<std::pair<reports::ReportFont, std::unique_ptr<Metrics>>> m_fonts;
};

} // namespace qv::paint
