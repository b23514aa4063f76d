#pragma once

#include "export/ExportSettings.h"
#include "export/SiteListRun.h"
#include "shell/Clock.h"
#include "store/Session.h"

namespace qv::exporting {

// Writes the site list in description order, categories mixed: no category sections, so no
// fragments but those of "_Before All" and "_After All", no headings and no index. Locations with a
// blank description come first, as a blank sorts first.
class ExportFileDescription final {
public:
    static constexpr const char* ProcedureName = "ExportFileDescription";

    ExportFileDescription(store::Session& session, ExportSettings settings, const shell::Clock& clock,
                          ExportHooks hooks = {});

    [[nodiscard]] ExportOutcome run();

private:
    store::Session& m_session;
    ExportSettings m_settings;
    const shell::Clock& m_clock;
    ExportHooks m_hooks;
};

} // namespace qv::exporting
