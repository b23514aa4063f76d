#pragma once

#include "store/Records.h"
#include "store/Session.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv::bench {

// A reproducible collection: location i of n, spread over n / 50 categories (at least one).
struct SyntheticCollection {
    std::int64_t size;

    std::int64_t categoryCount() const { return size / 50 > 0 ? size / 50 : 1; }
    std::string categoryName(std::int64_t index) const;
    store::LocationsRecord location(std::int64_t index) const;
};

// Adds the collection's categories, then its locations in one bulk insert, as an import of that size
// does; `adjust`, when given, may change each location before it is added. False when the locations
// could not be committed.
bool fillStore(store::Session& session, const SyntheticCollection& collection,
               const std::function<void(std::int64_t index, store::LocationsRecord& record)>& adjust = {});

// Peak resident memory of this process in megabytes.
double peakMemoryMegabytes();

} // namespace qv::bench
