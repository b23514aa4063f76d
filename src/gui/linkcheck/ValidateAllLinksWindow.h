#pragma once

namespace qv::gui {

class ProgramContext;
class ProcessWindow;

// Validate All Links: asks first, then tests every qualifying location behind a progress window and
// stores each result as it arrives. Cancel ends the running tests at once and leaves the untested
// locations as they were. At the end the open lists are told to re-read, the moved locations are
// offered their new addresses, and a summary is shown, from which "Show Failed" lists the failed ones.
class ValidateAllLinksWindow final {
public:
    static constexpr const char* Procedure = "ValidateAllLinks";

    // Shows the question; on Yes opens the progress window and starts the run. Returns the window,
    // or nothing when the user answered No.
    static ProcessWindow* open(ProgramContext& context);
};

// Opens the locations browse (or brings it forward) on the failed locations, with the column that
// says why each failed.
void showFailedLocations(ProgramContext& context);

void registerLinkcheckProcedures(ProgramContext& context);

} // namespace qv::gui
