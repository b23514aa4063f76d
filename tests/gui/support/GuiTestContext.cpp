/*
 * Builds the services a window test runs on and fills a store with made-up records. A recorder
 * stands in for the person at the message boxes for as long as it lives, and the context assembles
 * the presenter, error manager, stores and clock around it. The add functions work on an open
 * session and hold a TableUse for the table they insert into. A failed insert or commit ends the
 * test with an exception.
 */
#include "support/GuiTestContext.h"

#include "gui/shell/QtMessagePresenter.h"
#include "shell/ConfigPaths.h"
#include "store/FileHistory.h"
#include "store/Table.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qv::test {

void closeTopLevelWindows() {
    for (auto* widget : QApplication::topLevelWidgets()) {
        widget->close();
    }
    // Closing only posts the deletion of windows that delete themselves, so it is delivered here.
    // Otherwise they would live on until an event loop ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MessageRecorder::MessageRecorder() {
    // The lambda keeps `this`, so the destructor has to take the responder out before m_recording
    // goes.
    gui::QtMessagePresenter::setResponder(
        [this](const shell::MessageBoxRequest& request) { return m_recording.show(request); });
}

MessageRecorder::~MessageRecorder() {
    gui::QtMessagePresenter::setResponder(nullptr);
}

std::vector<std::string> MessageRecorder::captions() const {
    std::vector<std::string> captions;
    for (const auto& request : m_recording.shown()) {
        captions.push_back(request.caption);
    }
    return captions;
}

GuiTestContext::GuiTestContext()
    : m_errors(m_presenter, [this](const shell::MessageBoxRequest&) { ++m_fatalCount; })
    , m_positions(std::make_unique<shell::PositionStore>("POSITION.INI"))
    , m_store(std::make_unique<store::Store>(m_errors))
    , m_clock(*shell::dayNumber(2026, 12, 18), shell::timeOfDay(17, 30))
    , m_context(std::make_unique<gui::ProgramContext>(m_errors, *m_positions, *m_store, m_clock,
                                                      shell::IniFile(shell::quorvaIniPath()),
                                                      shell::IniFile(shell::winIniPath()))) {}

GuiTestContext::~GuiTestContext() {
    // The context was built over the store and the positions, so it goes first.
    m_context.reset();
    m_store.reset();
    m_positions.reset();
}

void addFileHistory(store::Session& session, int today, int imports, int exports) {
    store::FileHistory history(session);
    shell::FixedClock earlier(today - 30, 100);
    for (int i = 0; i < std::max(exports, imports); ++i) {
        // The clock moves before each round: round 0 is today - 29 and round 29 is today itself.
        // With 3 imports and 2 exports, the third day records only import2.htm.
        earlier.set(earlier.today() + 1, 100);
        if (i < imports) {
            history.recordUse(store::FileHistory::Import, "import" + std::to_string(i) + ".htm", earlier);
        }
        if (i < exports) {
            history.recordUse(store::FileHistory::Export, "export" + std::to_string(i) + ".htm", earlier);
        }
    }
}

void addCategory(store::Session& session, const std::string& category) {
    auto& categories = session.categories();
    store::TableUse use(categories);
    store::CategoriesRecord record;
    record.Category = category;
    // Only Error throws here, while addLocation accepts nothing but Ok.
    if (categories.tryInsert(record) == store::StoreResult::Error) {
        throw std::runtime_error("cannot add category " + category);
    }
}

store::LocationsRecord addLocation(store::Session& session, const std::string& location,
                                   const std::string& description, const std::string& category, int rating) {
    auto& locations = session.locations();
    store::TableUse use(locations);
    store::LocationsRecord record;
    record.Location = location;
    record.Description = description;
    record.Category = category;
    record.Rating = rating;
    if (locations.insert(record) != store::StoreResult::Ok) {
        throw std::runtime_error("cannot add location " + location);
    }
    return record;
}

void addLocations(store::Session& session, int count) {
    // Three categories, because n % 3 below names Cat0 to Cat2; they are added even when count is
    // 0.
    for (int i = 0; i < 3; ++i) {
        addCategory(session, "Cat" + std::to_string(i));
    }
    // Declared before the transaction, so the table stays in use until the transaction object is
    // gone.
    store::TableUse use(session.locations());
    store::Transaction transaction(session);
    for (int n = 0; n < count; ++n) {
        char description[32];
        // For n = 12 this gives "Site 0012", category Cat0 and rating 2.
        std::snprintf(description, sizeof description, "Site %04d", n);
        addLocation(session, "https://site" + std::to_string(n) + ".example/", description,
                    "Cat" + std::to_string(n % 3), n % 10);
    }
    if (!transaction.commit()) {
        throw std::runtime_error("cannot commit the locations");
    }
}

} // namespace qv::test
