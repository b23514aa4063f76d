#pragma once

#include "export/ExportSettings.h"
#include "export/SiteListRun.h"
#include "gui/shell/FileDialogs.h"
#include "gui/shell/FileWindowParts.h"
#include "gui/shell/ProcedureWindow.h"

#include <QString>

#include <filesystem>

class QButtonGroup;
class QCheckBox;
class QGroupBox;

namespace qv::gui {

// "Export": where and how the collection is published, remembered for the program run and in
// section "Export" of QUORVA.INI, with the names exported before (History) in the file field's drop
// list. OK records the name in History, stores the choices, runs the site-list writer behind a
// progress window and offers to open what it wrote; the window stays open for the next export.
class ExportMain final : public ProcedureWindow {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = "ExportMain";

    explicit ExportMain(ProgramContext& context);

    // Where "&Browse" gets its file name from: the file dialog, or a test's answer. An empty name
    // means the dialog was cancelled.
    static void setFileChooser(FileChooser chooser);

    // The settings that the window keeps for the program run, shared by its openings.
    static exporting::ExportSettings& remembered();

    // The choices as the window shows them.
    exporting::ExportSettings choices() const;

    // "&OK".
    void accept();

signals:
    // An export run of this window has ended (after the launch question, when it was asked).
    void exportEnded(qv::exporting::ExportOutcome::Status status);

protected:
    void opened() override;

private:
    void setupControls();
    void setupConnections();
    QGroupBox* typeGroup();
    QGroupBox* categoriesGroup();
    QGroupBox* orderGroup();
    QGroupBox* additionalGroup();
    void loadChoices();
    void showChoices(const exporting::ExportSettings& settings);
    void reloadHistory();
    void updateCategoryVisibility();
    void updateListChoices();
    void acceptFileName();
    void browse();
    void runExport(const exporting::ExportSettings& settings);
    void askToLaunch(const std::string& fileName);
    void showHelp();

    WorkingDirectory m_directory;
    QString m_acceptedName;
    FileNameField m_file;
    QButtonGroup* m_types = nullptr;
    QButtonGroup* m_categories = nullptr;
    CategoryField m_category;
    QButtonGroup* m_orders = nullptr;
    QGroupBox* m_orderGroup = nullptr;
    QCheckBox* m_siteInfo = nullptr;
    QCheckBox* m_rating = nullptr;
    DialogButtons m_buttons;
};

} // namespace qv::gui
