/*
 * Works out how wide and how high report text prints, in thousandths of an inch. A request first
 * finds or builds the metrics of its font, bound to a pretend device of that resolution. The width
 * is then a sum of remembered advances, one per character, unless a character turns up that might
 * join with its neighbours; Qt then measures the whole text. Fonts and advances are remembered
 * inside const methods, so even a plain query changes the object.
 */
#include "paint/QtTextMeasure.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QString>

namespace qv::paint {
namespace {

constexpr int ThousandthsPerInch = 1000;

// A device of a thousand dots an inch that only lends its resolution to font metrics.
class ThousandthsDevice final : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    // The page is the same 8.5 by 11 inches in both units: 8500 dots at 1000 an inch, and 8.5 *
    // 25.4 = 215.9, given as 216 mm. The resolution queries leave the switch for the return after
    // it.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return 8500;
        case PdmHeight:
            return 11000;
        case PdmWidthMM:
            return 216;
        case PdmHeightMM:
            return 279;
        case PdmNumColors:
            return 256;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            break;
        }
        return ThousandthsPerInch;
    }
};

const ThousandthsDevice& thousandths() {
    static const ThousandthsDevice device;
    return device;
}

// Characters whose advance in a line is their own advance: no shaping joins or reorders them.
bool isSimple(char32_t codePoint) {
    // Zero lies in none of these ranges, so a malformed byte, decoded as 0, sends the text to
    // whole measurement; so do control characters, the combining marks from U+0300 and everything
    // beyond U+FFFF.
    return (codePoint >= 0x20 && codePoint < 0x300) || (codePoint >= 0x370 && codePoint < 0x590) ||
           (codePoint >= 0x1E00 && codePoint < 0x2C00) || (codePoint >= 0x3000 && codePoint < 0xA000) ||
           (codePoint >= 0xAC00 && codePoint < 0xD7A4) || (codePoint >= 0xFF00 && codePoint < 0xFFF0);
}

// The next code point of UTF-8 text; 0 for a byte that is no UTF-8 (measured whole then).
char32_t nextCodePoint(std::string_view text, std::size_t& offset) {
    const auto byte = static_cast<unsigned char>(text[offset]);
    std::size_t length = byte < 0x80         ? 1
                         : (byte >> 5) == 6  ? 2
                         : (byte >> 4) == 14 ? 3
                         : (byte >> 3) == 30 ? 4
                                             : 0;
    // One byte is used up even here, also for a sequence cut off by the end of the text, so that
    // the caller's loop moves on.
    if (length == 0 || offset + length > text.size()) {
        ++offset;
        return 0;
    }
    // The mask strips the length bits: for the bytes C3 A9 it is 0x1F and leaves 3, and (3 << 6) |
    // 0x29 gives U+00E9.
    char32_t codePoint = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[offset + i]) & 0x3F);
    }
    offset += length;
    return codePoint;
}

} // namespace

QFont printFont(const reports::ReportFont& font) {
    QFont printed(QString::fromStdString(font.family));
    printed.setPointSizeF(font.points);
    printed.setBold(font.bold);
    // With kerning and shaping off an advance does not depend on the neighbouring characters,
    // which the sum in `width` relies on.
    printed.setKerning(false);
    printed.setStyleStrategy(QFont::PreferNoShaping);
    printed.setHintingPreference(QFont::PreferNoHinting);
    return printed;
}

struct QtTextMeasure::Metrics {
    explicit Metrics(const reports::ReportFont& font)
        : metrics(printFont(font), &thousandths()) {}
    QFontMetricsF metrics;
    std::unordered_map<char32_t, double> advances;
};

QtTextMeasure::QtTextMeasure() = default;
QtTextMeasure::~QtTextMeasure() = default;

QtTextMeasure::Metrics& QtTextMeasure::metricsFor(const reports::ReportFont& font) const {
    for (auto& [known, metrics] : m_fonts) {
        if (known == font) {
            return *metrics;
        }
    }
    // Held by pointer, so a reference returned earlier stays valid when the vector grows.
    m_fonts.emplace_back(font, std::make_unique<Metrics>(font));
    return *m_fonts.back().second;
}

double QtTextMeasure::width(std::string_view text, const reports::ReportFont& font) const {
    auto& metrics = metricsFor(font);
    double width = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const char32_t codePoint = nextCodePoint(text, offset);
        if (!isSimple(codePoint)) {
            // The sum so far is dropped, since this measures the text from its start.
            return metrics.metrics.horizontalAdvance(
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
        auto known = metrics.advances.find(codePoint);
        if (known == metrics.advances.end()) {
            const QString character = QString::fromUcs4(&codePoint, 1);
            known = metrics.advances.emplace(codePoint, metrics.metrics.horizontalAdvance(character)).first;
        }
        width += known->second;
    }
    return width;
}

double QtTextMeasure::lineHeight(const reports::ReportFont& font) const {
    return metricsFor(font).metrics.lineSpacing();
}

} // namespace qv::paint
