// The frame's menu bar and toolbar.
#include "gui/shell/CheckDataFiles.h"
#include "gui/shell/DataFileRepair.h"
#include "gui/shell/EditActions.h"
#include "gui/shell/HelpViewer.h"
#include "gui/shell/Icons.h"
#include "gui/shell/Main.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/WindowMenu.h"

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace qv::gui {

QMenu* Main::addMenu(const QString& text, const QString& message) {
    auto* menu = menuBar()->addMenu(text);
    // The entry in the menu bar is the menu's own action, so the message is set there;
    // Main::event() shows it in zone 1.
    menu->menuAction()->setStatusTip(message);
    return menu;
}

// Slots run in the order they were connected. Callers connect their own action to the returned
// entry afterwards, so the splash is closed before that action runs. The object name is what
// actionFor() looks for, so it must be unique within the frame.
QAction* Main::addEntry(QMenu* menu, const QString& text, const QString& message, const QString& name) {
    auto* action = menu->addAction(text);
    action->setObjectName(name);
    action->setStatusTip(message);
    // Any choice while the splash shows closes it first.
    connect(action, &QAction::triggered, this, &Main::closeSplash);
    return action;
}

QAction* Main::addProcedure(QMenu* menu, const QString& text, const QString& message,
                            const std::string& procedure) {
    // The procedure's name doubles as the object name, which lets the toolbar find an entry by the
    // procedure it opens.
    auto* action = addEntry(menu, text, message, toQt(procedure));
    // The name is captured by value, because the reference parameter ends with this call while the
    // action lives on.
    connect(action, &QAction::triggered, this, [this, procedure] { m_context.openProcedure(procedure); });
    return action;
}

void Main::setupMenus() {
    auto* file = addMenu(u"&File"_s, {});
    connect(addEntry(file, u"&Backup and Restore"_s, u"Backup and restore data"_s, u"backup"_s),
            &QAction::triggered, this, &Main::startBackup);
    file->addSeparator();
    addProcedure(file, u"&Import"_s, {}, "ImportMain");
    addProcedure(file, u"&Export"_s, u"Export to HTML or  ASCII"_s, "ExportMain");
    addProcedure(file, u"Import from &Quorvane 1.x"_s,
                 u"Import from Quorvane 1.x database in another directory"_s, "ImportQUORVA");
    file->addSeparator();
    connect(addEntry(file, u"&Print Setup ..."_s, u"Setup printer"_s, u"printSetup"_s), &QAction::triggered,
            this, &Main::openPrintSetup);
    file->addSeparator();
    connect(addEntry(file, u"E&xit"_s, u"Exit this application"_s, u"exit"_s), &QAction::triggered, this,
            &Main::close);

    auto* browse = addMenu(u"&Browse"_s, {});
    addProcedure(browse, u"&Locations"_s, u"Browse URL (Internet locations)"_s, browseProcedure);
    addProcedure(browse, u"&Categories"_s, u"Browse Categories"_s, "BrowseCategories");

    auto* reports = addMenu(u"&Reports"_s, u"Report data"_s);
    auto* locations = reports->addMenu(u"&Locations"_s);
    addProcedure(locations, u"Report &Wizard"_s, {}, "ReportWizard");
    locations->addSeparator();
    addProcedure(locations, u"Print by &Description"_s, u"Print ordered by Description"_s,
                 "PrintURL:K_Description");
    addProcedure(locations, u"Print by &Location"_s, u"Print ordered by Location key"_s,
                 "PrintURL:K_Location");
    addProcedure(locations, u"Print by &Category"_s, u"Print ordered by Category key"_s,
                 "PrintURL:K_Category");
    addProcedure(locations, u"Print by &Rating"_s, u"Print ordered by Rating key"_s, "PrintURL:K_Rating");
    addProcedure(locations, u"Print by &Keyword"_s, u"Print ordered by Keyword key"_s, "PrintURL:K_Keyword");
    addProcedure(reports, u"&Categories"_s, u"Print ordered by Category key"_s, "PrintCAT:K_Category");

    auto* tools = addMenu(u"&Tools"_s, {});
    addProcedure(tools, u"&Options"_s, u"Options"_s, "Setup");
    tools->addSeparator();
    addProcedure(tools, u"&Get URL from Browser"_s, {}, "Wizard:NewURL");
    addProcedure(tools, u"&Clipboard Monitor"_s, u"Monitor clipboard for URLs..."_s, "MonitorClipboard");
    tools->addSeparator();
    addProcedure(tools, u"&Validate All Links"_s, {}, "ValidateAllLinks");
    addProcedure(tools, u"Validate &Internet Explorer Links"_s, {}, "ValidateIELinks");
    tools->addSeparator();
    addProcedure(tools, u"Find D&uplicates..."_s, u"Find the locations that name the same site"_s,
                 "FindDuplicates");
    connect(
        addEntry(tools, u"Check &Data Files"_s, u"Check the data files for damage"_s, u"checkDataFiles"_s),
        &QAction::triggered, this, [this] {
            for (const auto file : checkDataFiles(this, m_context.store())) {
                m_repair->damageSeen(file);
            }
        });

    auto* window = addMenu(u"&Window"_s, u"Create and Arrange windows"_s);
    connect(addEntry(window, u"T&ile"_s, u"Make all open windows visible"_s, u"tile"_s), &QAction::triggered,
            m_mdi, [this] {
                m_mdi->tileSubWindows();
                keepFormsAboveCallers(m_mdi);
            });
    connect(addEntry(window, u"&Cascade"_s, u"Stack all open windows"_s, u"cascade"_s), &QAction::triggered,
            m_mdi, [this] {
                m_mdi->cascadeSubWindows();
                keepFormsAboveCallers(m_mdi);
            });
    connect(addEntry(window, u"&Arrange Icons"_s, u"Align all window icons"_s, u"arrangeIcons"_s),
            &QAction::triggered, this, &Main::arrangeIcons);
    addOpenWindowsList(window, m_mdi);

    auto* help = addMenu(u"&Help"_s, u"Windows Help"_s);
    connect(addEntry(help, u"&Contents"_s, u"View the contents of the help file"_s, u"helpContents"_s),
            &QAction::triggered, this, [this] { m_context.help().showContents(); });
    connect(addEntry(help, u"&Index"_s, {}, u"helpIndex"_s), &QAction::triggered, this,
            [this] { m_context.help().showIndex(); });
    help->addSeparator();
    connect(addEntry(help, u"&Quorvane Home Page"_s, {}, u"homePage"_s), &QAction::triggered, this,
            [this] { openAddress(m_context.settings().homePage); });
    connect(addEntry(help, u"&Support"_s, {}, u"support"_s), &QAction::triggered, this,
            [this] { openAddress("mailto:" + m_context.settings().supportAddress); });
    help->addSeparator();
    addProcedure(help, u"&About"_s, u"About This Program"_s, "About");
}

QAction* Main::addToolButton(const QIcon& icon, const QString& tip, const QString& name) {
    // The toolbar is looked up by its object name, so setupToolBar() has to create and name it
    // before the first button is added; otherwise the lookup gives null.
    auto* tools = findChild<QToolBar*>(u"toolBar"_s);
    auto* action = tools->addAction(icon, tip);
    action->setObjectName(name);
    action->setToolTip(tip);
    // Connected before the button's own action, as in addEntry(), so the splash goes first.
    connect(action, &QAction::triggered, this, &Main::closeSplash);
    return action;
}

void Main::setupToolBar() {
    auto* tools = addToolBar(u"Toolbar"_s);
    tools->setObjectName(u"toolBar"_s);
    tools->setMovable(false);
    tools->setIconSize(QSize(24, 24));
    // The first three buttons choose their menu entries, as a click on the entry would.
    const auto chooses = [this](QAction* button, const QString& entry) {
        // The entry is looked up at the click, and its name must be that of an existing menu
        // action, as the result is used unchecked. trigger() runs everything connected to the
        // entry, including a second closeSplash(), which finds no running splash and does nothing.
        connect(button, &QAction::triggered, this, [this, entry] { actionFor(entry)->trigger(); });
    };
    chooses(addToolButton(icons::globe(), u"Browse list of locations"_s, u"toolBrowse"_s),
            toQt(browseProcedure));
    chooses(addToolButton(icons::glasses(), u"Start clipboard monitor (add many URLs quickly)"_s,
                          u"toolClipboard"_s),
            u"MonitorClipboard"_s);
    chooses(addToolButton(icons::testLink(), u"Test all URLs"_s, u"toolTest"_s), u"ValidateAllLinks"_s);
    tools->addSeparator();
    // The focus widget is asked for at the click, so the edit goes to the field in use at that
    // moment. Clicking a toolbar button does not take the focus away from it. The pointer is null
    // when no widget of the program has the focus.
    const auto edits = [this](QAction* button, EditAction edit) {
        connect(button, &QAction::triggered, this,
                [edit] { applyEditAction(edit, QApplication::focusWidget()); });
    };
    edits(addToolButton(icons::cut(), u"Cut"_s, u"toolCut"_s), EditAction::Cut);
    edits(addToolButton(icons::copy(), u"Copy"_s, u"toolCopy"_s), EditAction::Copy);
    edits(addToolButton(icons::paste(), u"Paste"_s, u"toolPaste"_s), EditAction::Paste);
    tools->addSeparator();
    // This button opens the report wizard itself instead of triggering the menu entry; the splash
    // is already closed by the connection in addToolButton().
    connect(addToolButton(icons::print(), u"Print list of locations"_s, u"toolPrint"_s), &QAction::triggered,
            this, [this] { m_context.openProcedure("ReportWizard"); });
}

} // namespace qv::gui
