#pragma once

#include "store/Records.h"

#include <optional>
#include <string>

namespace qv::import {

// Asks the user for the category of one location being imported ("Ask for Each URL"). The category
// dialog of the desktop program implements it; it is called on the import's worker thread.
class CategoryAsker {
public:
    virtual ~CategoryAsker() = default;
    // The category chosen (the best guess itself when the user takes it), or nothing when the
    // dialog was closed.
    virtual std::optional<std::string> askCategory(const std::string& bestGuess,
                                                   const store::LocationsRecord& location) = 0;
};

} // namespace qv::import
