#pragma once

#include "export/OrderedLocations.h"

namespace qv::exporting {

// One form family of the site list: what goes out at the opening, per location, and at the closing.
class SiteListWriter {
public:
    virtual ~SiteListWriter() = default;
    virtual void opening() {}
    virtual void location(const ExportLocation& location) = 0;
    // The reading stopped before the last location (Cancel); the closing follows.
    virtual void endedEarly() {}
    // Also after Cancel, with whatever was written so far.
    virtual void closing() {}
};

} // namespace qv::exporting
