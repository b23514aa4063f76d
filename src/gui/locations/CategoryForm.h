#pragma once

#include "gui/shell/RecordForm.h"
#include "store/Records.h"

class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace qv::gui {

class EmbeddedList;

// UpdateCategories: a category with its description, its HTML fragments and its locations. A new
// name given here is carried to every fragment and location of the category.
class CategoryForm final : public RecordForm<store::CategoriesRecord> {
    Q_OBJECT
public:
    static constexpr const char* Procedure = "UpdateCategories";

    CategoryForm(ProgramContext& context, shell::Request request, std::int64_t id, QWidget* parent = nullptr);

    QLineEdit* categoryEdit() const { return m_category; }
    QTabWidget* sheet() const { return m_sheet; }
    EmbeddedList* fragments() const { return m_fragments; }
    EmbeddedList* locations() const { return m_locations; }

    bool start() override;

protected:
    QString titleFor(shell::Request request) const override;
    void recordToScreen() override;
    void screenToRecord() override;
    bool acceptFields() override;

private:
    void setupLayout();
    void setupConnections();
    // The category the lists show: the name as typed so far.
    std::string currentName() const;
    void limitLists();
    void runFragmentForm(shell::Request request, std::int64_t id);
    void runLocationForm(shell::Request request, std::int64_t id);

    QLineEdit* m_category;
    QPlainTextEdit* m_description;
    QTabWidget* m_sheet;
    EmbeddedList* m_fragments;
    EmbeddedList* m_locations;
};

} // namespace qv::gui
