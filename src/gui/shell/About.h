#pragma once

#include "gui/shell/ProcedureWindow.h"

namespace qv::gui {

// The "About" window: the logo, the version, the build and its date.
class About final : public ProcedureWindow {
    Q_OBJECT
public:
    static constexpr int buildNumber = 22;

    explicit About(ProgramContext& context, QWidget* parent = nullptr);

    // The build date, 2 August 1999, in the user's short date format.
    static QString buildDateText();
};

} // namespace qv::gui
