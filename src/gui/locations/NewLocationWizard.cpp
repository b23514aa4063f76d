#include "gui/locations/NewLocationWizard.h"

#include "gui/locations/FocusStatus.h"
#include "gui/locations/FormControls.h"
#include "gui/locations/LocationGeneralPage.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/WindowPlacement.h"
#include "shell/DialogUnits.h"
#include "store/Table.h"

#include <QApplication>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::gui {

NewLocationWizard::NewLocationWizard(ProgramContext& context, QWidget* parent)
    : RecordForm(context, Procedure, shell::Request::Insert, 0, {}, parent)
    , m_sheet(new QTabWidget(this))
    , m_general(new LocationGeneralPage(*this, true, true))
    , m_back(new QPushButton(u"B&ack"_s, this))
    , m_next(new QPushButton(u"&Next"_s, this)) {
    setObjectName(u"Wizard_NewURL"_s);
    setWindowTitle(u"Update Location Information"_s);
    setRemembersPosition(false);
    setHelpPage(u"new-location-wizard"_s);
    useTable(session().categories());
    // The pages change only with the buttons, so the sheet shows no tabs.
    m_sheet->setObjectName(u"sheet"_s);
    m_sheet->setProperty("wizard", true);
    m_sheet->tabBar()->hide();
    m_sheet->addTab(pickPage(), u"PickURL"_s);
    m_sheet->addTab(m_general, u"General"_s);
    m_sheet->addTab(siteInfoPage(), u"Site Info"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_sheet);
    layout->addLayout(buttonRow());
    setupConnections();
    showStatusOnFocus(this);
    const auto metrics = fontMetricsOf(this);
    resize(std::max(620, shell::dialogToPixelsX(330, metrics)),
           std::max(440, shell::dialogToPixelsY(230, metrics)));
}

QWidget* NewLocationWizard::pickPage() {
    auto* page = new QWidget;
    page->setObjectName(u"pickPage"_s);
    m_list = new QTreeWidget;
    m_list->setObjectName(u"candidates"_s);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setColumnCount(2);
    // The first column shows the address text and the second the window's title, under these headers.
    m_list->setHeaderLabels({u"Browser Window"_s, u"URL"_s});
    m_list->header()->setStretchLastSection(true);
    auto* text = new QLabel(u"Select the browser window to capture, then press Next."_s);
    text->setBuddy(m_list);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(text);
    layout->addWidget(m_list, 1);
    return page;
}

QWidget* NewLocationWizard::siteInfoPage() {
    auto* page = new QWidget;
    page->setObjectName(u"siteInfoPage"_s);
    m_siteInfo = new QPlainTextEdit;
    m_siteInfo->setObjectName(u"siteInfo"_s);
    m_siteInfo->setStatusTip(u"Information about site"_s);
    m_siteInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the buttons instead of putting a tab character into the text.
    m_siteInfo->setTabChangesFocus(true);
    auto* form = new QFormLayout(page);
    form->addRow(formPrompt(u"Site Info:"_s, m_siteInfo), m_siteInfo);
    return page;
}

QHBoxLayout* NewLocationWizard::buttonRow() {
    m_back->setObjectName(u"backButton"_s);
    m_next->setObjectName(u"nextButton"_s);
    okButton()->setText(u"&Finish"_s);
    okButton()->setObjectName(u"finishButton"_s);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_back);
    row->addWidget(m_next);
    row->addWidget(okButton());
    row->addWidget(cancelButton());
    for (auto* button : {m_back, m_next, okButton(), cancelButton()}) {
        // An auto-default button would become the dialog's default when it gets the focus.
        // updateButtons() chooses the default by page, so that is switched off here.
        button->setAutoDefault(false);
        m_general->settlesCategory(button);
    }
    return row;
}

void NewLocationWizard::setupConnections() {
    connect(m_back, &QPushButton::clicked, this, &NewLocationWizard::back);
    connect(m_next, &QPushButton::clicked, this, &NewLocationWizard::next);
    // A double-click does not go through the Next button, which is why next() itself tests whether
    // that button is enabled.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &NewLocationWizard::next);
    connect(m_general, &LocationGeneralPage::categoryEdited, this, &NewLocationWizard::updateButtons);
    // The category field is on the General page, so a refusal brings that page up from whichever
    // page is showing.
    connect(m_general, &LocationGeneralPage::categoryRefused, this, [this] { showPage(General); });
    // Besides their letters, Back and Next have the arrow keys of a wizard.
    auto* backKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    // animateClick() does nothing on a disabled button, so the shortcut obeys the same state as
    // the mouse.
    connect(backKey, &QShortcut::activated, m_back, &QPushButton::animateClick);
    auto* nextKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    connect(nextKey, &QShortcut::activated, m_next, &QPushButton::animateClick);
}

QString NewLocationWizard::titleFor(shell::Request) const {
    return u"New Location"_s;
}

bool NewLocationWizard::start() {
    capture();
    m_hidden[PickUrl] = m_candidates.size() < 2;
    if (m_hidden[PickUrl] && !m_candidates.empty()) {
        record().Location = m_candidates.front().location;
        record().Description = locations::descriptionFromTitle(m_candidates.front().title);
    }
    m_first = visibleFrom(PickUrl, +1);
    m_last = visibleFrom(SiteInfo, -1);
    m_current = m_first;
    return FormWindow::start();
}

// The frame is never looked into: its title says it is ours, and its window is passed over as well.
void NewLocationWizard::capture() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<std::uint64_t> own;
    if (auto* frame = context().frame()) {
        own.push_back(static_cast<std::uint64_t>(frame->winId()));
    }
    // Without a window source the candidates stay empty, and the wizard goes on as if no window
    // had been found.
    if (auto source = context().windowSource()) {
        m_candidates = locations::captureCandidates(*source, own);
    }
    QApplication::restoreOverrideCursor();
}

// The lists are filled first. showPage() comes last, because it sets the focus and reads the
// category to set the buttons.
void NewLocationWizard::opened() {
    m_general->fillCategories();
    fillCandidates();
    RecordForm::opened();
    showPage(m_current);
}

// An address that is stored already shows so before the user picks it: Finish would refuse it.
void NewLocationWizard::fillCandidates() {
    auto& locations = session().locations();
    store::TableUse use(locations);
    for (const auto& candidate : m_candidates) {
        auto* item = new QTreeWidgetItem(m_list, {toQt(candidate.text), toQt(candidate.title)});
        store::LocationsRecord wanted;
        wanted.Location = candidate.location;
        store::LocationsRecord found;
        const bool stored =
            locations.fetch(store::LocationsKeys::K_Location, wanted, found) == store::StoreResult::Ok;
        item->setData(0, StoredRole, stored);
        for (int column = 0; column < 2; ++column) {
            item->setToolTip(column,
                             stored ? item->text(column) + u"\n(already stored)"_s : item->text(column));
            if (stored) {
                QFont font = item->font(column);
                font.setItalic(true);
                item->setFont(column, font);
                item->setForeground(column, m_list->palette().brush(QPalette::Disabled, QPalette::Text));
            }
        }
        if (stored) {
            item->setText(0, item->text(0) + u"  (already stored)"_s);
        }
    }
    if (m_list->topLevelItemCount() > 0) {
        m_list->setCurrentItem(m_list->topLevelItem(0));
    }
    // Addresses show whole where they fit, leaving the titles a third of the list.
    m_list->resizeColumnToContents(0);
    const int narrowest = shell::dialogToPixelsX(135, fontMetricsOf(this));
    m_list->setColumnWidth(
        0, std::clamp(m_list->columnWidth(0), narrowest, std::max(narrowest, width() * 2 / 3)));
}

void NewLocationWizard::recordToScreen() {
    m_general->toScreen(record());
    m_siteInfo->setPlainText(toQt(record().SiteInfo.str()));
}

void NewLocationWizard::screenToRecord() {
    m_general->toRecord(record());
    record().SiteInfo = toStd(m_siteInfo->toPlainText());
}

void NewLocationWizard::takeHighlightedCandidate() {
    const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
    if (row < 0 || row >= static_cast<int>(m_candidates.size())) {
        return;
    }
    record().Location = m_candidates[static_cast<std::size_t>(row)].location;
    record().Description = locations::descriptionFromTitle(m_candidates[static_cast<std::size_t>(row)].title);
    recordToScreen();
}

void NewLocationWizard::next() {
    if (!m_next->isEnabled() || !requiredFields().check(true)) {
        return;
    }
    // The fields are stored before a candidate is taken, so that the candidate's address and title
    // replace the old ones and not the other way round.
    screenToRecord();
    if (m_current == PickUrl) {
        takeHighlightedCandidate();
    }
    // The category is tested again here, after the fields were stored, and the page stays if it is
    // not a stored one.
    if (m_current == General && !m_general->holdsStoredCategory()) {
        return;
    }
    showPage(std::min(visibleFrom(m_current + 1, +1), m_last));
}

void NewLocationWizard::back() {
    if (!m_back->isEnabled()) {
        return;
    }
    screenToRecord();
    // From Site Info (2) the search starts at 1 and gives General. The lower bound keeps the
    // result from falling before the first visible page.
    showPage(std::max(visibleFrom(m_current - 1, -1), m_first));
}

// The nearest page from `page` on in the direction of `step` that is not hidden; `page` itself
// when every page that way is.
int NewLocationWizard::visibleFrom(int page, int step) const {
    for (int candidate = page; candidate >= 0 && candidate < PageCount; candidate += step) {
        if (!m_hidden[static_cast<std::size_t>(candidate)]) {
            return candidate;
        }
    }
    // A start outside the range skips the loop and ends here: 3 becomes 2, and -1 becomes 0.
    return std::clamp(page, 0, PageCount - 1);
}

void NewLocationWizard::showPage(int page) {
    m_current = page;
    m_sheet->setCurrentIndex(page);
    updateButtons();
    switch (page) {
    case PickUrl:
        m_list->setFocus();
        break;
    case General:
        // A field of this page that already has the focus keeps it; otherwise the address field
        // gets it.
        if (!m_general->isAncestorOf(QApplication::focusWidget())) {
            m_general->locationEdit()->setFocus();
        }
        break;
    default:
        m_siteInfo->setFocus();
    }
}

// Must run after each change of the page or the category. Next is off on the last page and while
// General holds a category that is not stored. Finish is switched off only if the blocked page is
// also the last; on other pages the category is left to acceptFields().
void NewLocationWizard::updateButtons() {
    const bool onLast = m_current == m_last;
    m_back->setEnabled(m_current != m_first);
    const bool blocked = m_current == General && !m_general->holdsStoredCategory();
    m_next->setEnabled(!onLast && !blocked);
    okButton()->setEnabled(!(onLast && blocked));
    m_next->setDefault(!onLast);
    okButton()->setDefault(onLast);
}

// The keyword default is applied before the category is checked, so it is in place even when the
// category is refused and the result is false.
bool NewLocationWizard::acceptFields() {
    m_general->applyKeywordDefault();
    return m_general->checkCategory();
}

} // namespace qv::gui
