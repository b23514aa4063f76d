/*
 * Drives the report wizard as a user would, from its column list and sort order through the query
 * question to the preview. Choices travel through the ini file: tests write WizardChoices before
 * opening the wizard and read them back after it was accepted. Message boxes are answered from a
 * queue, so an answer has to be queued before the step that asks. Once accepted, the report is
 * made in the background behind a progress window, and the cancel test holds that run at a known
 * row with a row observer and two semaphores.
 */
#include "ReportsTestContext.h"
#include "gui/reports/QueryWizard.h"
#include "gui/reports/ReportPreview.h"
#include "gui/reports/ReportWizard.h"
#include "gui/reports/WizardReportRun.h"
#include "gui/shell/ProcessWindow.h"
#include "shell/IniFile.h"
#include "store/Table.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <optional>
#include <semaphore>

using namespace Qt::StringLiterals;
using namespace qv;
using shell::MessageAnswer;

namespace {

QStringList itemTexts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        texts.push_back(list->item(row)->text());
    }
    return texts;
}

// Leaves exactly one row selected and current, since the wizard's buttons act on the selection. A
// failing QVERIFY returns from this helper only; the test is marked as failed but its caller goes
// on.
void select(QListWidget* list, const QString& text) {
    list->clearSelection();
    const auto found = list->findItems(text, Qt::MatchExactly);
    QVERIFY(!found.isEmpty());
    found.front()->setSelected(true);
    list->setCurrentItem(found.front());
}

// The query wizard is a top-level window and not part of the multi-document area, so host.window()
// is not used for it. Hidden ones are passed over because a closed wizard may still await
// deletion. Gives null when none is open.
gui::QueryWizard* openQueryWizard() {
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* wizard = qobject_cast<gui::QueryWizard*>(widget);
            wizard != nullptr && wizard->isVisible()) {
            return wizard;
        }
    }
    return nullptr;
}

} // namespace

// Lets a vector of answers be a column of test data, for addColumn and QFETCH.
Q_DECLARE_METATYPE(std::vector<shell::MessageAnswer>)

class TestReportWizard final : public QObject {
    Q_OBJECT
private slots:
    void init() { m_reports.emplace(); }
    void cleanup() {
        // The observer is static and refers to semaphores on the stack of a test, so it is removed
        // before anything else.
        gui::WizardReportRun::setRowObserver(nullptr);
        // The context closes only the windows in its multi-document area; query wizards left open
        // by a failed test are closed here, before the services go away.
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<gui::QueryWizard*>(widget) != nullptr) {
                widget->close();
            }
        }
        m_reports.reset();
    }

    // The columns, the order and the report text, as remembered, chosen and remembered again.
    void choicesAreShownChangedAndRemembered() {
        // setFocus() takes effect only in an active window, and the Return key further down is
        // meant for the focused field.
        QVERIFY(m_reports->host.waitActive());
        test::addLocations(m_reports->session, 5);
        const auto& ini = m_reports->test.context().quorvaIni();
        const reports::WizardChoices before{.columns = {"URL:Rating", "URL:Location"},
                                            .order = "-URL:Rating,UPPER(URL:Description),UPPER(URL:Location)",
                                            .reportText = "Mine"};
        // Must be written before the wizard opens, because it shows what it finds in the ini file.
        QVERIFY(before.write(ini));
        m_reports->test.context().openProcedure("ReportWizard");
        auto* wizard = m_reports->host.window<gui::ReportWizard>();
        QVERIFY(wizard != nullptr);
        QCOMPARE(wizard->windowTitle(), u"Report Wizard"_s);
        QCOMPARE(itemTexts(wizard->reportColumns()), (QStringList{u"Rating"_s, u"Location"_s}));
        // The two columns already in the report are left out of the available fields.
        QCOMPARE(wizard->availableFields()->count(), 13);
        QCOMPARE(wizard->availableFields()->item(0)->text(), u"Category"_s);
        // The remembered expression is recognised as the named order "Rating" and not shown as a
        // composed one.
        QCOMPARE(wizard->sortChoice()->currentText(), u"Rating"_s);
        QCOMPARE(wizard->reportText()->text(), u"Mine"_s);

        // Starting from Rating and Location, the steps add Comments, move Location up and remove
        // Rating, which leaves Location and Comments.
        select(wizard->availableFields(), u"Comments"_s);
        wizard->button(u"addButton"_s)->click();
        select(wizard->reportColumns(), u"Location"_s);
        wizard->button(u"upButton"_s)->click();
        select(wizard->reportColumns(), u"Rating"_s);
        wizard->button(u"removeButton"_s)->click();
        QCOMPARE(itemTexts(wizard->reportColumns()), (QStringList{u"Location"_s, u"Comments"_s}));
        // A removed column goes back to a place inside the list of 13, index 10, and not to its
        // end.
        QCOMPARE(wizard->availableFields()->item(10)->text(), u"Rating"_s);

        // A named order, then one composed from it.
        wizard->sortChoice()->setCurrentIndex(3);
        // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the
        // test emits it.
        Q_EMIT wizard->sortChoice()->activated(3);
        QCOMPARE(wizard->orderExpression()->text(), u"UPPER(URL:Category),UPPER(URL:Location)"_s);
        auto* field = wizard->findChild<QComboBox*>(u"termField"_s);
        field->setCurrentIndex(field->findText(u"Last Visit"_s));
        // Descending puts a minus before the new term, which is appended to the expression of the
        // named order.
        wizard->findChild<QAbstractButton*>(u"descending"_s)->setChecked(true);
        wizard->button(u"termButton"_s)->click();
        QCOMPARE(wizard->orderExpression()->text(),
                 u"UPPER(URL:Category),UPPER(URL:Location),-URL:LastVisit"_s);
        // The extended expression no longer equals a named order, so the choice changes by itself.
        QCOMPARE(wizard->sortChoice()->currentText(), u"Composed order"_s);
        QTest::keyClicks(wizard->reportText(), u" and more than forty characters in all of it"_s);
        // "Mine" and the 44 typed characters would make 48; the field stops at 40.
        QCOMPARE(wizard->reportText()->text().size(), 40);

        m_reports->test.messages().queueAnswer(MessageAnswer::No); // no query
        wizard->reportText()->setFocus();
        QTest::keyClick(wizard->reportText(), Qt::Key_Return);
        // Read right after the key press, so the choices must be saved by the time the accepted
        // wizard returns.
        const auto remembered = reports::WizardChoices::read(ini);
        QCOMPARE(remembered.columns, (std::vector<std::string>{"URL:Location", "URL:Comments"}));
        QCOMPARE(remembered.order, "UPPER(URL:Category),UPPER(URL:Location),-URL:LastVisit");
        QCOMPARE(remembered.reportText.size(), 40u);
        QTRY_VERIFY(m_reports->host.window<gui::ReportWizard>() == nullptr);
        QTRY_VERIFY(m_reports->host.window<gui::ReportPreview>() != nullptr);
    }

    // Both refusals happen in one wizard, which has to stay open after each and keep working.
    void okRefusesNoColumnsAndAnUnknownOrder() {
        QVERIFY(m_reports->host.waitActive());
        m_reports->test.context().openProcedure("ReportWizard");
        auto* wizard = m_reports->host.window<gui::ReportWizard>();
        wizard->reportColumns()->selectAll();
        wizard->button(u"removeButton"_s)->click();
        wizard->accept();
        // Puts all fields back into the report, so that only the sort order is left to refuse.
        wizard->availableFields()->selectAll();
        wizard->button(u"addButton"_s)->click();
        wizard->orderExpression()->setText(u"UPPER(URL:Colour)"_s);
        wizard->accept();
        QVERIFY(wizard->isRunning());
        const auto shown = m_reports->test.messages().shown();
        QCOMPARE(shown.size(), 2u);
        QCOMPARE(shown[0].text, "Choose at least one column for the report.");
        QCOMPARE(shown[1].caption, "Invalid Sort Order");
        // The position is that of the term, beginning with UPPER; the field name inside it starts
        // at character 7.
        QCOMPARE(shown[1].text, "Character 1: unknown field URL:Colour");
        wizard->reportText()->setFocus();
        QTest::keyClick(wizard->reportText(), Qt::Key_Escape);
        QTRY_VERIFY(m_reports->host.window<gui::ReportWizard>() == nullptr);
    }

    // Yes to the query question, a query in the query dialog, and the preview of what it lets through.
    void queryNarrowsTheReport() {
        // Of these 40 records, 12 have a rating of 7 or more and are expected in the preview.
        test::addLocations(m_reports->session, 40);
        const reports::WizardChoices before{.columns = {"URL:Location", "URL:Rating"},
                                            .order = "-URL:Rating"};
        QVERIFY(before.write(m_reports->test.context().quorvaIni()));
        m_reports->test.messages().queueAnswer(MessageAnswer::Yes);
        m_reports->test.context().openProcedure("ReportWizard");
        m_reports->host.window<gui::ReportWizard>()->accept();
        // accept() has asked the question by the time it returns, and the queued Yes leads to the
        // query wizard.
        const auto question = m_reports->test.messages().shown().at(0);
        QCOMPARE(question.caption, "Query Wizard");
        QCOMPARE(question.text,
                 "Would you like to apply a query to this report (answer No to print all records)?");
        QCOMPARE(question.buttons, shell::MessageButtons::YesNo);
        auto* query = openQueryWizard();
        QVERIFY(query != nullptr);
        query->setManual(true);
        query->manualText()->setPlainText(u"URL:Rating >= 7"_s);
        query->finish();
        QTRY_VERIFY(m_reports->host.window<gui::ReportPreview>() != nullptr);
        auto* preview = m_reports->host.window<gui::ReportPreview>();
        QCOMPARE(preview->windowTitle(), u"Print Preview - Internet Locations (URLs)"_s);
        QCOMPARE(preview->document().rowCount(), 12u);
        const auto& texts = preview->shownPage().texts;
        // With the order "-URL:Rating" the highest ratings come first, so a text that is exactly
        // "9" has to be on the page shown.
        const auto firstNine = std::find_if(texts.begin(), texts.end(), [](const reports::PrintedText& text) {
            return !text.lines.empty() && text.lines.front() == "9";
        });
        QVERIFY(firstNine != texts.end());
        QCOMPARE(reports::WizardChoices::read(m_reports->test.context().quorvaIni()).query,
                 "URL:Rating >= 7");
        // Only the query question was shown, so the query ran without a complaint.
        QCOMPARE(m_reports->test.messages().shown().size(), 1u);
    }

    // The query comes from the remembered choices: the test finishes the query wizard without
    // typing anything. No record passes "URL:Rating > 50", so a note takes the place of the
    // preview.
    void queryMatchingNothingHasNothingToPreview() {
        test::addLocations(m_reports->session, 5);
        const reports::WizardChoices before{.query = "URL:Rating > 50"};
        QVERIFY(before.write(m_reports->test.context().quorvaIni()));
        m_reports->test.messages().queueAnswer(MessageAnswer::Yes);
        m_reports->test.context().openProcedure("ReportWizard");
        m_reports->host.window<gui::ReportWizard>()->accept();
        auto* query = openQueryWizard();
        QVERIFY(query != nullptr);
        QSignalSpy ended(query, &QObject::destroyed);
        query->finish();
        // The first message is the query question, so the note is the second, at index 1.
        QTRY_COMPARE(m_reports->test.messages().shown().size(), 2u);
        const auto nothing = m_reports->test.messages().shown().at(1);
        QCOMPARE(nothing.caption, "NOTE...");
        QCOMPARE(nothing.text, "Nothing to Preview.");
        QCOMPARE(nothing.icon, shell::MessageIcon::Information);
        QVERIFY(m_reports->host.window<gui::ReportPreview>() == nullptr);
    }

    // "answers" are given in the order of the questions. No to the first lets all 600 rows through
    // without a second question; Ignore to the second also goes on to 600.
    void cancelAsksWhetherToStopAndToPreview_data() {
        QTest::addColumn<std::vector<MessageAnswer>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("previewed"); // rows in the preview; 0 for "Nothing to Preview."
        QTest::newRow("go on") << std::vector{MessageAnswer::No} << 1 << 600;
        // The run is held at 256 rows while the questions are answered. The stop takes hold at the
        // next multiple, so the preview has 512 rows.
        QTest::newRow("stop, preview so far")
            << std::vector{MessageAnswer::Yes, MessageAnswer::Yes} << 2 << 512;
        QTest::newRow("stop, no preview") << std::vector{MessageAnswer::Yes, MessageAnswer::No} << 2 << 0;
        QTest::newRow("ignore") << std::vector{MessageAnswer::Yes, MessageAnswer::Ignore} << 2 << 600;
    }
    // Cancel while records are being placed on pages: stop? and then: preview what was made?
    void cancelAsksWhetherToStopAndToPreview() {
        QFETCH(std::vector<MessageAnswer>, answers);
        QFETCH(int, questions);
        QFETCH(int, previewed);
        test::addLocations(m_reports->session, 600);
        // The run releases "reached" when it arrives at the chosen row and then waits for "goOn".
        // This needs the observer to be called on another thread than the test's, which blocks on
        // "reached" meanwhile.
        std::binary_semaphore reached{0};
        std::binary_semaphore goOn{0};
        gui::WizardReportRun::setRowObserver([&](std::size_t rows) {
            // Compared for equality, so the run waits once; goOn is released once as well.
            if (rows == 256) {
                reached.release();
                goOn.acquire();
            }
        });
        m_reports->test.messages().queueAnswer(MessageAnswer::No); // no query
        m_reports->test.context().openProcedure("ReportWizard");
        m_reports->host.window<gui::ReportWizard>()->accept();
        auto* progress = m_reports->host.window<gui::ProcessWindow>();
        QVERIFY(progress != nullptr);
        QCOMPARE(progress->windowTitle(), u"Generating Report"_s);
        QVERIFY(reached.try_acquire_for(std::chrono::seconds(20)));
        // Drops the query question, so that index 0 below is the first question about cancelling.
        m_reports->test.messages().clear();
        for (const auto answer : answers) {
            m_reports->test.messages().queueAnswer(answer);
        }
        // The questions are asked and answered inside cancel(). Only after that may the run go on,
        // or it could finish before the decision.
        progress->cancel();
        goOn.release();
        const auto asked = m_reports->test.messages().shown();
        QCOMPARE(static_cast<int>(asked.size()), questions);
        QCOMPARE(asked[0].caption, "Question");
        QCOMPARE(asked[0].text, "Are you sure you want to CANCEL this Report?");
        QCOMPARE(asked[0].defaultAnswer, MessageAnswer::No);
        if (questions > 1) {
            QCOMPARE(asked[1].text, "Report Cancellation Requested!\n\nPreview Report generated so far?");
            QCOMPARE(asked[1].buttons, shell::MessageButtons::YesNoIgnore);
        }
        if (previewed > 0) {
            QTRY_VERIFY(m_reports->host.window<gui::ReportPreview>() != nullptr);
            QCOMPARE(static_cast<int>(m_reports->host.window<gui::ReportPreview>()->document().rowCount()),
                     previewed);
        } else {
            // Without a preview the note follows the questions: two questions make three messages.
            QTRY_COMPARE(static_cast<int>(m_reports->test.messages().shown().size()), questions + 1);
            QCOMPARE(m_reports->test.messages().shown().back().text, "Nothing to Preview.");
            QVERIFY(m_reports->host.window<gui::ReportPreview>() == nullptr);
        }
    }

private:
    // Rebuilt for each data row too, so every row starts with its own 600 records and an empty
    // message list.
    std::optional<test::ReportsTestContext> m_reports;
};

QTEST_MAIN(TestReportWizard)
#include "TestReportWizard.moc"
