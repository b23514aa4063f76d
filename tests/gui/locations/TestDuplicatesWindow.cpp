#include "LocationsTestSupport.h"
#include "gui/locations/DuplicatesModel.h"
#include "gui/locations/DuplicatesWindow.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/shell/ProgramContext.h"

#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;
using namespace qv;

class TestDuplicatesWindow final : public QObject {
    Q_OBJECT
private slots:
    // The order counts: the context needs the host before a window can open in it, and the session
    // is opened on the store that m_test owns. The category comes last because add() files its
    // rows under "News".
    void init() {
        m_test.emplace();
        m_host.emplace();
        m_test->context().setHost(&*m_host);
        QVERIFY(m_host->waitActive());
        m_session.emplace(m_test->store());
        test::addCategory(*m_session, "News");
    }
    // Windows go first, while the context, host and session they may use still exist. The login
    // question is static, so one set by a test would otherwise answer in the next. The members are
    // then released in the reverse of the order init() built them.
    void cleanup() {
        for (auto* child : m_host->area().subWindowList()) {
            child->close();
        }
        // close() may only schedule a deletion. Sending the deferred deletes here destroys the
        // windows before the objects below are reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gui::DuplicatesWindow::setLoginQuestion(nullptr);
        m_session.reset();
        m_host.reset();
        m_test.reset();
    }

    // The search runs behind its progress window; the groups show with the default pick checked,
    // Space checks another, and Merge (Return) makes the group one location that open lists show.
    void findsTheGroupsAndMergesTheCheckedOne() {
        add("https://www.example.org", "Example", 4);
        add("http://example.org/", "The example site", 2);
        add("https://example.org/?utm_source=mail", "", 0, "from the mail");
        add("http://other.example/", "Other");
        add("https://other.example/index.html", "Other again");
        add("http://alone.example/", "Alone");
        // The list is opened before the merge so that the end of the test can show it following a
        // change made in another window.
        auto* browse = new gui::LocationsBrowse(m_test->context());
        browse->start();
        QCOMPARE(browse->model()->rowCount(), 5); // the description order leaves out the blank one

        auto* window = openGroups();
        QCOMPARE(window->model()->groupCount(), 2);
        QCOMPARE(window->statusText(), u"2 groups, 0 locations merged away"_s);
        auto* view = window->groupsView();
        const auto group = window->model()->groupIndex(0);
        QCOMPARE(group.data().toString(), u"example.org/  (3 locations)"_s);
        QCOMPARE(checkedRow(window, 0), 0); // the longest description
        QCOMPARE(window->model()->index(0, gui::DuplicatesModel::Location, group).data().toString(),
                 u"http://example.org/"_s);

        view->setFocus();
        view->setCurrentIndex(window->model()->index(2, 0, group));
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(checkedRow(window, 0), 2);
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(window->model()->groupCount(), 1);
        QCOMPARE(window->statusText(), u"1 groups, 2 locations merged away"_s);

        // Six locations less two merged away leave four. The checked row gives address and
        // description, even though another description is longer, while the comment comes from a
        // member that is merged away.
        const auto stored = test::allRecords(m_session->locations());
        QCOMPARE(stored.size(), std::size_t{4});
        const auto& merged = stored.back();
        QCOMPARE(merged.Location.str(), std::string("https://www.example.org"));
        QCOMPARE(merged.Description.str(), std::string("Example"));
        QCOMPARE(merged.Rating, 4);
        QCOMPARE(merged.Comments.str(), std::string("from the mail"));
        // The list showed five rows, as the member without description was not among them. Losing
        // "The example site" makes four.
        QTRY_COMPARE(browse->model()->rowCount(), 4);
    }

    void differentPasswordsAskWhoseLogInStays() {
        add("http://example.org/", "Kept", 0, {}, "one");
        add("https://example.org/", "", 0, {}, "two");
        std::vector<std::string> offered;
        // The function takes the place of the question to the user. It answers with an index into
        // members(), not with a password, so passwordChoices()[1] selects the record holding
        // "two". The description still comes from the checked record, "Kept".
        gui::DuplicatesWindow::setLoginQuestion(
            [&offered](QWidget*, const locations::DuplicateMerge& merge) -> std::optional<std::size_t> {
                for (const auto member : merge.passwordChoices()) {
                    offered.push_back(merge.members()[member].Password.str());
                }
                return merge.passwordChoices()[1];
            });
        auto* window = openGroups();
        window->mergeCurrent();
        QCOMPARE(offered, (std::vector<std::string>{"one", "two"}));
        const auto stored = test::allRecords(m_session->locations());
        QCOMPARE(stored.size(), std::size_t{1});
        QCOMPARE(stored.front().Description.str(), std::string("Kept"));
        QCOMPARE(stored.front().Password.str(), std::string("two"));
    }

    // Merge All asks once; groups whose passwords differ stay for the user, Skip leaves a group.
    void mergeAllAsksOnceAndLeavesThePasswordQuestionsToTheUser() {
        add("http://a.example/", "A");
        add("https://a.example/", "A2");
        add("http://b.example/", "B", 0, {}, "one");
        add("https://b.example/", "B2", 0, {}, "two");
        add("http://c.example/", "C");
        add("https://c.example/", "C2");
        auto* window = openGroups();
        QCOMPARE(window->model()->groupCount(), 3);
        // Group 2 is c.example. Skipping it takes it out of the window but leaves both its records
        // stored, so mergeAll() meets the a and b groups only.
        window->groupsView()->setCurrentIndex(window->model()->groupIndex(2));
        window->skipCurrent();
        QCOMPARE(window->model()->groupCount(), 2);
        // The answer has to be waiting before mergeAll() asks.
        m_test->messages().queueAnswer(shell::MessageAnswer::Yes);
        window->mergeAll();
        QTRY_VERIFY(window->isEnabled());
        QTRY_COMPARE(window->model()->groupCount(), 1);
        QCOMPARE(window->model()->group(0).normal, std::string("b.example/"));
        const auto shown = m_test->messages().shown();
        QCOMPARE(shown.size(), std::size_t{2});
        QCOMPARE(shown[1].text,
                 std::string("1 groups merged, 1 locations merged away. 1 groups whose passwords "
                             "differ are left to merge one at a time."));
        // Six records less the one merged from a.example: the skipped pair and the pair with
        // differing passwords are intact.
        QCOMPARE(test::allRecords(m_session->locations()).size(), std::size_t{5});
    }

    void aCollectionWithoutDuplicatesSaysSo() {
        add("http://a.example/", "A");
        add("http://b.example/", "B");
        // Opened directly, since openGroups() would wait for a window that never comes.
        gui::DuplicatesWindow::open(m_test->context());
        QTRY_COMPARE(m_test->messages().captions(), std::vector<std::string>{"Find Duplicates"});
        QCOMPARE(m_test->messages().shown().front().text,
                 std::string("No two locations name the same site."));
        QVERIFY(test::openWindow<gui::DuplicatesWindow>(*m_host) == nullptr);
    }

private:
    // A failed QCOMPARE returns from this helper alone; the test is marked as failed but runs on.
    void add(const std::string& location, const std::string& description, int rating = 0,
             const std::string& comments = {}, const std::string& password = {}) {
        store::TableUse use(m_session->locations());
        store::LocationsRecord record;
        record.Location = location;
        record.Description = description;
        record.Category = "News";
        record.Rating = rating;
        record.Comments = comments;
        record.Password = password;
        QCOMPARE(m_session->locations().insert(record), store::StoreResult::Ok);
    }

    // QTRY_VERIFY contains a plain return, which a function with a result cannot hold, hence the
    // lambda. If the wait runs out, the result is null.
    gui::DuplicatesWindow* openGroups() {
        gui::DuplicatesWindow::open(m_test->context());
        gui::DuplicatesWindow* window = nullptr;
        [&] { QTRY_VERIFY((window = test::openWindow<gui::DuplicatesWindow>(*m_host)) != nullptr); }();
        return window;
    }

    // Gives the first checked row of the group, or -1 when none is checked.
    static int checkedRow(gui::DuplicatesWindow* window, int group) {
        const auto parent = window->model()->groupIndex(group);
        for (int row = 0; row < window->model()->rowCount(parent); ++row) {
            if (window->model()->index(row, 0, parent).data(Qt::CheckStateRole).toInt() == Qt::Checked) {
                return row;
            }
        }
        return -1;
    }

    // Declared in order of dependence: destruction runs backwards, so the session goes before the
    // store it was opened on.
    std::optional<test::GuiTestContext> m_test;
    std::optional<test::MdiHost> m_host;
    std::optional<store::Session> m_session;
};

QTEST_MAIN(TestDuplicatesWindow)
#include "TestDuplicatesWindow.moc"
