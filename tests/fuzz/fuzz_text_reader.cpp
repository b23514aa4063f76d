// The plain-text reader of the import: addresses after a scheme marker or "a href" in free text.
#include "ReaderHarness.h"

#include "import/TextReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::CheckingSink sink;
    qv::import::TextReader reader(sink);
    qv::fuzz::readLines(data, size, reader);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qv::fuzz::require(qv::import::TextReader::addressEnd(text) <= text.size());
    return 0;
}
