#pragma once

#include "store/Records.h"

#include <string_view>

namespace qv::import {

enum class AddResult {
    Added,
    NotAdded, // a duplicate, or refused by the category check
    EndOfLine // a "#" location: the rest of its line is not searched
};

// Where the readers hand the locations they find; category, keyword and the insert happen there.
class LocationSink {
public:
    virtual ~LocationSink() = default;

    // `record` holds the location, description and site information the reader found.
    virtual AddResult addLocation(store::LocationsRecord& record) = 0;

    // The location added last, for the "<DD>" lines of a bookmark file.
    virtual bool hasLastAdded() const = 0;
    virtual void describeLastAdded(std::string_view siteInfo) = 0;
    virtual void forgetLastAdded() = 0;
};

} // namespace qv::import
