#pragma once

#include "tps/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::tps {

// Expands a run-length coded page body: literal runs, each optionally followed by a count of extra
// copies of its last byte. The output must come to exactly `expected` bytes; a lone zero byte may
// end the input after a final repeat. False, with `what` saying why, on anything else.
bool expandRle(ByteSpan input, std::size_t expected, std::vector<std::uint8_t>& output, std::string& what);

} // namespace qv::tps
