#pragma once

#include "gui/import/FavoritesWindow.h"
#include "linkcheck/ValidateFavorites.h"

namespace qv::gui {

class ProcessWindow;

// "ValidateIELinks": tests the favorites of the chosen source behind a progress window, several at
// once as Validate All Links does, and then lists those whose test failed under the title
// "Invalid URLs". Nothing is written. Cancel in the progress window ends the check and the window.
class ValidateFavoritesWindow final : public FavoritesWindow {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = linkcheck::ValidateFavorites::ProcedureName;
    static constexpr const char* ProgressProcedure = "ValidateIELinksProgress";

    explicit ValidateFavoritesWindow(ProgramContext& context);

    // Asks first; on Yes opens the window. Nothing when the user answered No.
    static ValidateFavoritesWindow* open(ProgramContext& context);

    // The progress window of the check while it runs.
    ProcessWindow* progressWindow() const { return m_progress; }

signals:
    // The check has ended and the failing favorites are listed.
    void checkEnded();

protected:
    void startWork() override;

private:
    void showResult(const linkcheck::ValidateFavoritesOutcome& outcome);

    QPointer<ProcessWindow> m_progress;
};

} // namespace qv::gui
