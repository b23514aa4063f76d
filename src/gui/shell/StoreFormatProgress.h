#pragma once

namespace qv::gui {

class ProgramContext;

// At start, before any table opens: an encrypted data file in the store library's older format is
// copied into the current one behind a progress window (see store::FormatUpgrade). A file that
// cannot be copied now is read in its own format.
void bringStoreToCurrentFormat(ProgramContext& context);

} // namespace qv::gui
