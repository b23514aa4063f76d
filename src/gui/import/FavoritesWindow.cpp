#include "gui/import/FavoritesWindow.h"

#include "gui/shell/ListModel.h"
#include "gui/shell/ListSource.h"
#include "gui/shell/ListView.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/WindowPlacement.h"
#include "import/ShellFolders.h"
#include "shell/ConfigPaths.h"
#include "shell/Text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr const char* IniSection = "Import";
constexpr const char* SourceEntry = "Favorites Source";
constexpr std::size_t ProblemsShown = 10;

// The favorites of the window, row by row; a favorite's id is its place in the list, from 1.
class FavoritesListSource final : public ListSource {
public:
    // The pointer is to a const vector: the list source just reads, while the window changes the
    // same vector through its own pointer.
    explicit FavoritesListSource(std::shared_ptr<const std::vector<import::FavoriteEntry>> favorites)
        : m_favorites(std::move(favorites)) {}

    std::vector<std::int64_t> orderedIds() override {
        std::vector<std::int64_t> ids(m_favorites->size());
        for (std::size_t index = 0; index < ids.size(); ++index) {
            ids[index] = static_cast<std::int64_t>(index) + 1;
        }
        return ids;
    }

    bool loadRow(std::int64_t id, ListRow& row) override {
        // Refuses an id left over from a longer list instead of reading past the end.
        if (id < 1 || id > static_cast<std::int64_t>(m_favorites->size())) {
            return false;
        }
        const auto& entry = (*m_favorites)[static_cast<std::size_t>(id) - 1];
        row = {entry.relativePath, entry.address};
        return true;
    }

    std::optional<std::int64_t> locate(std::string_view typed) override {
        const auto wanted = shell::foldCase(typed);
        for (std::size_t index = 0; index < m_favorites->size(); ++index) {
            // Takes the first entry that does not sort before the typed text, ignoring case: with
            // "Linux" and "News" in the list, typing "m" finds "News", id 2. This lands sensibly
            // only when the entries are in order of their paths. Text that sorts after all of them
            // finds nothing.
            if (shell::foldCase((*m_favorites)[index].relativePath) >= wanted) {
                return static_cast<std::int64_t>(index) + 1;
            }
        }
        return std::nullopt;
    }

private:
    std::shared_ptr<const std::vector<import::FavoriteEntry>> m_favorites;
};

// "XDG_DOWNLOAD_DIR" reads as "Download".
QString shownName(const std::string& name) {
    QString shown = toQt(name);
    if (shown.startsWith(u"XDG_"_s) && shown.endsWith(u"_DIR"_s)) {
        // The prefix and the suffix are four characters each, so the 16 characters of
        // "XDG_DOWNLOAD_DIR" leave 8 from position 4. Names of another shape are shown unchanged.
        shown = shown.mid(4, shown.size() - 8).toLower();
        shown[0] = shown[0].toUpper();
    }
    return shown;
}

shell::ListFormat favoritesFormat() {
    // The columns take the path and the address in the order in which loadRow() fills them. The
    // result is used unchecked, so the text must stay a valid format.
    return *shell::ListFormat::parse("160L(2)|M~Shortcut~@s255@200L(2)|M~URL~@s255@");
}

} // namespace

FavoritesWindow::FavoritesWindow(ProgramContext& context, std::string procedure, const QString& startText)
    : ProcedureWindow(context, std::move(procedure))
    , m_favorites(std::make_shared<std::vector<import::FavoriteEntry>>()) {
    // The order matters from here: setupControls() hands m_favorites to the list source and
    // creates the widgets that the three calls after it use.
    setWindowTitle(u"Loading URLs..."_s);
    setupControls(startText);
    setupConnections();
    fillShellFolders();
    fillSources();
}

FavoritesWindow::~FavoritesWindow() {
    // The view is a child widget and is deleted only after this class's members are gone, so it
    // lets go of the model first.
    m_list->setModel(nullptr);
    // A read that has begun is waited for, so none is still running once the window is gone.
    m_reader.waitForFinished();
}

bool FavoritesWindow::userWantsToProceed(ProgramContext& context, std::string question, std::string caption) {
    const auto answer = context.errors().show({.caption = std::move(caption),
                                               .text = std::move(question),
                                               .icon = shell::MessageIcon::Exclamation,
                                               .buttons = shell::MessageButtons::YesNo,
                                               .defaultAnswer = shell::MessageAnswer::No});
    return answer == shell::MessageAnswer::Yes;
}

void FavoritesWindow::setupControls(const QString& startText) {
    m_sourceList = new QComboBox(this);
    m_sourceList->setObjectName(u"sources"_s);
    auto* sourcePrompt = new QLabel(u"&Source:"_s, this);
    sourcePrompt->setBuddy(m_sourceList);

    m_shellFolders = new QTreeWidget(this);
    m_shellFolders->setObjectName(u"shellFolders"_s);
    m_shellFolders->setHeaderLabel(u"Shell Folders"_s);
    m_list = new ListView(this);
    m_list->setObjectName(u"shortcuts"_s);
    m_model = new ListModel(favoritesFormat(), std::make_unique<FavoritesListSource>(m_favorites), this);
    m_list->setModel(m_model);
    const auto metrics = fontMetricsOf(m_list);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        m_list->horizontalHeader()->resizeSection(column, m_model->columnWidth(column, metrics));
    }
    m_list->horizontalHeader()->setStretchLastSection(true);
    auto* lists = new QSplitter(this);
    lists->addWidget(m_shellFolders);
    lists->addWidget(m_list);
    lists->setStretchFactor(1, 3);
    lists->setSizes({fontMetrics().averageCharWidth() * 30, fontMetrics().averageCharWidth() * 64});

    m_status = new QLabel(this);
    m_status->setObjectName(u"status"_s);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_current = new QLabel(this);
    m_current->setObjectName(u"current"_s);
    m_current->setTextFormat(Qt::PlainText);
    m_pleaseWait = new QLabel(u"Please Wait..."_s, this);
    m_pleaseWait->setObjectName(u"pleaseWait"_s);
    m_pleaseWait->hide();
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(u"progress"_s);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_start = new QPushButton(startText, this);
    m_start->setObjectName(u"startButton"_s);
    m_exit = new QPushButton(u"E&xit"_s, this);
    m_exit->setObjectName(u"exitButton"_s);

    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(sourcePrompt);
    sourceRow->addWidget(m_sourceList, 1);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(new QLabel(u"Loading locations from:"_s, this));
    statusRow->addWidget(m_status, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_pleaseWait);
    buttonRow->addWidget(m_progress, 1);
    buttonRow->addWidget(m_current, 1);
    buttonRow->addStretch();
    buttonRow->addWidget(m_start);
    buttonRow->addWidget(m_exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sourceRow);
    layout->addWidget(lists, 1);
    layout->addLayout(statusRow);
    layout->addLayout(buttonRow);

    setTabOrder(m_sourceList, m_list);
    setTabOrder(m_list, m_shellFolders);
    setTabOrder(m_shellFolders, m_start);
    setTabOrder(m_start, m_exit);
}

void FavoritesWindow::setupConnections() {
    connect(m_sourceList, &QComboBox::activated, this, &FavoritesWindow::chooseSource);
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (!m_reading && !m_ended) {
            startWork();
        }
    });
    connect(m_exit, &QPushButton::clicked, this, &ProcedureWindow::closeWindow);
    connect(&m_reader, &QFutureWatcher<import::FavoritesList>::finished, this, &FavoritesWindow::sourceRead);
    // Return starts (the default button), Escape ends the window.
    m_start->setDefault(true);
    setEscapeButton(m_exit);
    connect(m_list, &ListView::locatorTyped, this, [this](const QString& text) {
        if (const auto row = m_model->locate(text)) {
            m_list->setCurrentRow(*row);
        }
    });
}

QSize FavoritesWindow::sizeHint() const {
    const auto metrics = fontMetrics();
    return {metrics.averageCharWidth() * 96, metrics.height() * 28};
}

void FavoritesWindow::fillShellFolders() {
    // The tree is for information: setupConnections() listens to nothing in it, and the sources to
    // choose from come from fillSources().
    const auto folders = import::readShellFolders(shell::homeDirectory(), shell::userConfigHome(),
                                                  context().settings().favorites);
    auto* top = new QTreeWidgetItem(m_shellFolders, {toQt(folders.source)});
    top->setToolTip(0, top->text(0));
    for (const auto& folder : folders.folders) {
        auto* item = new QTreeWidgetItem(top, {shownName(folder.name) + u": "_s + toQt(folder.path)});
        item->setToolTip(0, toQt(folder.path));
    }
    m_shellFolders->expandAll();
}

void FavoritesWindow::fillSources() {
    m_sources = import::findFavoritesSources(context().settings().favorites, import::BrowserHomes::ofUser());
    // The box is filled in the order of m_sources, because chooseSource() uses the box's index to
    // look up the source.
    for (const auto& source : m_sources) {
        m_sourceList->addItem(toQt(source.name));
    }
}

int FavoritesWindow::chosenSource() {
    return isRunning() ? m_sourceList->currentIndex() : rememberedSource();
}

int FavoritesWindow::rememberedSource() {
    const auto remembered = context().quorvaIni().read(IniSection, SourceEntry);
    int chosen = 0;
    for (std::size_t index = 0; index < m_sources.size(); ++index) {
        if (m_sources[index].name == remembered) {
            chosen = static_cast<int>(index);
        }
    }
    return chosen;
}

void FavoritesWindow::opened() {
    const int chosen = rememberedSource();
    m_sourceList->setCurrentIndex(chosen);
    m_sourceList->setFocus();
    chooseSource(chosen);
}

void FavoritesWindow::closing() {
    // The name is stored rather than the index, since the sources found at the next opening may
    // differ in number or order.
    if (!m_sources.empty() && m_sourceList->currentIndex() >= 0) {
        (void)context().quorvaIni().write(IniSection, SourceEntry, toStd(m_sourceList->currentText()));
    }
}

void FavoritesWindow::chooseSource(int index) {
    if (m_reading || m_ended || index < 0 || index >= static_cast<int>(m_sources.size())) {
        return;
    }
    m_sourceList->setCurrentIndex(index);
    // The worker gets its own copy of the source, so it touches no member of the window while it
    // reads.
    const auto source = m_sources[static_cast<std::size_t>(index)];
    setStatus(toQt(import::textFrom(source.path.string())));
    // The old favorites go before the read begins, so they never stand under the new source's
    // name.
    showFavorites({});
    m_reading = true;
    // Without a total the progress bar stays hidden and "Please Wait..." is shown alone, as the
    // number of favorites is not known yet.
    setWorking(true);
    m_reader.setFuture(QtConcurrent::run([source] { return import::readFavorites(source); }));
}

void FavoritesWindow::sourceRead() {
    // Cleared before the check below, so that the flag is right whichever way this method ends.
    m_reading = false;
    if (!isRunning()) {
        return; // closed meanwhile
    }
    auto list = m_reader.result();
    // The controls come back before any message about problems, and the favorites that could be
    // read are shown in spite of them.
    setWorking(false);
    showFavorites(std::move(list.entries));
    if (!list.problems.empty()) {
        showProblems(list.problems);
    }
    // Sent last, when favorites() already holds the new list, so that a listener can use it at
    // once.
    Q_EMIT favoritesRead();
}

void FavoritesWindow::showProblems(const std::vector<import::FavoritesProblem>& problems) {
    std::string text = "Some favorites could not be read:\n";
    for (std::size_t index = 0; index < problems.size() && index < ProblemsShown; ++index) {
        text += "\n" + import::describe(problems[index]);
    }
    // With 13 problems the text describes the first ten and ends in "... and 3 more."
    if (problems.size() > ProblemsShown) {
        text += "\n... and " + std::to_string(problems.size() - ProblemsShown) + " more.";
    }
    context().errors().show(
        {.caption = "Favorites Read Error", .text = text, .icon = shell::MessageIcon::Exclamation});
}

void FavoritesWindow::showFavorites(std::vector<import::FavoriteEntry> favorites) {
    *m_favorites = std::move(favorites);
    // The vector has changed under the model, whose ids still fit the old content until this
    // reload, so the row is set only afterwards.
    m_model->reload();
    m_list->setCurrentRow(0);
}

void FavoritesWindow::setStatus(const QString& text) {
    m_status->setText(text);
}

void FavoritesWindow::setCurrent(const QString& text) {
    m_current->setText(text);
}

void FavoritesWindow::setWorking(bool working, int total) {
    // Disabling the control that has the focus moves it on; it comes back when the work is done.
    if (working && focusWidget() != nullptr) {
        m_focusBeforeWork = focusWidget();
    }
    // Once endWork() has set m_ended, these two stay disabled even when the work is done.
    m_sourceList->setEnabled(!working && !m_ended);
    m_start->setEnabled(!working && !m_ended);
    m_pleaseWait->setVisible(working);
    m_progress->setVisible(working && total > 0);
    // A range of 0 to 0 would turn the bar into Qt's moving busy indicator, so the maximum is at
    // least 1.
    m_progress->setRange(0, std::max(total, 1));
    m_progress->setValue(0);
    if (working) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
        // The remembered control may have been deleted or may still be disabled, as the start
        // button is after endWork(); the focus is then left alone.
        if (m_focusBeforeWork && m_focusBeforeWork->isEnabled()) {
            m_focusBeforeWork->setFocus();
        }
    }
}

void FavoritesWindow::setProgress(int done) {
    m_progress->setValue(done);
}

void FavoritesWindow::showCurrentRow(int row) {
    m_list->setCurrentRow(row);
}

void FavoritesWindow::endWork() {
    // Set before setWorking(), which reads it to keep the source box and the start button
    // disabled.
    m_ended = true;
    setWorking(false);
    // The start button can no longer take the focus back, so the list gets it.
    m_list->setFocus();
}

} // namespace qv::gui
