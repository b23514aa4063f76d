#pragma once

#include "reports/QueryBuilder.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace qv::gui {

// The query dialog: the user builds a filter from conditions (a field, an operation and a value,
// joined by AND or OR) or types the expression by hand, and confirms it with Finish.
class QueryWizard final : public QDialog {
    Q_OBJECT
public:
    // Checks an expression before it is handed back: the error text, or nothing when it is sound.
    using Validator = std::function<std::optional<std::string>(const std::string& expression)>;

    QueryWizard(reports::QueryFieldList fields, const std::string& current, QWidget* parent = nullptr);

    void setValidator(Validator validator) { m_validator = std::move(validator); }

    // For tests and the Finish button alike.
    QComboBox* fieldChoice() const { return m_field; }
    QComboBox* operationChoice() const { return m_operation; }
    QLineEdit* valueEntry() const { return m_value; }
    QComboBox* valueChoice() const { return m_valueChoice; }
    QListWidget* conditionList() const { return m_conditions; }
    QPlainTextEdit* manualText() const { return m_manual; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* button(const QString& objectName) const;
    bool isManual() const;
    const std::vector<reports::QueryCondition>& conditions() const { return m_list; }

    void addCondition();
    void changeCondition();
    void deleteCondition();
    void setManual(bool manual);
    void finish();

signals:
    void confirmed(const QString& expression);

private:
    QWidget* conditionPage();
    void setupConnections();
    void fieldChanged();
    void showCondition(int row);
    std::optional<reports::QueryCondition> conditionFromScreen();
    void refreshList();
    std::string expression() const;
    const reports::QueryField* currentField() const;

    reports::QueryBuilder m_builder;
    std::vector<reports::QueryCondition> m_list;
    Validator m_validator;
    QComboBox* m_field;
    QComboBox* m_operation;
    QLineEdit* m_value;
    QComboBox* m_valueChoice;
    QCheckBox* m_caseSensitive;
    QButtonGroup* m_join;
    QListWidget* m_conditions;
    QPlainTextEdit* m_manual;
    QStackedWidget* m_pages;
    QLabel* m_error;
};

} // namespace qv::gui
