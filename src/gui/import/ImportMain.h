#pragma once

#include "gui/shell/FileDialogs.h"
#include "gui/shell/FileWindowParts.h"
#include "gui/shell/ProcedureWindow.h"
#include "import/ImportSettings.h"

#include <QString>

#include <filesystem>

class QButtonGroup;
class QPushButton;

namespace qv::gui {

// "Import": the file, its kind and the category method of an import, remembered in section
// "Import" of QUORVA.INI, with the file names used before (History) in the file field's drop list.
// OK records the file in History and runs the import behind a progress window; the window stays
// open for the next one.
class ImportMain final : public ProcedureWindow {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = "ImportMain";
    static constexpr const char* IniSection = "Import";
    static constexpr const char* FavoritesProcedure = "Read_IE_URLs";

    explicit ImportMain(ProgramContext& context);

    // Where "&Browse" gets its file name from: the file dialog, or a test's answer. An empty name
    // means the dialog was cancelled.
    static void setFileChooser(FileChooser chooser);

    // The choices as the window shows them.
    import::ImportSettings choices() const;

    // "&OK".
    void accept();

signals:
    // An import run of this window has ended, with the number of locations it added.
    void importEnded(long added);

protected:
    void opened() override;

private:
    void setupControls();
    void setupConnections();
    void loadChoices();
    void showChoices(const import::ImportSettings& settings);
    void storeChoices(const import::ImportSettings& settings);
    void refresh();
    void updateCategoryVisibility();
    void browse();
    void runImport(const import::ImportSettings& settings);
    void showHelp();
    void importFavorites();

    WorkingDirectory m_directory;
    FileNameField m_file;
    QButtonGroup* m_kinds = nullptr;
    QButtonGroup* m_methods = nullptr;
    CategoryField m_category;
    QPushButton* m_favorites = nullptr;
    DialogButtons m_buttons;
};

} // namespace qv::gui
