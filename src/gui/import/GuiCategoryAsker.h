#pragma once

#include "import/CategoryAsker.h"

#include <QPointer>
#include <QWidget>

namespace qv::gui {

class ProgramContext;

// Asks for the category of a location through the category dialog, for an import that runs on a
// worker thread: the dialog opens on the GUI thread over `caller`, and the worker waits for it.
class GuiCategoryAsker final : public import::CategoryAsker {
public:
    GuiCategoryAsker(ProgramContext& context, QWidget* caller);

    std::optional<std::string> askCategory(const std::string& bestGuess,
                                           const store::LocationsRecord& location) override;

private:
    ProgramContext& m_context;
    QPointer<QWidget> m_caller;
};

} // namespace qv::gui
