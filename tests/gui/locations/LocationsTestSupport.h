/*
 * Shared helpers that find a running window in the MDI host, collect its label texts, read a whole
 * table and insert an HTML fragment. The two store helpers hold a TableUse until they return and
 * hand back copies, so their results can be used after the table is released.
 */
#pragma once

#include "store/Table.h"
#include "support/GuiTestContext.h"
#include "support/MdiHost.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QStringList>

#include <string>
#include <vector>

namespace qv::test {

// The open window whose content is of type W, if any.
template <class W> W* openWindow(MdiHost& host) {
    for (auto* child : host.area().subWindowList()) {
        // A closed window may still be listed until it is deleted, so one that no longer runs is
        // passed over.
        if (auto* window = qobject_cast<W*>(child->widget()); window != nullptr && window->isRunning()) {
            return window;
        }
    }
    return nullptr;
}

inline QStringList labelTexts(const QWidget* window) {
    QStringList texts;
    for (const auto* label : window->findChildren<QLabel*>()) {
        texts.push_back(label->text());
    }
    return texts;
}

template <class R> std::vector<R> allRecords(store::Table<R>& table, int key = 0) {
    store::TableUse use(table);
    store::ReadRequest<R> request;
    request.key = key;
    auto cursor = table.read(request);
    std::vector<R> records;
    R record;
    while (cursor.next(record)) {
        records.push_back(record);
    }
    return records;
}

inline store::CatHtmlRecord addFragment(store::Session& session, const std::string& category,
                                        const std::string& type, const std::string& html = "<p>") {
    store::TableUse use(session.catHtml());
    store::CatHtmlRecord record;
    record.Category = category;
    record.TypeOfHTML = type;
    record.HTMLtoAdd = html;
    // Setup that fails, for instance on a duplicate key, throws so that the test does not go on
    // with missing data.
    if (session.catHtml().insert(record) != store::StoreResult::Ok) {
        throw std::runtime_error("cannot add fragment");
    }
    return record;
}

} // namespace qv::test
