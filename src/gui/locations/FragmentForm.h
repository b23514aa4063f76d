#pragma once

#include "gui/shell/RecordForm.h"
#include "store/Records.h"

#include <vector>

class QButtonGroup;
class QPlainTextEdit;
class QRadioButton;

namespace qv::gui {

// UpdateCatHTML: one HTML fragment of a category, its type and its text.
class FragmentForm final : public RecordForm<store::CatHtmlRecord> {
    Q_OBJECT
public:
    static constexpr const char* Procedure = "UpdateCatHTML";

    // A new fragment belongs to `category` and starts as "Before Category".
    FragmentForm(ProgramContext& context, shell::Request request, std::int64_t id,
                 const std::string& category, QWidget* parent = nullptr);

    QRadioButton* typeButton(const std::string& type) const;
    QPlainTextEdit* htmlEdit() const { return m_html; }

protected:
    QString titleFor(shell::Request request) const override;
    void recordToScreen() override;
    void screenToRecord() override;

private:
    void setupLayout();

    QButtonGroup* m_types;
    std::vector<QRadioButton*> m_typeButtons;
    QPlainTextEdit* m_html;
};

} // namespace qv::gui
