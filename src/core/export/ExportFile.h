#pragma once

#include "export/ExportSettings.h"
#include "export/SiteListRun.h"
#include "shell/Clock.h"
#include "store/Session.h"

namespace qv::exporting {

// Writes the site list in location order (category, then location). The single entry point of an
// export: with the description order it hands the whole run to ExportFileDescription.
class ExportFile final {
public:
    static constexpr const char* ProcedureName = "ExportFile";

    ExportFile(store::Session& session, ExportSettings settings, const shell::Clock& clock,
               ExportHooks hooks = {});

    [[nodiscard]] ExportOutcome run();

private:
    store::Session& m_session;
    ExportSettings m_settings;
    const shell::Clock& m_clock;
    ExportHooks m_hooks;
};

} // namespace qv::exporting
