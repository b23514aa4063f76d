/*
 * Joins a list view, its model and three buttons into one widget that hands each action to a
 * callback. The mouse and keyboard signals of the list are turned into button clicks, the clicks
 * reach run(), and run() passes the request and a record id to the runner. An id of 0 means no
 * record throughout. reload() re-reads the model and puts the current row back, and
 * updateButtons() follows each move of that row.
 */
#include "gui/locations/EmbeddedList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {

EmbeddedList::EmbeddedList(const QString& name, shell::ListFormat format, std::unique_ptr<ListSource> source,
                           QWidget* parent)
    : QWidget(parent)
    , m_list(new ListView(this))
    , m_model(new ListModel(std::move(format), std::move(source), this))
    , m_insert(new QPushButton(u"&New"_s, this))
    , m_change(new QPushButton(u"&Edit"_s, this))
    , m_delete(new QPushButton(u"&Delete"_s, this)) {
    setObjectName(name);
    m_list->setObjectName(name + u"List"_s);
    m_insert->setObjectName(name + u"Insert"_s);
    m_change->setObjectName(name + u"Change"_s);
    m_delete->setObjectName(name + u"Delete"_s);
    m_list->setModel(m_model);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        m_list->horizontalHeader()->resizeSection(column, m_list->formatWidth(column));
    }
    m_list->horizontalHeader()->setStretchLastSection(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (auto* button : {m_insert, m_change, m_delete}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    setupConnections();
}

// Detaches the view while both it and the model still exist; the base destructor deletes these
// children afterwards.
EmbeddedList::~EmbeddedList() {
    m_list->setModel(nullptr);
}

void EmbeddedList::setupConnections() {
    connect(m_insert, &QPushButton::clicked, this, [this] { run(shell::Request::Insert); });
    connect(m_change, &QPushButton::clicked, this, [this] { run(shell::Request::Change); });
    connect(m_delete, &QPushButton::clicked, this, [this] { run(shell::Request::Delete); });
    // Going through click() makes the keys obey the button state, since a disabled button ignores
    // click().
    connect(m_list, &ListView::insertRequested, m_insert, &QPushButton::click);
    connect(m_list, &ListView::changeRequested, m_change, &QPushButton::click);
    connect(m_list, &ListView::deleteRequested, m_delete, &QPushButton::click);
    connect(m_list, &ListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            m_change->click();
        }
    });
    connect(m_list, &ListView::locatorTyped, this, [this](const QString& text) {
        if (const auto row = m_model->locate(text)) {
            m_list->setCurrentRow(*row);
        }
    });
    // setModel() gives the view a new selection model, so this connection must be made after it.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &EmbeddedList::updateButtons);
    // A reset clears the current row without emitting currentRowChanged, so it needs its own
    // connection.
    connect(m_model, &QAbstractItemModel::modelReset, this, &EmbeddedList::updateButtons);
}

void EmbeddedList::run(shell::Request request) {
    // An insert has no record yet and passes 0; the other requests are dropped when no record is
    // current.
    const std::int64_t id = request == shell::Request::Insert ? 0 : currentId();
    if ((request != shell::Request::Insert && id == 0) || !m_runner) {
        return;
    }
    m_runner(request, id);
}

void EmbeddedList::reload(std::int64_t keepOn) {
    // The id and the row must be read before the model reloads, because the reset loses the
    // current row.
    const std::int64_t current = keepOn != 0 ? keepOn : currentId();
    const int row = m_list->currentRow();
    m_model->reload();
    if (const auto found = m_model->rowOf(current)) {
        m_list->setCurrentRow(*found);
    } else if (m_model->rowCount() > 0) {
        // The record is gone, so the same position is used: with row 4 of five rows deleted, four
        // remain and clamp(4, 0, 3) gives 3.
        m_list->setCurrentRow(std::clamp(row, 0, m_model->rowCount() - 1));
    }
    updateButtons();
}

void EmbeddedList::updateButtons() {
    const bool onRecord = currentId() != 0;
    m_change->setEnabled(onRecord);
    m_delete->setEnabled(onRecord);
}

} // namespace qv::gui
