#pragma once

#include "gui/shell/RecordForm.h"
#include "store/Records.h"

class QLineEdit;
class QPlainTextEdit;

namespace qv::gui {

// The small category form that the category dialog of an import opens: the name and, on the tab
// "General", the description. It is a dialog over the frame, not one of the frame's windows.
class UpdateCategoriesNoMDI final : public RecordForm<store::CategoriesRecord> {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = "UpdateCategoriesNoMDI";

    UpdateCategoriesNoMDI(ProgramContext& context, shell::Request request, std::int64_t id = 0);

    bool start() override;

protected:
    QString titleFor(shell::Request request) const override;
    void recordToScreen() override;
    void screenToRecord() override;

private:
    QLineEdit* m_category = nullptr;
    QPlainTextEdit* m_description = nullptr;
};

} // namespace qv::gui
