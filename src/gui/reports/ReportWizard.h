#pragma once

#include "gui/shell/FileWindowParts.h"
#include "gui/shell/ProcedureWindow.h"
#include "reports/WizardReport.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qv::gui {

// "Report Wizard": the columns of a report of locations, their order (one of the named orders, or one
// composed from the fields) and a report text, remembered in QUORVA.INI. OK hands the choices to the
// report's run (WizardReportRun): the query, the generation and the preview.
class ReportWizard final : public ProcedureWindow {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = "ReportWizard";

    explicit ReportWizard(ProgramContext& context);

    QListWidget* availableFields() const { return m_available; }
    QListWidget* reportColumns() const { return m_columns; }
    QComboBox* sortChoice() const { return m_sort; }
    QLineEdit* orderExpression() const { return m_order; }
    QLineEdit* reportText() const { return m_text; }
    QPushButton* button(const QString& objectName) const;

    // The choices as the window shows them.
    reports::WizardChoices choices() const;

    void addColumns();
    void removeColumns();
    void moveColumn(int steps);
    void addOrderTerm();
    // "&OK".
    void accept();

protected:
    void opened() override;

private:
    void setupControls();
    void setupConnections();
    QWidget* columnsGroup();
    QWidget* orderGroup();
    void showChoices(const reports::WizardChoices& choices);
    void sortChosen(int index);
    void orderEdited();
    void updateButtons();

    reports::WizardChoices m_remembered;
    QListWidget* m_available = nullptr;
    QListWidget* m_columns = nullptr;
    QComboBox* m_sort = nullptr;
    QLineEdit* m_order = nullptr;
    QComboBox* m_termField = nullptr;
    QCheckBox* m_descending = nullptr;
    QLineEdit* m_text = nullptr;
    DialogButtons m_buttons;
};

} // namespace qv::gui
