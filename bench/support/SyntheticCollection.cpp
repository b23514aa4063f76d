/*
 * Makes test collections out of nothing but an index and writes them to a store. Location i is
 * computed from a hash of i, so it comes out the same in each run and nothing has to be kept in
 * memory. fillStore first commits the categories the locations refer to and then adds the
 * locations in one transaction under a bulk insert. The peak memory reading stands apart and
 * concerns the whole process.
 */
#include "support/SyntheticCollection.h"

#include "store/BulkInsert.h"
#include "store/Table.h"

#include <sys/resource.h>

namespace qv::bench {
namespace {

// A small mixing function, so that neighbouring indexes get unrelated names and ratings.
std::uint64_t mix(std::uint64_t value) {
    // Shifted xors and multiplications by odd numbers can be undone in 64 bits, so different
    // indexes never get the same hash. Unsigned overflow simply wraps. Zero stays zero.
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    return value ^ (value >> 33);
}

// The remainders by 14 below count on there being 14 words.
const char* const words[] = {"news", "travel", "recipes", "music", "science", "garden", "books",
                             "code", "photos", "weather", "maps",  "shop",    "health", "sports"};

} // namespace

std::string SyntheticCollection::categoryName(std::int64_t index) const {
    // The number keeps the names distinct when the words repeat: index 1 gives "travel 1" and
    // index 15 "travel 15".
    return std::string(words[index % 14]) + " " + std::to_string(index);
}

store::LocationsRecord SyntheticCollection::location(std::int64_t index) const {
    const auto hash = mix(static_cast<std::uint64_t>(index));
    store::LocationsRecord record;
    const std::string host = std::string(words[hash % 14]) + std::to_string(hash % 100000) + ".example";
    record.Location = (hash & 1 ? "https://" : "http://") + host + "/page/" + std::to_string(index);
    record.Description = std::string(words[(hash >> 8) % 14]) + " site " + std::to_string(hash % 1000003);
    record.Category =
        categoryName(static_cast<std::int64_t>((hash >> 16) % static_cast<std::uint64_t>(categoryCount())));
    // The remainder by 11 gives ratings from 0 to 10.
    record.Rating = static_cast<int>((hash >> 24) % 11);
    record.Keyword = hash & 1 ? "https" : "http";
    record.SiteInfo = "Synthetic location number " + std::to_string(index);
    return record;
}

bool fillStore(store::Session& session, const SyntheticCollection& collection,
               const std::function<void(std::int64_t index, store::LocationsRecord& record)>& adjust) {
    auto& categories = session.categories();
    auto& locations = session.locations();
    store::TableUse useCategories(categories);
    store::TableUse useLocations(locations);
    {
        // The block commits the categories before the first location that names one is added.
        store::Transaction transaction(session);
        for (std::int64_t i = 0; i < collection.categoryCount(); ++i) {
            store::CategoriesRecord category;
            category.Category = collection.categoryName(i);
            (void)categories.tryInsert(category);
        }
        (void)transaction.commit();
    }
    store::BulkInsert bulk(locations);
    store::Transaction transaction(session);
    for (std::int64_t i = 0; i < collection.size; ++i) {
        auto record = collection.location(i);
        // An empty function is the default and must not be called, hence the test.
        if (adjust) {
            adjust(i, record);
        }
        (void)locations.tryInsert(record);
    }
    return transaction.commit();
}

double peakMemoryMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace qv::bench
