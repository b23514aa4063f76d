// The HTML reader of the import: anchors, headings as category guesses, bookmark files with their
// folders and "<DD>" descriptions.
#include "ReaderHarness.h"

#include "import/HtmlReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string guess;
    qv::fuzz::CheckingSink sink;
    qv::import::HtmlReader reader(guess, sink);
    qv::fuzz::readLines(data, size, reader);
    qv::fuzz::require(qv::shell::isValidUtf8(guess)); // the category made of it is stored text
    return 0;
}
