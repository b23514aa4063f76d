/*
 * Drives a small record form through insert, change and delete against a real store, and checks
 * what the user is told, what is stored and what the caller gets back. Messages do not wait for a
 * user: the test context records them and gives queued answers, so a test queues its answer before
 * the action that asks. Forms are either started directly, when only their own state matters, or
 * run through FormWindow::call, which reports a response and a row id to a callback. Stored
 * results are read back through a separate session on the same store.
 */
#include "gui/shell/QtStrings.h"
#include "gui/shell/RecordForm.h"
#include "support/GuiTestContext.h"
#include "support/MdiHost.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;
using store::LocationsRecord;

namespace {

// A location form as the locations subsystem builds one: two required fields.
class LocationForm final : public gui::RecordForm<LocationsRecord> {
public:
    // The request and the row id go straight to the base class, which runs the form. This class
    // supplies only the three fields and the way they map to the record.
    LocationForm(gui::ProgramContext& context, shell::Request request, std::int64_t id)
        : RecordForm(context, "UpdateQUORVA", request, id)
        , m_location(new QLineEdit(this))
        , m_description(new QLineEdit(this))
        , m_category(new QLineEdit(this)) {
        m_location->setObjectName(u"location"_s);
        m_category->setObjectName(u"category"_s);
        // Location and category are marked, description is not, so an empty description does not
        // stop OK.
        gui::RequiredFieldCheck::markRequired(m_location);
        gui::RequiredFieldCheck::markRequired(m_category);
        auto* layout = new QFormLayout(this);
        layout->addRow(u"&Location:"_s, m_location);
        layout->addRow(u"&Description:"_s, m_description);
        layout->addRow(u"&Category:"_s, m_category);
        // Both buttons belong to the base class and are only placed here. The tests click these
        // same buttons.
        layout->addRow(okButton(), cancelButton());
    }
    // Serves two callers: recordToScreen uses it to show a record, and the tests use it in place
    // of typing.
    void fill(const QString& location, const QString& description, const QString& category) {
        m_location->setText(location);
        m_description->setText(description);
        m_category->setText(category);
    }
    QLineEdit* location() const { return m_location; }
    QLineEdit* category() const { return m_category; }
    // Set by a test to make acceptFields fail, which shows whether that check or the
    // required-field check comes first.
    bool refuseFields = false;

protected:
    // The counterpart of screenToRecord. A field added to the form has to appear in both, or its
    // value is lost in one direction.
    void recordToScreen() override {
        fill(gui::toQt(record().Location.str()), gui::toQt(record().Description.str()),
             gui::toQt(record().Category.str()));
    }
    void screenToRecord() override {
        record().Location = gui::toStd(m_location->text());
        record().Description = gui::toStd(m_description->text());
        record().Category = gui::toStd(m_category->text());
    }
    bool acceptFields() override { return !refuseFields; }

private:
    QLineEdit* m_location;
    QLineEdit* m_description;
    QLineEdit* m_category;
};

using Result = std::optional<std::pair<shell::Response, std::int64_t>>;

} // namespace

class TestFormWindow final : public QObject {
    Q_OBJECT
private slots:
    // The host must be known to the context before a form runs. The "News" category is stored
    // before the location that uses it. The stored location is kept with its row id, through which
    // the tests open it and read it again.
    void init() {
        m_test.emplace();
        m_host.emplace();
        m_test->context().setHost(&*m_host);
        m_session.emplace(m_test->store());
        test::addCategory(*m_session, "News");
        m_existing = test::addLocation(*m_session, "https://news.example/", "News site", "News");
    }
    // The session works on the store owned by the test context, so it has to end before the
    // context does.
    void cleanup() {
        m_session.reset();
        m_host.reset();
        m_test.reset();
    }

    // The enum travels through the data table as int, a type that Qt Test already knows, and is
    // cast back in the test.
    void titleFollowsTheRequest_data() {
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("title");
        QTest::newRow("insert") << int(shell::Request::Insert) << u"Adding a Record"_s;
        QTest::newRow("change") << int(shell::Request::Change) << u"Changing a Record"_s;
    }
    void titleFollowsTheRequest() {
        QFETCH(int, request);
        QFETCH(QString, title);
        auto* form = new LocationForm(m_test->context(), shell::Request(request), m_existing.identity.rowId);
        QVERIFY(form->start());
        QCOMPARE(form->windowTitle(), title);
        form->cancel();
    }

    // A delete shows the confirmation only; No keeps the record.
    void deleteAsksOnly_data() {
        // Yes ends as Completed with the record gone, No ends as Cancelled with the record still
        // there.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("response");
        QTest::addColumn<bool>("kept");
        QTest::newRow("yes") << int(shell::MessageAnswer::Yes) << int(shell::Response::Completed) << false;
        QTest::newRow("no") << int(shell::MessageAnswer::No) << int(shell::Response::Cancelled) << true;
    }
    void deleteAsksOnly() {
        QFETCH(int, answer);
        QFETCH(int, response);
        QFETCH(bool, kept);
        // Queued before the call because the question is asked, and the result delivered, before
        // call returns.
        m_test->messages().queueAnswer(shell::MessageAnswer(answer));
        // A QPointer becomes null when the form is destroyed. Deletion may wait for the event
        // loop, so the check further down retries instead of looking once.
        QPointer<LocationForm> form =
            new LocationForm(m_test->context(), shell::Request::Delete, m_existing.identity.rowId);
        // Stays empty until the callback runs, so a call that never reports is told apart from one
        // that reports Cancelled.
        Result result;
        gui::FormWindow::call(form, nullptr,
                              [&result](shell::Response r, std::int64_t id) { result.emplace(r, id); });
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"Confirm Delete"});
        QVERIFY(result.has_value());
        QCOMPARE(int(result->first), response);
        // No child window remains in the host after the delete.
        QVERIFY(m_host->area().subWindowList().isEmpty());
        QTRY_VERIFY(form.isNull());
        LocationsRecord found;
        store::TableUse use(m_session->locations());
        // The fetch succeeds only while the row exists, so the comparison turns its outcome into
        // the expected "kept" flag.
        QCOMPARE(m_session->locations().fetchById(m_existing.identity.rowId, found) == store::StoreResult::Ok,
                 kept);
    }

    void okChecksRequiredFieldsFirst() {
        // Qt reports a focus widget only while the application has the focus, so without this wait
        // the focus check below could see null.
        QVERIFY(m_host->waitActive());
        auto* form = new LocationForm(m_test->context(), shell::Request::Insert, 0);
        form->start();
        form->fill(u"https://new.example/"_s, u"New"_s, QString());
        // Now two checks would refuse: the empty category and acceptFields. The single "Missing
        // Information" message shows that the required fields stopped the save first.
        form->refuseFields = true;
        form->okButton()->click();
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].caption, "Missing Information");
        QCOMPARE(shown[0].text, "\"Category\" must be entered.");
        // The focus moves to the field that is missing, ready for the user to fill in.
        QCOMPARE(QApplication::focusWidget(), form->category());
        QVERIFY(form->isRunning());
    }

    void insertStoresAndHandsBackTheRecord() {
        auto* caller = new QWidget;
        caller->show();
        auto* form = new LocationForm(m_test->context(), shell::Request::Insert, 0);
        Result result;
        gui::FormWindow::call(form, caller,
                              [&result](shell::Response r, std::int64_t id) { result.emplace(r, id); });
        // The caller is disabled while the form it called is open, and is enabled again once the
        // result has been handed back.
        QVERIFY(!caller->isEnabled());
        form->fill(u"https://new.example/"_s, u"New"_s, u"News"_s);
        form->okButton()->click();
        QVERIFY(result.has_value());
        QCOMPARE(result->first, shell::Response::Completed);
        QVERIFY(caller->isEnabled());
        LocationsRecord stored;
        store::TableUse use(m_session->locations());
        // The form was started with row id 0, so the id in the result is the one given to the new
        // row. Fetching by it proves that it names the stored record.
        QCOMPARE(m_session->locations().fetchById(result->second, stored), store::StoreResult::Ok);
        QCOMPARE(stored.Location.str(), "https://new.example/");
        // The widget has no parent that would delete it.
        delete caller;
    }

    // A refused save leaves the form open with the message shown; field checks refuse first.
    void refusedSaveKeepsTheFormOpen_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("caption");
        // The location differs from the stored one only in the case of "NEWS", so this row also
        // shows that the key ignores case. The second row uses a new location with a category that
        // was never stored.
        QTest::newRow("duplicate key") << u"https://NEWS.example/"_s << u"News"_s << u"Duplicate Key Error"_s;
        QTest::newRow("unknown category")
            << u"https://other.example/"_s << u"Sport"_s << u"Field contents error"_s;
    }
    void refusedSaveKeepsTheFormOpen() {
        QFETCH(QString, location);
        QFETCH(QString, category);
        QFETCH(QString, caption);
        auto* form = new LocationForm(m_test->context(), shell::Request::Insert, 0);
        form->start();
        form->fill(location, u"Again"_s, category);
        form->okButton()->click();
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{caption.toStdString()});
        // The form is still running after the refusal, so the entries can be corrected. It is then
        // cancelled to end it.
        QVERIFY(form->isRunning());
        form->cancel();
    }

    // A record that someone else changed since the form read it is not overwritten.
    void changedMeanwhileIsNotOverwritten() {
        auto* form = new LocationForm(m_test->context(), shell::Request::Change, m_existing.identity.rowId);
        form->start();
        // Confirms that the form has read the record before it is changed behind its back. In the
        // other order the form would hold the new version and there would be no conflict.
        QCOMPARE(form->location()->text(), u"https://news.example/"_s);
        {
            store::TableUse use(m_session->locations());
            // A copy of the record as first stored, written through the test's own session. It
            // plays the part of the other station.
            auto other = m_existing;
            other.Description = "Changed elsewhere";
            QCOMPARE(m_session->locations().update(other), store::StoreResult::Ok);
        }
        form->fill(u"https://news.example/"_s, u"Mine"_s, u"News"_s);
        form->okButton()->click();
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].caption, "Record Was Not Updated");
        QCOMPARE(shown[0].text, "This record was changed by another station.");
        QVERIFY(form->isRunning());
        LocationsRecord stored;
        store::TableUse use(m_session->locations());
        QCOMPARE(m_session->locations().fetchById(m_existing.identity.rowId, stored), store::StoreResult::Ok);
        // Looks at the store as well as the message: "Mine" must not have replaced the other
        // station's text.
        QCOMPARE(stored.Description.str(), "Changed elsewhere");
        form->cancel();
    }

    void cancelStoresNothing() {
        auto* form = new LocationForm(m_test->context(), shell::Request::Change, m_existing.identity.rowId);
        Result result;
        gui::FormWindow::call(form, nullptr,
                              [&result](shell::Response r, std::int64_t id) { result.emplace(r, id); });
        // Only the description differs from what was read. That is enough for the form to ask
        // before it drops the changes.
        form->fill(u"https://news.example/"_s, u"Mine"_s, u"News"_s);
        form->cancelButton()->click();
        QCOMPARE(result->first, shell::Response::Cancelled);
        LocationsRecord stored;
        store::TableUse use(m_session->locations());
        QCOMPARE(m_session->locations().fetchById(m_existing.identity.rowId, stored), store::StoreResult::Ok);
        QCOMPARE(stored.Description.str(), "News site");
        // The changes on the screen were asked about first (Yes, the default, lets them go).
        QCOMPARE(m_test->messages().captions(), std::vector<std::string>{"Changes will be lost!"});
    }

private:
    // Declared in the order of construction, so destruction without cleanup would also take the
    // session first and the context last.
    std::optional<test::GuiTestContext> m_test;
    std::optional<test::MdiHost> m_host;
    std::optional<store::Session> m_session;
    LocationsRecord m_existing;
};

QTEST_MAIN(TestFormWindow)
#include "TestFormWindow.moc"
