#pragma once

#include "gui/import/FavoritesWindow.h"
#include "import/FavoritesImport.h"

#include <memory>

class QTimer;

namespace qv::gui {

// "Read_IE_URLs": copies the favorites of the chosen source into the locations, 20 at each tick of
// its timer, each tick's batch committed on its own. At the end it tells the open location lists to
// re-read and shows how many it added; "Exit" ends it at once and keeps what was added.
class FavoritesImportWindow final : public FavoritesWindow {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = import::FavoritesImport::ProcedureName;
    static constexpr std::size_t EntriesPerTick = 20;

    explicit FavoritesImportWindow(ProgramContext& context);
    ~FavoritesImportWindow() override;

    // Asks first; on Yes opens the window. Nothing when the user answered No.
    static FavoritesImportWindow* open(ProgramContext& context);

signals:
    // The import has added every favorite, with the number it added.
    void importEnded(long added);

protected:
    void startWork() override;
    void closing() override;

private:
    // The question before a source's favorites are copied, naming the source; true on Yes.
    bool agreed(int source);
    void tick();
    void complete();

    std::unique_ptr<import::FavoritesImport> m_import;
    int m_agreedSource = -1;
    QTimer* m_timer;
};

} // namespace qv::gui
