/*
 * Lets the user pick one category and hands its name to a callback. run() makes the window, sets
 * its caller and continuation, and then starts it; start() moves to the row of the name given, if
 * there is one. The continuation receives an id from the window and reads the name from the table
 * itself.
 */
#include "gui/locations/CategorySelect.h"

#include "gui/locations/CategoryLists.h"
#include "gui/locations/PlacementTracking.h"
#include "gui/shell/ProgramContext.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {

CategorySelect::CategorySelect(ProgramContext& context, const std::string& startAt, QWidget* parent)
    : ListWindow(context, Procedure, shell::Request::Select, parent)
    , m_startAt(startAt) {
    setObjectName(u"SelectCategories"_s);
    setWindowTitle(u"Select Category"_s);
    useTable(session().categories());
    setList(categoryListFormat(u"120L|M~Category~@s50@1020L~Description~@s255@"_s),
            categoryListSource(session()));
    setupLayout();
}

void CategorySelect::setupLayout() {
    closeButton()->setText(u"Cancel"_s);
    insertButton()->hide();
    changeButton()->hide();
    deleteButton()->hide();
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(list());
    auto* sheet = new QTabWidget(this);
    sheet->addTab(page, u"Category"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(selectButton());
    buttons->addWidget(closeButton());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sheet);
    layout->addLayout(buttons);
    resize(420, 320);
}

bool CategorySelect::start() {
    if (!ListWindow::start()) {
        return false;
    }
    savePlacementWhenMoved(*this);
    if (!m_startAt.empty()) {
        // locate() gives no row when nothing matches, and the list then keeps the row it had. The
        // test is on the optional, so row 0 counts as found.
        if (const auto row = model()->locate(QString::fromStdString(m_startAt))) {
            list()->setCurrentRow(*row);
        }
    }
    return true;
}

void CategorySelect::run(ProgramContext& context, QWidget* caller, const std::string& startAt,
                         std::function<void(std::optional<std::string>)> chosen) {
    auto* window = new CategorySelect(context, startAt);
    window->setCaller(caller);
    // The context is held by reference and must live until the window ends; chosen is moved into
    // the lambda.
    window->setContinuation(
        [&context, chosen = std::move(chosen)](shell::Response response, std::int64_t id) {
            // Uses a session of its own instead of the window's. The table use is declared after
            // it and so is released first.
            store::Session session(context.store());
            store::TableUse use(session.categories());
            store::CategoriesRecord record;
            // chosen() is called once on either path. A cancel, an id of 0 or a record that can no
            // longer be fetched gives nullopt.
            if (response == shell::Response::Completed && id != 0 &&
                session.categories().fetchById(id, record) == store::StoreResult::Ok) {
                chosen(record.Category.str());
                return;
            }
            chosen(std::nullopt);
        });
    window->start();
}

} // namespace qv::gui
