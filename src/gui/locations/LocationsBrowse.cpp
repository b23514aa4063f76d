#include "gui/locations/LocationsBrowse.h"

#include "gui/locations/CategorySelect.h"
#include "gui/locations/LinkTestWindow.h"
#include "gui/locations/LocationForm.h"
#include "gui/locations/LocationsDragDrop.h"
#include "gui/locations/LocationsListMenu.h"
#include "gui/locations/LocationsListSource.h"
#include "gui/locations/LocationsSearch.h"
#include "gui/locations/NewLocationWizard.h"
#include "gui/locations/PlacementTracking.h"
#include "gui/reports/QueryWizard.h"
#include "gui/reports/ReportWizard.h"
#include "gui/shell/ColumnChooser.h"
#include "gui/shell/FrameRequests.h"
#include "gui/shell/Icons.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/TabHighlighting.h"
#include "gui/shell/WindowPlacement.h"
#include "linkcheck/LinkVerdict.h"
#include "locations/Launcher.h"
#include "reports/LocationFilter.h"
#include "reports/QueryFieldList.h"
#include "shell/Text.h"
#include "store/RecordLayout.h"
#include "store/Table.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

using store::LocationsKeys;

// One row for each tab: the caption, the index that orders the list and the column name handed to
// the source as its locator. The Category tab pairs the category index with the Description
// locator, since the rows it shows share one category.
struct TabOrder {
    const char* caption;
    int key;
    const char* locator;
};

// The tabs in order; the Category tab also limits the list to one category.
constexpr TabOrder tabOrders[] = {{"Description", LocationsKeys::K_Description, "Description"},
                                  {"Location", LocationsKeys::K_Location, "Location"},
                                  {"Category", LocationsKeys::K_Category, "Description"},
                                  {"Rating", LocationsKeys::K_Rating, "Rating"},
                                  {"Keyword", LocationsKeys::K_Keyword, "Keyword"}};
// Index of the Category row in tabOrders and, as the tabs are added in that order, of the page in
// the sheet. It must move along with the row if the tabs are reordered.
constexpr int CategoryTab = 2;

// The object name is what button() looks up later, so it must be unique within the window.
// Auto-default is off because in a dialog Qt could otherwise let the Enter key press one of these
// buttons.
QPushButton* makeButton(QWidget* parent, const QString& text, const QString& name, const QString& tip) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

} // namespace

const char* LocationsBrowse::builtInFormat() {
    return "10R(1)|MI@p pb@107L|M~Description~@S100@89L|M~Location~@S255@60L|M~Category~@S50@"
           "25L|M~Rating~@N2b@46L(2)|M~Keyword~L(1)@s10@47L(1)|M~Last Visit~@d17@"
           "51L(1)|M~Last Validated~@d17@100L(1)|M~Comments~@s255@100L(1)|M~User Name~@s40@"
           "80L(1)|M~Password~@s20@100L(1)|M~Custom 1~@s60@100L(1)|M~Custom 2~@s60@100L(1)|M~Custom 3~@s60@"
           "100L(1)|M~Last Error~@s255@";
}

LocationsBrowse::LocationsBrowse(ProgramContext& context, shell::Request request, QWidget* parent)
    : ListWindow(context, Procedure, request, parent) {
    setObjectName(u"BrowseQUORVA"_s);
    setWindowTitle(u"Browse Locations"_s);
    useTable(session().locations());
    useTable(session().categories());
    auto source = std::make_unique<LocationsListSource>(session().locations());
    m_source = source.get();
    setList(*shell::ListFormat::parse(builtInFormat()), std::move(source));
    model()->setIcons({icons::blank(), icons::check(), icons::redCross()});
    model()->setIconTexts({u"Not tested"_s, u"Passed"_s, u"Failed"_s}, u"Link Test"_s);
    setFormCaller(
        [this](ListWindow& caller, shell::Request formRequest, std::int64_t id, WindowContinuation done) {
            store::LocationsRecord initial;
            if (m_sheet->currentIndex() == CategoryTab) {
                initial.Category = m_category;
            }
            FormWindow::call(new LocationForm(caller.context(), formRequest, id, initial), &caller,
                             std::move(done));
        });
    setupActions();
    setupLayout();
    setupConnections();
    setupPopup();
    setupLayoutKeys();
    applyOrder();
    setReceivesRefreshNotice(true);
}

LocationsBrowse::~LocationsBrowse() = default;

LocationsListSource& LocationsBrowse::source() const {
    return *m_source;
}

// Finds push buttons and toolbar buttons alike, at any depth. An unknown name gives null, and most
// callers use the result without a check.
QAbstractButton* LocationsBrowse::button(const QString& objectName) const {
    return findChild<QAbstractButton*>(objectName);
}

void LocationsBrowse::setupActions() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(u"toolBar"_s);
    const auto tool = [this](const QString& name, const QIcon& icon, const QString& tip) {
        auto* action = m_toolBar->addAction(icon, tip);
        action->setToolTip(tip);
        m_toolBar->widgetForAction(action)->setObjectName(name);
        return action;
    };
    tool(u"toolQuery"_s, icons::query(), u"Query the database (show selected records)"_s);
    tool(u"toolReset"_s, icons::resetQuery(), u"Reset the query (show all records)"_s);
    tool(u"toolCopy"_s, icons::copy(), u"Copy highlighted URL to the clipboard"_s);
    tool(u"toolLaunch"_s, icons::globe(), u"Launch using the default program"_s);
    auto* capture = tool(u"toolCapture"_s, icons::grabUrl(), u"Get current URL from browser"_s);
    capture->setToolTip(u"Get current URL from an open browser window"_s);
}

QWidget* LocationsBrowse::actionsGroup() {
    auto* group = new QGroupBox(u"Actions"_s);
    m_actions = new QComboBox(group);
    m_actions->setObjectName(u"actions"_s);
    // The user may type as well as pick, but typed text is not added to the list.
    // copyToClipboard() and launch() compare the current text with these item texts, so renaming
    // an item means changing it in both methods too.
    m_actions->setEditable(true);
    m_actions->setInsertPolicy(QComboBox::NoInsert);
    m_actions->lineEdit()->setMaxLength(20);
    m_actions->addItems(
        {u"URL"_s, u"Description"_s, u"Category"_s, u"Keyword"_s, u"Rating"_s, u"Site Information"_s});
    m_actions->setToolTip(u"Select information to \ncopy to the clipboard \nor launch"_s);
    auto* copy = makeButton(
        group, u"Copy to clipboard (action)"_s, u"copyButton"_s,
        u"Copy to the clipboard.  Use the clipboard monitor to quickly copy *FROM* the clipboard."_s);
    auto* launch =
        makeButton(group, u"Launch URL"_s, u"launchButton"_s, u"Launch using the default program"_s);
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(m_actions, 1);
    layout->addWidget(copy);
    layout->addWidget(launch);
    return group;
}

QWidget* LocationsBrowse::buttonRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeButton(row, u"&Query"_s, u"queryButton"_s, u"View selected records"_s));
    layout->addWidget(makeButton(row, u"&Reset"_s, u"resetButton"_s, u"View all records"_s));
    layout->addStretch();
    // New, Edit, Delete, Select and Close come from the base window; here they get this window's
    // captions and tips and are moved into the row by the layout.
    insertButton()->setText(u"&New"_s);
    insertButton()->setToolTip(u"Add location information"_s);
    changeButton()->setText(u"&Edit"_s);
    changeButton()->setToolTip(u"Change location information"_s);
    deleteButton()->setToolTip(u"Remove location information"_s);
    closeButton()->setToolTip(u"Close this window"_s);
    for (auto* framework : {selectButton(), insertButton(), changeButton(), deleteButton()}) {
        layout->addWidget(framework);
    }
    layout->addWidget(makeButton(row, u"&Test"_s, u"testButton"_s, u"Test currently highlighted URL"_s));
    layout->addWidget(makeButton(row, u"&Print"_s, u"printButton"_s, u"Print location information"_s));
    layout->addWidget(closeButton());
    return row;
}

void LocationsBrowse::setupLayout() {
    setResizable(true);
    auto* hint = new QLabel(
        u"Click on the column headings to change the order of displayed records.  Right-click for more options."_s);
    hint->setObjectName(u"hint"_s);
    hint->setWordWrap(true);
    m_showPasswords = new QCheckBox(u"Show passwords"_s);
    m_showPasswords->setObjectName(u"showPasswords"_s);
    m_showPasswords->setToolTip(u"Show the passwords in the list instead of dots"_s);
    auto* hintRow = new QHBoxLayout;
    hintRow->addWidget(hint, 1);
    hintRow->addWidget(m_showPasswords);
    m_search = new LocationsSearch(*this, *m_source);
    auto* searchLabel = new QLabel(u"Searc&h:"_s);
    searchLabel->setBuddy(m_search->box());
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(m_search->box(), 1);

    m_sheet = new QTabWidget(this);
    m_sheet->setObjectName(u"sheet"_s);
    for (const auto& tab : tabOrders) {
        auto* page = new QWidget;
        auto* pageLayout = new QHBoxLayout(page);
        pageLayout->setContentsMargins(4, 2, 4, 2);
        if (&tab == &tabOrders[CategoryTab]) {
            pageLayout->addWidget(makeButton(page, u"&Select Category"_s, u"selectCategoryButton"_s,
                                             u"Select a category to view"_s));
            auto* shown = new QLabel(page);
            shown->setObjectName(u"categoryShown"_s);
            pageLayout->addWidget(shown);
        }
        pageLayout->addStretch();
        m_sheet->addTab(page, QString::fromLatin1(tab.caption));
    }
    m_sheet->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    m_dragDrop = new LocationsDragDrop(*this);
    list()->horizontalHeader()->setSectionsMovable(true);
    list()->horizontalHeader()->setSortIndicatorShown(false);
    // Several locations at once for Update Moved Locations; the other actions take the current one.
    list()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_columns = new ColumnChooser(*list(), context().positions(), Procedure, HiddenEntry,
                                  {QString::fromLatin1(LastErrorHeading)}, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_toolBar);
    layout->addLayout(hintRow);
    layout->addLayout(searchRow);
    layout->addWidget(list(), 1);
    layout->addWidget(m_sheet);
    layout->addWidget(actionsGroup());
    layout->addWidget(buttonRow());

    const auto metrics = fontMetricsOf(this);
    setMinimumSize(shell::dialogToPixelsX(376, metrics), shell::dialogToPixelsY(176, metrics));
    resize(860, 560);
}

void LocationsBrowse::setupConnections() {
    const auto onClick = [this](const QString& name, auto slot) {
        connect(button(name), &QAbstractButton::clicked, this, slot);
    };
    onClick(u"queryButton"_s, &LocationsBrowse::runQueryWizard);
    onClick(u"resetButton"_s, &LocationsBrowse::resetQuery);
    onClick(u"copyButton"_s, &LocationsBrowse::copyToClipboard);
    onClick(u"launchButton"_s, &LocationsBrowse::launch);
    onClick(u"testButton"_s, &LocationsBrowse::testLink);
    onClick(u"selectCategoryButton"_s, &LocationsBrowse::selectCategory);
    onClick(u"printButton"_s, &LocationsBrowse::printLocations);
    // The toolbar does what the buttons do.
    const std::pair<const char*, const char*> mirrored[] = {{"toolQuery", "queryButton"},
                                                            {"toolReset", "resetButton"},
                                                            {"toolCopy", "copyButton"},
                                                            {"toolLaunch", "launchButton"}};
    // A toolbar button clicks its counterpart instead of calling the slot. As click() does nothing
    // on a disabled button, a tool cannot run an action whose button is disabled.
    for (const auto& [tool, target] : mirrored) {
        auto* source = button(QString::fromLatin1(tool));
        auto* destination = button(QString::fromLatin1(target));
        connect(source, &QAbstractButton::clicked, destination, &QAbstractButton::click);
    }
    connect(button(u"toolCapture"_s), &QAbstractButton::clicked, this, &LocationsBrowse::captureFromBrowser);
    // Connected after the pages were added, so that adding the first one, which makes it current,
    // does not run selectTab() on a half-built window.
    connect(m_sheet, &QTabWidget::currentChanged, this, &LocationsBrowse::selectTab);
    connect(list()->horizontalHeader(), &QHeaderView::sectionClicked, this, &LocationsBrowse::sortByColumn);
    // The count follows the model's reset, so the methods that call forceReset() need not update
    // the status text themselves.
    connect(model(), &QAbstractItemModel::modelReset, this, &LocationsBrowse::showCount);
    // The source has to know the new setting before the reset, since the rows are read again with
    // it.
    connect(m_showPasswords, &QCheckBox::toggled, this, [this](bool shown) {
        m_source->setPasswordsShown(shown);
        forceReset();
    });
}

void LocationsBrowse::setupPopup() {
    appendPopupSeparator();
    appendPopupItem(button(u"queryButton"_s));
    appendPopupItem(button(u"resetButton"_s));
    appendPopupSeparator();
    appendPopupItem(button(u"copyButton"_s));
    appendPopupItem(button(u"launchButton"_s));
    appendPopupItem(button(u"toolCapture"_s));
    appendPopupSeparator();
    appendPopupItem(button(u"testButton"_s));
    appendPopupSeparator();
    appendPopupItem(button(u"printButton"_s));
    // The popup is built anew each time it shows; the list's own menu goes at its end.
    m_listMenu = new LocationsListMenu(*this);
    auto* popup = popupMenu();
    connect(popup, &QMenu::aboutToShow, this, [this, popup] {
        addUpdateMovedItem(popup);
        if (!popup->actions().contains(m_listMenu->menuAction())) {
            popup->addSeparator();
            popup->addMenu(m_listMenu);
        }
    });
}

bool LocationsBrowse::start() {
    const bool storedLayout = restoreLayout();
    m_columns->restore();
    restoreSort();
    m_listMenu->restoreDisplay();
    if (!ListWindow::start()) {
        return false;
    }
    if (!storedLayout) {
        fitFirstLayout();
    }
    savePlacementWhenMoved(*this);
    setUpQueryFields();
    updateQueryButtons();
    return true;
}

// The query dialog works on the field list in its stored form; a list it cannot read leaves the
// browse without a query for the whole run.
void LocationsBrowse::setUpQueryFields() {
    const auto fields = reports::QueryFieldList::parse(reports::QueryFieldList::browseFields().storedForm());
    m_queryAvailable = fields.ok();
    if (!m_queryAvailable) {
        // The error position counts from zero and the message from one: a failure at position 0 is
        // shown as error 1.
        const int number = static_cast<int>(fields.error().position) + 1;
        context().errors().show({.caption = "Query Wizard Error# " + std::to_string(number),
                                 .text = "An error has prevented the Query Wizard from initializing.",
                                 .icon = shell::MessageIcon::Information});
    }
}

// The layout keys of the list: best-fit widths, and back to the program's own layout.
void LocationsBrowse::setupLayoutKeys() {
    // The widget-only context limits the key to when the list itself has the focus.
    auto* bestFit =
        new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F11), list(), nullptr, nullptr, Qt::WidgetShortcut);
    connect(bestFit, &QShortcut::activated, this, &LocationsBrowse::bestFit);
    auto* restore =
        new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F12), list(), nullptr, nullptr, Qt::WidgetShortcut);
    connect(restore, &QShortcut::activated, this, &LocationsBrowse::restoreDefaultLayout);
}

void LocationsBrowse::bestFit() {
    list()->resizeColumnsToContents();
}

// Until the user has a layout of their own the columns fit what they show, a long address taking
// no more than a third of the list; from then on the layout is the user's, as stored.
void LocationsBrowse::fitFirstLayout() {
    // The third has a floor of thirty average characters. With a viewport of 840 pixels and
    // characters of 6, the limit is the larger of 280 and 180, so 280; at 300 pixels it is the
    // larger of 100 and 180, so 180.
    list()->fitColumnsToContents(
        std::max(list()->viewport()->width() / 3, fontMetrics().averageCharWidth() * 30));
}

void LocationsBrowse::restoreDefaultLayout() {
    auto* header = list()->horizontalHeader();
    for (int logical = 0; logical < header->count(); ++logical) {
        header->moveSection(header->visualIndex(logical), logical);
        header->resizeSection(logical, list()->formatWidth(logical));
    }
    m_source->clearColumnSort();
    header->setSortIndicatorShown(false);
    m_columns->restoreFirstChoice();
    forceReset();
}

void LocationsBrowse::selectTab() {
    // A heading sort belongs to the tab it was made on; clearing it first lets the new tab's own
    // order take effect.
    m_source->clearColumnSort();
    list()->horizontalHeader()->setSortIndicatorShown(false);
    applyOrder();
    forceReset();
    refreshTabHighlighting(m_sheet);
    // A disabled widget cannot take the focus, so the focus is then left where it is.
    if (list()->isEnabled()) {
        list()->setFocus();
    }
}

void LocationsBrowse::applyOrder() {
    // A sheet without a current page reports -1, which is treated as the first tab.
    const int index = std::max(0, m_sheet->currentIndex());
    const auto& tab = tabOrders[index];
    m_source->setOrder(tab.key, tab.locator);
    // No value lifts the restriction, so leaving the Category tab shows the locations of every
    // category again. m_category itself is kept and applies once more when the user comes back.
    m_source->setCategoryRange(index == CategoryTab ? std::optional<std::string>(m_category) : std::nullopt);
    if (auto* shown = findChild<QLabel*>(u"categoryShown"_s)) {
        shown->setText(toQt(m_category));
    }
}

void LocationsBrowse::setCategory(std::string category) {
    // Trailing blanks are cut so that the label, the range and later comparisons work with the
    // same text.
    m_category = shell::trimmedRight(category);
    applyOrder();
    forceReset();
}

// A click on a heading sorts by that column, a second click on it the other way round.
void LocationsBrowse::sortByColumn(int column) {
    // An unset sort column equals no column number, so a first click sorts ascending. Clicking
    // column 3 three times gives ascending, descending, ascending; clicking column 4 after that
    // starts ascending again.
    applyColumnSort(column, m_source->sortColumn() == column && !m_source->sortDescending());
}

void LocationsBrowse::applyColumnSort(int column, bool descending) {
    m_source->setColumnSort(column, descending);
    auto* header = list()->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The reset reads the list in its new order, which may take a while, hence the wait cursor
    // around it. Override cursors are stacked, so each set needs its restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    forceReset();
    QApplication::restoreOverrideCursor();
}

std::string LocationsBrowse::currentFormat() const {
    const auto* header = list()->horizontalHeader();
    const auto metrics = fontMetricsOf(list());
    const auto& columns = model()->format().columns();
    std::vector<shell::ListColumn> visual;
    // Walks the columns as they stand on screen, so the order of the text is the user's order.
    // Widths are stored in dialog units and not in pixels, which lets them fit again under another
    // font.
    for (int position = 0; position < header->count(); ++position) {
        const int logical = header->logicalIndex(position);
        auto column = columns[static_cast<std::size_t>(logical)];
        column.width = shell::pixelsToDialogX(header->sectionSize(logical), metrics);
        visual.push_back(std::move(column));
    }
    return shell::ListFormat(std::move(visual)).text();
}

// A stored layout counts only while the program's own list is the one it was made from. False when
// there is none to take.
bool LocationsBrowse::restoreLayout() {
    auto& positions = context().positions();
    const std::string builtIn = builtInFormat();
    if (positions.readEntry(Procedure, OriginalFormatEntry) != builtIn) {
        (void)positions.writeEntry(Procedure, OriginalFormatEntry, builtIn);
        return false;
    }
    const auto stored = shell::ListFormat::parse(positions.readEntry(Procedure, FormatEntry));
    if (!stored || stored->columns().size() != model()->format().columns().size()) {
        return false;
    }
    auto* header = list()->horizontalHeader();
    const auto metrics = fontMetricsOf(list());
    const auto& builtInColumns = model()->format().columns();
    for (int position = 0; position < static_cast<int>(stored->columns().size()); ++position) {
        const auto& column = stored->columns()[static_cast<std::size_t>(position)];
        const auto found =
            std::find_if(builtInColumns.begin(), builtInColumns.end(), [&](const auto& candidate) {
                return candidate.header == column.header && candidate.picture == column.picture;
            });
        if (found == builtInColumns.end()) {
            continue;
        }
        const int logical = static_cast<int>(found - builtInColumns.begin());
        header->moveSection(header->visualIndex(logical), position);
        // No width is never the user's: layouts stored from an empty first list hid the status icons.
        header->resizeSection(logical, column.width > 0 ? shell::dialogToPixelsX(column.width, metrics)
                                                        : list()->formatWidth(logical));
    }
    return true;
}

void LocationsBrowse::restoreSort() {
    const std::string stored = context().positions().readEntry(Procedure, SortEntry);
    // The shortest entry is one digit, a comma and a letter, such as "0,A". The empty text that
    // closing() writes for no heading sort therefore ends here.
    if (stored.size() < 3) {
        return;
    }
    // The number is read up to the comma, so "4,D" gives column 4 and, from its last letter,
    // descending. Columns outside the model are ignored.
    const int column = std::atoi(stored.c_str());
    if (column < 0 || column >= model()->columnCount()) {
        return;
    }
    const bool descending = stored.back() == 'D';
    // Unlike applyColumnSort(), this does no reset, as it runs from start() before the base window
    // has started.
    m_source->setColumnSort(column, descending);
    list()->horizontalHeader()->setSortIndicatorShown(true);
    list()->horizontalHeader()->setSortIndicator(column,
                                                 descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void LocationsBrowse::closing() {
    auto& positions = context().positions();
    (void)positions.writeEntry(Procedure, FormatEntry, currentFormat());
    const auto column = m_source->sortColumn();
    (void)positions.writeEntry(Procedure, SortEntry,
                               column ? std::to_string(*column) + (m_source->sortDescending() ? ",D" : ",A")
                                      : "");
}

// Without a query the text reads "120 locations". With one, the noun follows the total and the
// verb the number shown: "1 of 120 locations matches the query", "3 of 120 locations match the
// query".
QString LocationsBrowse::countText(std::int64_t shown, std::optional<std::int64_t> withoutQuery) {
    const auto locations = [](std::int64_t count) {
        return QString::number(count) + (count == 1 ? u" location"_s : u" locations"_s);
    };
    if (!withoutQuery) {
        return locations(shown);
    }
    return QString::number(shown) + u" of "_s + locations(*withoutQuery) +
           (shown == 1 ? u" matches the query"_s : u" match the query"_s);
}

// How many locations the list holds, and with a query how many of those it would hold without it.
void LocationsBrowse::showCount() {
    if (const auto searched = m_search->countText(model()->rowCount()); !searched.isEmpty()) {
        setStatusText(searched);
        return;
    }
    std::optional<std::int64_t> withoutQuery;
    if (!m_queryText.empty()) {
        store::LocationsRecord range;
        range.Category = m_category;
        store::ReadRequest<store::LocationsRecord> request;
        // A heading sort lists the records of no key; the category key leaves none out.
        request.key = m_source->sortColumn() ? LocationsKeys::K_Category : m_source->order();
        if (m_sheet->currentIndex() == CategoryTab) {
            request.range = &range;
            request.rangeComponents = 1;
        }
        withoutQuery = session().locations().count(request);
    }
    setStatusText(countText(model()->rowCount(), withoutQuery));
}

void LocationsBrowse::updateQueryButtons() {
    button(u"queryButton"_s)->setEnabled(m_queryAvailable);
    button(u"toolQuery"_s)->setEnabled(m_queryAvailable);
    // Reset is offered just while there is a query to remove.
    const bool resettable = m_queryAvailable && !m_queryText.empty();
    button(u"resetButton"_s)->setEnabled(resettable);
    button(u"toolReset"_s)->setEnabled(resettable);
}

bool LocationsBrowse::applyQuery(const std::string& expression) {
    const std::string trimmed = shell::trimmed(expression);
    // A blank expression counts as taking the query away and succeeds.
    if (trimmed.empty()) {
        resetQuery();
        return true;
    }
    auto compiled = reports::locationFilter(session(), trimmed);
    // An expression that does not compile leaves the filter, the text and the list as they were.
    if (!compiled) {
        return false;
    }
    const auto& filter = compiled.value();
    m_source->setQueryFilter(ListFilter{filter.where, filter.parameters}, filter.join);
    // The text is set before the reset because showCount() takes a non-empty m_queryText as the
    // sign that a query is active, and updateQueryButtons() does the same.
    m_queryText = trimmed;
    updateQueryButtons();
    forceReset();
    return true;
}

void LocationsBrowse::resetQuery() {
    m_queryText.clear();
    m_source->setQueryFilter(std::nullopt);
    updateQueryButtons();
    forceReset();
}

void LocationsBrowse::runQueryWizard() {
    auto* wizard = new QueryWizard(reports::QueryFieldList::browseFields(), m_queryText, this);
    // The validator answers with no value for a good expression and with the error text otherwise.
    // Blank passes, since applyQuery() turns it into a reset.
    wizard->setValidator([this](const std::string& expression) -> std::optional<std::string> {
        if (shell::trimmed(expression).empty()) {
            return std::nullopt;
        }
        auto compiled = reports::locationFilter(session(), expression);
        return compiled ? std::nullopt : std::optional<std::string>(compiled.error().text());
    });
    connect(wizard, &QueryWizard::confirmed, this,
            [this](const QString& expression) { applyQuery(toStd(expression)); });
    wizard->open();
}

void LocationsBrowse::selectCategory() {
    // No value means that nothing was chosen, and the current category stays.
    CategorySelect::run(context(), this, m_category,
                        [guard = QPointer<LocationsBrowse>(this)](std::optional<std::string> chosen) {
                            if (guard && chosen) {
                                guard->setCategory(*chosen);
                            }
                        });
}

// The wizard runs for this list, which shows the new location when it ends.
void LocationsBrowse::captureFromBrowser() {
    // The list is refreshed however the wizard ended, but a row is selected just on completion,
    // when the id stands for the new location. The reset comes first so that the new row can be
    // found.
    FormWindow::call(new NewLocationWizard(context()), this,
                     [guard = QPointer<LocationsBrowse>(this)](shell::Response response, std::int64_t id) {
                         if (!guard) {
                             return;
                         }
                         guard->forceReset();
                         if (response == shell::Response::Completed) {
                             guard->selectId(id);
                         }
                     });
}

// The report wizard runs for this list, which waits for it as it waits for its forms.
void LocationsBrowse::printLocations() {
    auto* wizard = new ReportWizard(context());
    wizard->setCaller(this);
    wizard->start();
}

// Reads the highlighted location by its id, not from the displayed row. False means that no row is
// current or that the record could not be fetched; callers then do nothing.
bool LocationsBrowse::loadCurrent(store::LocationsRecord& record) {
    return currentId() != 0 && session().locations().fetchById(currentId(), record) == store::StoreResult::Ok;
}

void LocationsBrowse::copyToClipboard() {
    store::LocationsRecord record;
    if (!loadCurrent(record)) {
        return;
    }
    auto* clipboard = QGuiApplication::clipboard();
    // The address goes to the clipboard first and the chosen text after it, so the clipboard ends
    // up with the chosen text. For URL, and for typed text that matches no item, that is the
    // address again.
    clipboard->setText(toQt(shell::trimmedRight(record.Location.str())));
    const QString action = m_actions->currentText();
    std::string text = record.Location.str();
    if (action == u"Description"_s) {
        text = record.Description.str();
    } else if (action == u"Category"_s) {
        text = record.Category.str();
    } else if (action == u"Keyword"_s) {
        text = record.Keyword.str();
    } else if (action == u"Rating"_s) {
        text = std::to_string(record.Rating);
    } else if (action == u"Site Information"_s) {
        text = record.SiteInfo.str();
    }
    clipboard->setText(toQt(shell::trimmedRight(text)));
}

void LocationsBrowse::launchTarget(const std::string& target) {
    context().launch(shell::trimmedRight(target));
}

// The visit is kept on the stored record, read again by its address, whether the launch worked or not.
void LocationsBrowse::markVisited(const store::LocationsRecord& launched) {
    auto& locations = session().locations();
    store::LocationsRecord record;
    // The update is made to a freshly fetched record, so that fields changed since the launch
    // began are not overwritten by the older copy. If the address is no longer stored, nothing is
    // written.
    if (locations.fetch(LocationsKeys::K_Location, launched, record) != store::StoreResult::Ok) {
        return;
    }
    record.LastVisit = context().clock().today();
    if (locations.update(record) == store::StoreResult::Ok) {
        forceReset();
    }
}

void LocationsBrowse::launch() {
    store::LocationsRecord record;
    if (!loadCurrent(record)) {
        return;
    }
    // URL launches the address and records a visit. Description and Site Information launch their
    // own text, and Category, Keyword and Rating bring up a message. Other typed text launches the
    // address without recording a visit.
    const QString action = m_actions->currentText();
    if (action == u"URL"_s) {
        launchTarget(record.Location.str());
        markVisited(record);
    } else if (action == u"Description"_s) {
        launchTarget(record.Description.str());
    } else if (action == u"Category"_s || action == u"Keyword"_s || action == u"Rating"_s) {
        context().errors().show({.caption = "Error",
                                 .text = "No program associated with " + toStd(action) + ".",
                                 .icon = shell::MessageIcon::Exclamation,
                                 .buttons = shell::MessageButtons::Ok});
    } else if (action == u"Site Information"_s) {
        launchTarget(record.SiteInfo.str());
    } else {
        launchTarget(record.Location.str());
    }
}

void LocationsBrowse::rowActivated() {
    if (isSelectMode() || context().options().doubleClickAction != store::Options::StartUrl) {
        ListWindow::rowActivated();
        return;
    }
    store::LocationsRecord record;
    if (!loadCurrent(record)) {
        return;
    }
    launchTarget(record.Location.str());
    markVisited(record);
    postMinimiseRequest(context().frame());
}

void LocationsBrowse::testLink() {
    store::LocationsRecord record;
    if (!loadCurrent(record)) {
        return;
    }
    const std::int64_t id = record.identity.rowId;
    LinkTestWindow::run(context(), this, record.Location.str(),
                        [guard = QPointer<LocationsBrowse>(this), id](const linkcheck::LinkVerdict& verdict) {
                            if (guard) {
                                guard->storeTestResult(id, verdict);
                            }
                        });
}

// Cancelled (-1) and not tested (0) store nothing; the browse stays open either way.
void LocationsBrowse::storeTestResult(std::int64_t id, const linkcheck::LinkVerdict& verdict) {
    const int result = linkcheck::resultNumber(verdict.result);
    if (result <= 0) {
        return;
    }
    auto& locations = session().locations();
    store::LocationsRecord record;
    if (locations.fetchById(id, record) != store::StoreResult::Ok) {
        return;
    }
    record.Validated = result == 1 || result == 2 ? result : 0;
    record.LastValidated = context().clock().today();
    if (!verdict.movedTo.empty()) {
        record.MovedTo = verdict.movedTo;
    }
    record.LastError = result == 2 ? verdict.reason : std::string();
    if (locations.update(record) == store::StoreResult::Ok) {
        forceReset();
        selectId(id);
    }
}

void LocationsBrowse::dropFiles(const QList<QUrl>& urls) {
    m_dragDrop->dropFiles(urls);
}

} // namespace qv::gui
