#pragma once

#include "gui/shell/ListModel.h"
#include "gui/shell/ListView.h"
#include "shell/Request.h"

#include <QWidget>

#include <functional>
#include <memory>

class QPushButton;

namespace qv::gui {

// A list inside a form: the list with its New, Edit and Delete buttons. The form decides what the
// buttons open; the list re-reads itself afterwards, kept on the record.
class EmbeddedList final : public QWidget {
    Q_OBJECT
public:
    using FormRunner = std::function<void(shell::Request request, std::int64_t id)>;

    EmbeddedList(const QString& name, shell::ListFormat format, std::unique_ptr<ListSource> source,
                 QWidget* parent = nullptr);
    ~EmbeddedList() override;

    ListView* list() const { return m_list; }
    ListModel* model() const { return m_model; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* deleteButton() const { return m_delete; }

    void setFormRunner(FormRunner runner) { m_runner = std::move(runner); }
    std::int64_t currentId() const { return m_model->idAt(m_list->currentRow()); }
    void reload(std::int64_t keepOn = 0);

private:
    void setupConnections();
    void run(shell::Request request);
    void updateButtons();

    ListView* m_list;
    ListModel* m_model;
    QPushButton* m_insert;
    QPushButton* m_change;
    QPushButton* m_delete;
    FormRunner m_runner;
};

} // namespace qv::gui
