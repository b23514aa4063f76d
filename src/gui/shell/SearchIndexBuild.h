#pragma once

namespace qv::gui {

class ProgramContext;

// At start, before any window opens the locations: a data file without the search index (one of an
// older version) gets it built, behind a progress window when that takes more than a second.
void buildSearchIndexWhenDue(ProgramContext& context);

} // namespace qv::gui
