#pragma once

#include "gui/shell/FormWindow.h"
#include "gui/shell/TableFor.h"

#include <QLineEdit>

#include <type_traits>

namespace qv::gui {

// A form over one record of a table: the record is read by id for a change or delete, or starts
// from `initial` for an insert; the concrete form moves it to and from its controls.
template <class R> class RecordForm : public FormWindow {
public:
    RecordForm(ProgramContext& context, std::string procedure, shell::Request request, std::int64_t id,
               const R& initial = R{}, QWidget* parent = nullptr)
        : FormWindow(context, std::move(procedure), request, parent)
        , m_table(tableFor<R>(session()))
        , m_record(initial) {
        useTable(m_table);
        if (request == shell::Request::Insert) {
            m_record.identity = {};
        } else if (m_table.fetchById(id, m_record) != store::StoreResult::Ok) {
            m_missing = true;
        }
    }

    R& record() { return m_record; }
    const R& record() const { return m_record; }
    store::Table<R>& table() { return m_table; }
    // False when the record to change or delete was not there any more.
    bool hasRecord() const { return !m_missing; }

protected:
    // The controls take the record's fields; the record takes the controls' values.
    virtual void recordToScreen() {}
    virtual void screenToRecord() {}

    void opened() override {
        recordToScreen();
        showTextsFromTheirStart();
        m_shown = screenRecord();
    }

    bool hasChanges() override { return !(screenRecord() == m_shown); }

    store::StoreResult saveRecord() override {
        screenToRecord();
        return stored(request() == shell::Request::Insert ? m_table.insert(m_record)
                                                          : m_table.update(m_record));
    }

    store::StoreResult deleteRecord() override {
        if (m_missing) {
            return store::StoreResult::NotFound;
        }
        return stored(m_table.remove(m_record));
    }

    std::int64_t recordId() const override { return m_record.identity.rowId; }

private:
    // A location added, changed or deleted, or a category (whose changes carry to its locations).
    store::StoreResult stored(store::StoreResult result) {
        if constexpr (std::is_same_v<R, store::LocationsRecord> ||
                      std::is_same_v<R, store::CategoriesRecord>) {
            if (result == store::StoreResult::Ok) {
                noticeChangedLocations();
            }
        }
        return result;
    }

    // A long address shows its scheme and host, not its last characters.
    void showTextsFromTheirStart() {
        for (auto* edit : findChildren<QLineEdit*>()) {
            edit->setCursorPosition(0);
        }
    }

    // The record as the screen would store it, the record itself left as it is.
    R screenRecord() {
        const R kept = m_record;
        screenToRecord();
        R shown = std::move(m_record);
        m_record = kept;
        return shown;
    }

    store::Table<R>& m_table;
    R m_record;
    R m_shown; // as the screen showed it when the form opened
    bool m_missing = false;
};

} // namespace qv::gui
