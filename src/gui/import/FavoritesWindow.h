#pragma once

#include "gui/shell/ProcedureWindow.h"
#include "import/FavoritesList.h"
#include "import/FavoritesSources.h"

#include <QFutureWatcher>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace qv::gui {

class ListModel;
class ListView;

// The window of the favorites import and of the favorites check: the sources (the Favorites folder
// and each browser profile found) above the "Shell Folders" tree, the favorites of the chosen source
// with their addresses ("Shortcut", "URL"), where they are read from, and the start and exit buttons.
// A source is read on a worker thread; what cannot be read of it is shown once it is read.
class FavoritesWindow : public ProcedureWindow {
    Q_OBJECT
public:
    FavoritesWindow(ProgramContext& context, std::string procedure, const QString& startText);
    ~FavoritesWindow() override;

    // The favorites of the chosen source as the list shows them.
    const std::vector<import::FavoriteEntry>& favorites() const { return *m_favorites; }
    const std::vector<import::FavoritesSource>& sources() const { return m_sources; }
    bool isReading() const { return m_reading; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* exitButton() const { return m_exit; }

    // The question before either procedure opens its window (caption "Import from IE", No the
    // default): true when the user answered Yes.
    static bool userWantsToProceed(ProgramContext& context, std::string question,
                                   std::string caption = "Import from IE");

    // Reads the favorites of the source at `index` of the list of sources.
    void chooseSource(int index);
    // The source chosen in the list; when the window opens, the one chosen the last time.
    int chosenSource();

    QSize sizeHint() const override;

signals:
    // The favorites of the chosen source are in the list.
    void favoritesRead();

protected:
    void opened() override;
    void closing() override;

    // The start button: the work of the window on the favorites listed.
    virtual void startWork() = 0;

    // Puts `favorites` into the list in place of those shown.
    void showFavorites(std::vector<import::FavoriteEntry> favorites);
    // The text beside "Loading locations from:".
    void setStatus(const QString& text);
    // What the work does right now ("Loading http://…"), beside the progress bar.
    void setCurrent(const QString& text);
    // While the window works, the source cannot change, "Please Wait..." shows, and so does the
    // progress of `total` steps when there are any.
    void setWorking(bool working, int total = 0);
    void setProgress(int done);
    void showCurrentRow(int row);
    // After the work: the favorites shown are the result; nothing can be started again.
    void endWork();

private:
    void setupControls(const QString& startText);
    void setupConnections();
    void fillShellFolders();
    void fillSources();
    int rememberedSource();
    void sourceRead();
    void showProblems(const std::vector<import::FavoritesProblem>& problems);

    std::vector<import::FavoritesSource> m_sources;
    std::shared_ptr<std::vector<import::FavoriteEntry>> m_favorites;
    QFutureWatcher<import::FavoritesList> m_reader;
    QComboBox* m_sourceList = nullptr;
    QTreeWidget* m_shellFolders = nullptr;
    ListView* m_list = nullptr;
    ListModel* m_model = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_current = nullptr;
    QLabel* m_pleaseWait = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_exit = nullptr;
    QPointer<QWidget> m_focusBeforeWork;
    bool m_reading = false;
    bool m_ended = false;
};

} // namespace qv::gui
