/*
 * Puts one category question to the user as a dialog and turns the way it ends into an optional
 * string. ask() stores the answer callback and a continuation before it starts the window.
 * closing() fills m_chosen from the best guess or from the highlighted record, and the
 * continuation hands that on. The continuation and the destructor both empty m_answer as they call
 * it, so whichever comes first answers and the other finds nothing left to call.
 */
#include "gui/import/AskCategory.h"

#include "gui/import/DialogHost.h"
#include "gui/import/UpdateCategoriesNoMDI.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/TableListSource.h"
#include "shell/Text.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

using namespace Qt::StringLiterals;

namespace qv::gui {

AskCategory::AskCategory(ProgramContext& context, std::string bestGuess,
                         const store::LocationsRecord& location)
    : ListWindow(context, ProcedureName, shell::Request::Select)
    , m_bestGuess(std::move(bestGuess))
    , m_useBestGuess(new QPushButton(u"&Use Best Guess"_s, this)) {
    setWindowTitle(u"Category Assignment"_s);
    useTable(session().categories());
    setupList();
    setupControls(location);
    setFormCaller([](ListWindow& caller, shell::Request request, std::int64_t id, WindowContinuation done) {
        FormWindow::call(new UpdateCategoriesNoMDI(caller.context(), request, id), &caller, std::move(done));
    });
    // closing() reads both the flag and the response, so they are set before closeWindow() is
    // called.
    connect(m_useBestGuess, &QPushButton::clicked, this, [this] {
        m_tookBestGuess = true;
        setResponse(shell::Response::Completed);
        closeWindow();
    });
}

// An answer is owed even when the window goes without ending normally.
AskCategory::~AskCategory() {
    if (m_answer) {
        // The exchange empties the member before the callback runs, so a callback that leads back
        // here cannot be called a second time.
        std::exchange(m_answer, nullptr)(std::nullopt);
    }
}

AskCategory* AskCategory::ask(ProgramContext& context, QWidget* caller, std::string bestGuess,
                              const store::LocationsRecord& location, Answer answer) {
    auto* window = new AskCategory(context, std::move(bestGuess), location);
    window->m_answer = std::move(answer);
    window->setCaller(caller);
    // m_chosen is still empty when the window ended with another response than Completed, and the
    // caller then gets nullopt.
    window->setContinuation([window](shell::Response, std::int64_t) {
        if (window->m_answer) {
            std::exchange(window->m_answer, nullptr)(window->m_chosen);
        }
    });
    window->start();
    return window;
}

bool AskCategory::start() {
    // The dialog host is in place just while ListWindow::start() runs; windows opened later get
    // the program's usual host again.
    return startAsDialog(context(), [this] { return ListWindow::start(); });
}

void AskCategory::setupList() {
    auto& categories = session().categories();
    auto source = std::make_unique<TableListSource<store::CategoriesRecord>>(
        categories,
        std::vector<ListField<store::CategoriesRecord>>{textField(&store::CategoriesRecord::Category),
                                                        textField(&store::CategoriesRecord::Description)});
    source->setOrder(store::CategoriesKeys::K_Category);
    source->setLocator("Category");
    // The categories that carry the export's opening and closing HTML are no place for a location.
    source->setFilter("special", {"T.Category_key NOT IN (?, ?)",
                                  {shell::keyText("_Before All"), shell::keyText("_After All")}});
    // The parse result is used unchecked, so ListFormatText must remain a valid format. Its two
    // columns match the source's two fields in order.
    setList(*shell::ListFormat::parse(ListFormatText), std::move(source));
}

void AskCategory::setupControls(const store::LocationsRecord& location) {
    const auto readOnly = [this](const std::string& text, const QString& name) {
        auto* field = new QLineEdit(toQt(text), this);
        field->setObjectName(name);
        field->setReadOnly(true);
        // QLineEdit leaves the cursor at the end of its text, which would show the tail of a long
        // location instead of its beginning.
        field->setCursorPosition(0);
        return field;
    };
    auto* fields = new QFormLayout;
    fields->addRow(u"&Location:"_s, readOnly(location.Location.str(), u"location"_s));
    fields->addRow(u"&Description:"_s, readOnly(location.Description.str(), u"description"_s));

    // The page needs no parent here, because addTab() below gives it to the tab widget.
    auto* page = new QWidget;
    auto* bestGuess = new QLabel(u"Best Guess:  "_s + toQt(shell::trimRight(m_bestGuess)), page);
    bestGuess->setObjectName(u"bestGuess"_s);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(list());
    pageLayout->addWidget(bestGuess);
    auto* tabs = new QTabWidget(this);
    tabs->addTab(page, u"Select Category"_s);

    // ListWindow supplies these buttons; this dialog offers just Insert, Select and the best
    // guess.
    for (auto* unused : {changeButton(), deleteButton(), closeButton()}) {
        unused->hide();
    }
    m_useBestGuess->setObjectName(u"useBestGuessButton"_s);
    m_useBestGuess->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(insertButton());
    buttons->addWidget(selectButton());
    buttons->addWidget(m_useBestGuess);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    appendPopupItem(m_useBestGuess);
    resize(fontMetrics().averageCharWidth() * 90, fontMetrics().height() * 24);
}

// The answer is taken while the list is still open on the chosen record.
void AskCategory::closing() {
    if (response() != shell::Response::Completed) {
        return;
    }
    // The guess goes back as it was passed in, including trailing blanks that the label trims off.
    if (m_tookBestGuess) {
        m_chosen = m_bestGuess;
        return;
    }
    // The record is read again by its id. If that fails, for instance because it has been deleted,
    // m_chosen stays empty and the caller hears the same as after a cancelled dialog.
    store::CategoriesRecord record;
    if (session().categories().fetchById(currentId(), record) == store::StoreResult::Ok) {
        m_chosen = record.Category.str();
    }
}

} // namespace qv::gui
