#include "gui/locations/LocationsSearch.h"

#include "gui/locations/LocationsListSource.h"
#include "gui/shell/ListWindow.h"
#include "gui/shell/QtStrings.h"
#include "store/SearchIndex.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace qv::gui {

LocationsSearch::LocationsSearch(ListWindow& browse, LocationsListSource& source)
    : QObject(&browse)
    , m_browse(browse)
    , m_source(source)
    , m_box(new QLineEdit(&browse))
    , m_delay(new QTimer(this)) {
    m_box->setObjectName(u"searchBox"_s);
    m_box->setPlaceholderText(u"Search (Ctrl+F): words of the description, address, category, notes..."_s);
    m_box->setAccessibleName(u"Search the locations"_s);
    m_box->setToolTip(u"Shows the locations in which every word typed starts a word of the description, "
                      "location, category, keyword, site information, comments or custom fields. Escape "
                      "shows all locations again."_s);
    m_box->setClearButtonEnabled(true);
    m_box->installEventFilter(this);
    m_delay->setSingleShot(true);
    m_delay->setInterval(DelayMilliseconds);
    connect(m_delay, &QTimer::timeout, this, &LocationsSearch::apply);
    connect(m_box, &QLineEdit::textChanged, m_delay, qOverload<>(&QTimer::start));
    connect(m_box, &QLineEdit::returnPressed, this, &LocationsSearch::apply);

    auto* find = new QShortcut(QKeySequence::Find, &browse, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &LocationsSearch::focusBox);
    // In the list "/" leads to the search; typing anything else there still jumps.
    auto* slash =
        new QShortcut(QKeySequence(Qt::Key_Slash), browse.list(), nullptr, nullptr, Qt::WidgetShortcut);
    connect(slash, &QShortcut::activated, this, &LocationsSearch::focusBox);
}

void LocationsSearch::focusBox() {
    m_box->setFocus(Qt::ShortcutFocusReason);
    m_box->selectAll();
}

void LocationsSearch::apply() {
    m_delay->stop();
    const QString text = m_box->text();
    if (text == m_applied) {
        return;
    }
    m_applied = text;
    auto expression = store::SearchIndex::matchExpression(m_browse.session(), toStd(text));
    if (!expression.empty() && !store::SearchIndex::isPresent(m_browse.session())) {
        // A read-only data file of an older version has no index, and none can be made for it.
        m_box->setEnabled(false);
        m_box->setToolTip(u"The data file has no search index: it is made when the file is next opened where "
                          "it may be written."_s);
        expression.clear();
    }
    const auto current = m_browse.currentId();
    m_source.setSearch(expression.empty() ? std::nullopt : std::optional<std::string>(std::move(expression)));
    m_browse.forceReset();
    // A highlighted location that is not among the results gives way to the first result, not to
    // whichever result happens to stand at its row number.
    if (m_browse.currentId() != current) {
        m_browse.list()->setCurrentRow(0);
    }
}

void LocationsSearch::clear() {
    m_box->clear();
    apply();
}

QString LocationsSearch::countText(std::int64_t shown) const {
    const auto total = m_source.countWithoutSearch();
    if (!total) {
        return {};
    }
    return QString::number(shown) + u" of "_s + QString::number(*total) +
           (*total == 1 ? u" location"_s : u" locations"_s);
}

// Escape in a box with words clears it; in an empty box it is the window's, as everywhere.
bool LocationsSearch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_box && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !m_box->text().isEmpty()) {
            clear();
            return true;
        }
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown) &&
            key->modifiers() == Qt::NoModifier) {
            apply();
            m_browse.list()->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qv::gui
