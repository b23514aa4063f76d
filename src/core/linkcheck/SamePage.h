#pragma once

#include "linkcheck/LinkProbe.h"

namespace qv::linkcheck {

// True when `page` is the page that its site gives for an address it does not have (`missing`,
// answered with 200): it ends at the same address, or it has the same title and a length within
// 5 % of it. Without a title or a known length the pages are not taken for the same.
bool isSameAsMissingPage(const PageFacts& page, const PageFacts& missing);

} // namespace qv::linkcheck
