#include "gui/import/FavoritesImportWindow.h"

#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace qv::gui {

FavoritesImportWindow::FavoritesImportWindow(ProgramContext& context)
    : FavoritesWindow(context, ProcedureName, u"&Import"_s)
    , m_timer(new QTimer(this)) {
    setHelpPage(u"import"_s);
    useTable(session().categories());
    useTable(session().locations());
    // The ticks follow each other as fast as the store takes them; the window redraws between them.
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &FavoritesImportWindow::tick);
    // Another source's favorites are imported from their first one.
    connect(this, &FavoritesWindow::favoritesRead, this, [this] { m_import.reset(); });
}

FavoritesImportWindow::~FavoritesImportWindow() = default;

// The question names the source the window opens on; a source chosen in the window afterwards is
// asked about when its import starts.
FavoritesImportWindow* FavoritesImportWindow::open(ProgramContext& context) {
    auto window = std::make_unique<FavoritesImportWindow>(context);
    if (!window->agreed(window->chosenSource())) {
        return nullptr;
    }
    auto* opened = window.release();
    opened->start();
    return opened;
}

bool FavoritesImportWindow::agreed(int source) {
    if (source == m_agreedSource) {
        return true;
    }
    if (source < 0 || source >= static_cast<int>(sources().size())) {
        return false;
    }
    const auto question = import::importQuestion(sources()[static_cast<std::size_t>(source)]);
    if (!userWantsToProceed(context(), question.text, question.caption)) {
        return false;
    }
    m_agreedSource = source;
    return true;
}

void FavoritesImportWindow::startWork() {
    if (!agreed(chosenSource())) {
        return;
    }
    if (!m_import) {
        m_import = std::make_unique<import::FavoritesImport>(session(), favorites());
    }
    setWorking(true, static_cast<int>(m_import->total()));
    setProgress(static_cast<int>(m_import->position()));
    m_timer->start();
}

void FavoritesImportWindow::tick() {
    if (!m_import->addNext(EntriesPerTick)) {
        // The store has said why; what the batches before added stays, and Import goes on from here.
        m_timer->stop();
        setWorking(false);
        return;
    }
    const auto position = m_import->position();
    if (position > 0) {
        showCurrentRow(static_cast<int>(position) - 1);
    }
    for (auto index = position; index > position - std::min(position, EntriesPerTick); --index) {
        if (const auto& address = favorites()[index - 1].address; !address.empty()) {
            setCurrent(u"Loading "_s + toQt(address));
            break;
        }
    }
    setProgress(static_cast<int>(position));
    if (m_import->finished()) {
        complete();
    }
}

void FavoritesImportWindow::complete() {
    m_timer->stop();
    endWork();
    const long added = m_import->added();
    context().refreshNotice().post();
    context().errors().show({.caption = "Complete",
                             .text = import::FavoritesImport::countText(added, m_import->alreadyStored())});
    Q_EMIT importEnded(added);
    closeWindow();
}

void FavoritesImportWindow::closing() {
    // The timer stops first, since tick() uses m_import without checking it.
    m_timer->stop();
    m_import.reset();
    FavoritesWindow::closing();
}

} // namespace qv::gui
