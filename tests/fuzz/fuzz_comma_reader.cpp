// The comma-delimited reader of the import: "category","location","description","site info",rating.
#include "ReaderHarness.h"

#include "import/CommaDelimitedReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string guess;
    qv::fuzz::CheckingSink sink;
    qv::import::CommaDelimitedReader reader(guess, sink);
    qv::fuzz::readLines(data, size, reader);
    qv::fuzz::require(qv::shell::isValidUtf8(guess)); // the category made of it is stored text
    const int rating = qv::import::CommaDelimitedReader::parseRating(
        std::string_view(reinterpret_cast<const char*>(data), size));
    qv::fuzz::require(rating >= -99 && rating <= 99);
    return 0;
}
