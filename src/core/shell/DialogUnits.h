#pragma once

namespace qv::shell {

// The font metrics that dialog units are measured in: a horizontal unit is a quarter of the average
// character width, a vertical unit an eighth of the character height. The GUI passes its font's.
struct FontMetrics {
    int averageCharWidth = 0;
    int height = 0;
};

int pixelsToDialogX(int pixels, const FontMetrics& metrics);
int pixelsToDialogY(int pixels, const FontMetrics& metrics);
int dialogToPixelsX(int units, const FontMetrics& metrics);
int dialogToPixelsY(int units, const FontMetrics& metrics);

} // namespace qv::shell
