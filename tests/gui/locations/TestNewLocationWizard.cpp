/*
 * Runs the wizard that stores a new location from an address found in open windows, with a fake
 * window source in place of the desktop. Each test fills that source, starts the wizard and works
 * it through its buttons, fields and keys, then checks the page reached, the messages shown and
 * the records in the store. How many addresses are found decides the first page: with two the user
 * picks one, with one or none the wizard opens on General. Windows have to be added before the
 * wizard is started, since it gets its own copy of the source.
 */
#include "LocationsTestSupport.h"
#include "gui/locations/LocationGeneralPage.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/locations/LocationsProcedures.h"
#include "gui/locations/NewLocationWizard.h"
#include "gui/shell/ProgramContext.h"
#include "support/FakeWindowSource.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace qv;
using Wizard = gui::NewLocationWizard;

class TestNewLocationWizard final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        m_host.emplace();
        m_test->context().setHost(&*m_host);
        // The source is a plain member that outlives a single test, so windows left by the
        // previous one are dropped here.
        m_windows = {};
        // The factory copies m_windows when it is called, not when it is set here, so a test can
        // still add windows afterwards, up to the start of the wizard.
        m_test->context().setWindowSourceFactory(
            [this] { return std::make_unique<test::FakeWindowSource>(m_windows); });
        QApplication::setActiveWindow(&m_host->area());
        QVERIFY(QTest::qWaitForWindowActive(&m_host->area()));
        m_session.emplace(m_test->store());
        for (const char* name : {"News", "_Before All", "Music"}) {
            test::addCategory(*m_session, name);
        }
    }
    void cleanup() {
        for (auto* child : m_host->area().subWindowList()) {
            child->close();
        }
        // Windows that were closed may only be queued for deletion; this removes them before the
        // session, host and context are reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_session.reset();
        m_host.reset();
        m_test.reset();
    }

    void oneAddressOpensOnGeneralWithItFilledIn() {
        m_windows.add(1, "Example - Chromium", {"Address and search bar", "https://example.com/"});
        // This window holds an address too but is not counted: otherwise there would be two
        // candidates and the PickUrl page would not be hidden.
        m_windows.add(2, "Quorvane Pro", {"https://own.example/"});
        auto* wizard = startWizard();
        QCOMPARE(wizard->windowTitle(), u"New Location"_s);
        QVERIFY(wizard->isHidden(Wizard::PickUrl));
        QCOMPARE(wizard->currentPage(), int(Wizard::General));
        // With the tab bar hidden, the user changes pages through the buttons alone, so the checks
        // on Next cannot be bypassed by clicking a tab.
        QVERIFY(!wizard->sheet()->tabBar()->isVisible());
        QCOMPARE(wizard->generalPage()->locationEdit()->text(), u"https://example.com/"_s);
        // The browser's name in its title is no part of the description.
        QCOMPARE(wizard->generalPage()->descriptionEdit()->text(), u"Example"_s);
        // General is the first page in this case, so there is nothing to go back to.
        QVERIFY(!wizard->backButton()->isEnabled());
        QVERIFY(wizard->finishButton()->isEnabled());
        QVERIFY(labelTexts(wizard).contains(u"<<-  Rate this site"_s));
        QVERIFY(labelTexts(wizard).contains(u"<<-  Use any additional keyword you wish to sort on"_s));
    }

    // Without an address the window's title is not used either: the description stays empty
    // instead of reading "Terminal".
    void noAddressOpensOnAnEmptyGeneralPage() {
        m_windows.add(1, "Terminal", {"no address here"});
        auto* wizard = startWizard();
        QCOMPARE(wizard->currentPage(), int(Wizard::General));
        QVERIFY(wizard->generalPage()->locationEdit()->text().isEmpty());
        QVERIFY(wizard->generalPage()->descriptionEdit()->text().isEmpty());
    }

    void twoAddressesAreOfferedInAddressOrder() {
        // Added in the opposite order to the one expected below, so a list that merely kept the
        // order in which windows were found would fail.
        m_windows.add(1, "Zeta Page", {"https://zeta.example/"});
        m_windows.add(2, "Alpha Page", {"Loading www.alpha.example/start now"});
        test::addCategory(*m_session, "Sites");
        // Differs from the address in the window only in letter case, which must still count as
        // the same address.
        test::addLocation(*m_session, "HTTPS://ZETA.example/", "Stored before", "Sites");
        auto* wizard = startWizard();
        QCOMPARE(wizard->currentPage(), int(Wizard::PickUrl));
        auto* list = wizard->candidateList();
        QCOMPARE(list->headerItem()->text(0), u"Browser Window"_s);
        QCOMPARE(list->headerItem()->text(1), u"URL"_s);
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), u"Loading www.alpha.example/start now"_s);
        QCOMPARE(list->topLevelItem(0)->text(1), u"Alpha Page"_s);
        // An address stored already (in any letter case) says so before it is picked.
        QCOMPARE(list->topLevelItem(1)->text(0), u"https://zeta.example/  (already stored)"_s);
        // The mark is kept as data under StoredRole besides the text and the italics, so code can
        // ask for it without reading the label.
        QVERIFY(list->topLevelItem(1)->data(0, Wizard::StoredRole).toBool());
        QVERIFY(list->topLevelItem(1)->font(0).italic());
        QVERIFY(!list->topLevelItem(0)->data(0, Wizard::StoredRole).toBool());
        QVERIFY(labelTexts(wizard).contains(u"Select the browser window to capture, then press Next."_s));
        QVERIFY(!wizard->backButton()->isEnabled());
        QVERIFY(wizard->nextButton()->isEnabled());

        // The address inside a status line is what the location gets.
        QCOMPARE(list->currentItem(), list->topLevelItem(0));
        wizard->nextButton()->click();
        QCOMPARE(wizard->currentPage(), int(Wizard::General));
        QCOMPARE(wizard->generalPage()->locationEdit()->text(), u"www.alpha.example/start"_s);
        QCOMPARE(wizard->generalPage()->descriptionEdit()->text(), u"Alpha Page"_s);
        // Back is on here, unlike with a single address, because the PickUrl page comes before
        // General.
        QVERIFY(wizard->backButton()->isEnabled());
        wizard->backButton()->click();
        QCOMPARE(wizard->currentPage(), int(Wizard::PickUrl));
    }

    // Next is held back on "General" until a stored category is there; on the last page Finish is
    // the default button and Next is off.
    void aStoredCategoryOpensTheWayOn() {
        // No windows are added, so the wizard opens directly on General with an empty category.
        auto* wizard = startWizard();
        auto* category = wizard->generalPage()->categoryCombo();
        QVERIFY(!wizard->nextButton()->isEnabled());
        category->setEditText(u"Nowhere"_s);
        QVERIFY(!wizard->nextButton()->isEnabled());
        // "news" is accepted for the stored category "News": letter case does not matter.
        // "Nowhere" is complete text as well but matches no category, so Next stayed off.
        category->setEditText(u"news"_s);
        QVERIFY(wizard->nextButton()->isEnabled());
        wizard->nextButton()->click();
        QCOMPARE(wizard->currentPage(), int(Wizard::SiteInfo));
        QVERIFY(!wizard->nextButton()->isEnabled());
        QVERIFY(wizard->finishButton()->isDefault());
        QVERIFY(!wizard->nextButton()->isDefault());
    }

    // Each row runs the test once with its own init and cleanup. Finish has to work from either
    // page, with the site information left empty when that page was skipped.
    void finishStoresTheLocation_data() {
        QTest::addColumn<bool>("onSiteInfo");
        QTest::newRow("from General") << false;
        QTest::newRow("from Site Info") << true;
    }
    void finishStoresTheLocation() {
        QFETCH(bool, onSiteInfo);
        m_windows.add(1, "Example - Chromium", {"https://example.com/"});
        // An open list shows the new location and counts it.
        auto* browse = new gui::LocationsBrowse(m_test->context());
        QVERIFY(browse->start());
        QCOMPARE(browse->statusText(), u"0 locations"_s);
        auto* wizard = startWizard();
        // Stays empty until the wizard reports its end, so the comparison with Completed also
        // fails if Finish left it running.
        std::optional<shell::Response> response;
        QObject::connect(wizard, &gui::ProcedureWindow::ended, wizard,
                         [&response](shell::Response given, std::int64_t) { response = given; });
        wizard->generalPage()->categoryCombo()->setEditText(u"Music"_s);
        if (onSiteInfo) {
            wizard->nextButton()->click();
            QTest::keyClicks(wizard->siteInfoEdit(), u"A page about examples"_s);
        }
        wizard->finishButton()->click();
        QCOMPARE(response, shell::Response::Completed);
        const auto stored = test::allRecords(m_session->locations());
        QCOMPARE(stored.size(), 1u);
        QCOMPARE(stored[0].Location.str(), "https://example.com/");
        QCOMPARE(stored[0].Description.str(), "Example");
        QCOMPARE(stored[0].Category.str(), "Music");
        QCOMPARE(stored[0].Keyword.str(), "https");
        QCOMPARE(stored[0].SiteInfo.str(), onSiteInfo ? "A page about examples" : "");
        QCOMPARE(stored[0].Validated, 0);
        // The open list may catch up only after events are processed, so this waits. The text also
        // switches to the singular for one location.
        QTRY_COMPARE(browse->statusText(), u"1 location"_s);
    }

    // The address picked is a stored duplicate in both rows. With the unknown category just one
    // message appears, the one about the category, so that check comes before the duplicate key is
    // reported; the second row has a valid category and gets as far as the key.
    void refusedFinishKeepsTheWizardOpen_data() {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown category") << u"Nowhere"_s << u"Field contents error"_s
                                          << u"The value of Category must be found in the Categories file."_s;
        QTest::newRow("stored address")
            << u"News"_s << u"Duplicate Key Error"_s
            << u"Adding this record creates a duplicate entry for the key: Site Location"_s;
    }
    void refusedFinishKeepsTheWizardOpen() {
        QFETCH(QString, category);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        test::addLocation(*m_session, "https://example.com/", "Stored", "News");
        m_windows.add(1, "Example", {"https://example.com/"});
        m_windows.add(2, "Other", {"https://other.example/"});
        auto* wizard = startWizard();
        wizard->candidateList()->setCurrentItem(wizard->candidateList()->topLevelItem(0));
        wizard->nextButton()->click();
        wizard->generalPage()->categoryCombo()->setEditText(category);
        // Next is held back for an unknown category, but Finish can be pressed and answers with a
        // message.
        wizard->finishButton()->click();
        QVERIFY(wizard->isRunning());
        QCOMPARE(wizard->currentPage(), int(Wizard::General));
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), 1u);
        QCOMPARE(QString::fromStdString(shown[0].caption), caption);
        QCOMPARE(QString::fromStdString(shown[0].text), text);
        // Only the record stored by the test itself is there: a refused Finish leaves nothing
        // behind.
        QCOMPARE(test::allRecords(m_session->locations()).size(), 1u);
    }

    // Return presses the default button (Next, on the last page Finish); Escape cancels.
    void returnGoesOnAndEscapeCancels() {
        m_windows.add(1, "One", {"https://one.example/"});
        m_windows.add(2, "Two", {"https://two.example/"});
        auto* wizard = startWizard();
        std::optional<shell::Response> response;
        QObject::connect(wizard, &gui::ProcedureWindow::ended, wizard,
                         [&response](shell::Response given, std::int64_t) { response = given; });
        // Moves from the first address to the second, so the location checked below proves that
        // Return took the current entry.
        QTest::keyClick(wizard->candidateList(), Qt::Key_Down);
        QTest::keyClick(wizard->candidateList(), Qt::Key_Return);
        QCOMPARE(wizard->currentPage(), int(Wizard::General));
        QCOMPARE(wizard->generalPage()->locationEdit()->text(), u"https://two.example/"_s);
        auto* location = wizard->generalPage()->locationEdit();
        // Next is off without a stored category, and Return must not get past that: the page stays
        // the same.
        QTest::keyClick(location, Qt::Key_Return);
        // No stored category yet.
        QCOMPARE(wizard->currentPage(), int(Wizard::General));
        wizard->generalPage()->categoryCombo()->setEditText(u"News"_s);
        QTest::keyClick(location, Qt::Key_Return);
        QCOMPARE(wizard->currentPage(), int(Wizard::SiteInfo));
        // Pressed inside the site information editor, so the key has to reach the wizard from
        // there. Address and category are filled in by now, yet cancelling stores nothing.
        QTest::keyClick(wizard->siteInfoEdit(), Qt::Key_Escape);
        QCOMPARE(response, shell::Response::Cancelled);
        QVERIFY(test::allRecords(m_session->locations()).empty());
    }

    void startsByNameAndFromTheBrowseToolbar() {
        // The name "Wizard:NewURL" has to be registered before openProcedure can find it.
        gui::registerLocationsProcedures(m_test->context());
        m_windows.add(1, "Example", {"https://example.com/"});
        m_test->context().openProcedure("Wizard:NewURL");
        auto* fromMenu = test::openWindow<Wizard>(*m_host);
        QVERIFY(fromMenu != nullptr);
        // Ends the first wizard, so that the next search of the host is meant to find the one
        // started from the toolbar.
        fromMenu->cancel();

        auto* browse = new gui::LocationsBrowse(m_test->context());
        QVERIFY(browse->start());
        browse->button(u"toolCapture"_s)->click();
        auto* wizard = test::openWindow<Wizard>(*m_host);
        QVERIFY(wizard != nullptr);
        // The browse is disabled while the wizard it called is running, and enabled again once
        // Finish has ended it.
        QVERIFY(!browse->isEnabled());
        wizard->generalPage()->categoryCombo()->setEditText(u"News"_s);
        wizard->finishButton()->click();
        QVERIFY(browse->isEnabled());
        const auto stored = test::allRecords(m_session->locations());
        QCOMPARE(stored.size(), 1u);
        // After the wizard ends, the browse stands on the location just stored, found by its row
        // id.
        QCOMPARE(browse->currentId(), stored[0].identity.rowId);
    }

private:
    // The callback given here does nothing; tests that need the outcome connect to the ended
    // signal of the returned wizard. Fill m_windows before calling this. The caller does not
    // delete the wizard: cleanup closes the windows left in the host.
    Wizard* startWizard() {
        auto* wizard = new Wizard(m_test->context());
        gui::FormWindow::call(wizard, nullptr, [](shell::Response, std::int64_t) {});
        return wizard;
    }

    static QStringList labelTexts(const QWidget* window) { return test::labelTexts(window); }

    // Optional members let init and cleanup build and drop these for each test. The session is
    // opened on the store of m_test, so it must be the first to go.
    std::optional<test::GuiTestContext> m_test;
    std::optional<test::MdiHost> m_host;
    std::optional<store::Session> m_session;
    test::FakeWindowSource m_windows;
};

QTEST_MAIN(TestNewLocationWizard)
#include "TestNewLocationWizard.moc"
