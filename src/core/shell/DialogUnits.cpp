#include "shell/DialogUnits.h"

#include <cmath>

namespace qv::shell {
namespace {

// value * numerator / denominator, rounded half away from zero; a font without metrics leaves the
// value as it is rather than dividing by zero.
int scaled(int value, int numerator, int denominator) {
    if (numerator <= 0 || denominator <= 0) {
        return value;
    }
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

} // namespace

int pixelsToDialogX(int pixels, const FontMetrics& metrics) {
    return scaled(pixels, 4, metrics.averageCharWidth);
}
int pixelsToDialogY(int pixels, const FontMetrics& metrics) {
    return scaled(pixels, 8, metrics.height);
}
int dialogToPixelsX(int units, const FontMetrics& metrics) {
    return scaled(units, metrics.averageCharWidth, 4);
}
int dialogToPixelsY(int units, const FontMetrics& metrics) {
    return scaled(units, metrics.height, 8);
}

} // namespace qv::shell
