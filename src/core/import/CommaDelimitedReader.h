#pragma once

#include "import/FormatReader.h"
#include "import/LocationSink.h"

#include <string>
#include <string_view>

namespace qv::import {

// One location per line in the layout the comma-delimited export writes:
// "category","location","description","site info",rating
// The site information and the rating may be missing, as the export leaves them off when asked to.
class CommaDelimitedReader final : public FormatReader {
public:
    CommaDelimitedReader(std::string& guess, LocationSink& sink);
    void readLine(std::string_view line) override;

    // The rating field read as a whole number and kept within the field's two digits.
    static int parseRating(std::string_view text);

private:
    std::string& m_guess;
    LocationSink& m_sink;
};

} // namespace qv::import
