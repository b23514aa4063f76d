/*
 * Runs jobs in a ProcessWindow and checks what the GUI thread sees of a worker's progress,
 * cancelling and end. A job gets a ProcessControl, through which it reaches its own session,
 * reports progress and learns of a cancel; finished then carries whether the run was cancelled.
 * Semaphores hold the worker at a known point while the GUI thread looks or clicks. The jobs
 * capture locals by reference, so each test waits for finished before those locals go away.
 */
#include "gui/shell/ProcessWindow.h"
#include "support/GuiTestContext.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <optional>
#include <semaphore>

using namespace Qt::StringLiterals;
using namespace qv;
using store::LocationsRecord;

class TestProcessWindow final : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_test.emplace();
        // This session fills the store for the tests; the jobs read the 200 records through other
        // sessions.
        m_session.emplace(m_test->store());
        test::addLocations(*m_session, 200);
    }
    void cleanup() {
        m_session.reset();
        m_test.reset();
    }

    // The run reads every record on a worker with a session of its own, then the closing step runs.
    void runsEveryRecordOnAWorker() {
        QPointer<gui::ProcessWindow> window =
            new gui::ProcessWindow(m_test->context(), "ValidateAllLinks", u"Validating"_s);
        // The spy is made before run, so even a very quick end is recorded.
        QSignalSpy finished(window.data(), &gui::ProcessWindow::finished);
        std::atomic<int> steps{0};
        std::atomic<bool> onWorker{true};
        std::atomic<bool> closed{false};
        // Taken on the GUI thread, so that the job only compares addresses and does not touch the
        // window.
        store::Session* windowSession = &window->session();
        std::optional<shell::Response> response;
        window->setContinuation([&response](shell::Response r, std::int64_t) { response = r; });
        window->run([&](gui::ProcessControl& control) {
            // Both must hold: another thread than the application's, and another session than the
            // window's, so the two threads do not share one.
            onWorker = QThread::currentThread() != qApp->thread() && &control.session() != windowSession;
            store::ReadRequest<LocationsRecord> request;
            request.key = store::LocationsKeys::K_Description;
            gui::processRecords<LocationsRecord>(control, control.session().locations(), request,
                                                 [&](LocationsRecord&) {
                                                     ++steps;
                                                     return true;
                                                 });
            // Reached only when processRecords has returned, so it marks the closing step.
            closed = true;
        });
        // Read before the event loop runs again, so the window still shows its starting text.
        QCOMPARE(window->percentText(), u"0% Completed"_s);
        QCOMPARE(window->windowTitle(), u"Validating"_s);
        // Waiting handles events, which the window needs to learn of the worker's end; after ten
        // seconds the test fails.
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(steps.load(), 200);
        QVERIFY(onWorker.load());
        QVERIFY(closed.load());
        QCOMPARE(response, shell::Response::Completed);
        QTRY_VERIFY(window.isNull());
    }

    // Cancel ends the run after the record in hand; the closing step still runs.
    void cancelStopsAfterTheCurrentRecord() {
        auto* window = new gui::ProcessWindow(m_test->context(), "ValidateAllLinks", u"Validating"_s);
        QSignalSpy finished(window, &gui::ProcessWindow::finished);
        // Both semaphores start at zero: the first tells the test that the worker is in record
        // five, the second keeps it there until Cancel has been clicked.
        std::binary_semaphore reachedFifth{0};
        std::binary_semaphore goOn{0};
        std::atomic<int> steps{0};
        std::atomic<bool> closedAfterCancel{false};
        window->run([&](gui::ProcessControl& control) {
            store::ReadRequest<LocationsRecord> request;
            request.key = store::LocationsKeys::K_Location;
            gui::processRecords<LocationsRecord>(control, control.session().locations(), request,
                                                 [&](LocationsRecord&) {
                                                     // The count goes up before the halt, so the fifth
                                                     // record is already counted. The cancel is seen
                                                     // before a sixth is taken, which leaves exactly 5 of
                                                     // the 200.
                                                     if (++steps == 5) {
                                                         reachedFifth.release();
                                                         goOn.acquire();
                                                     }
                                                     return true;
                                                 });
            closedAfterCancel = control.cancelled();
        });
        // A timed wait, so a worker that never gets this far fails the test instead of hanging it.
        QVERIFY(reachedFifth.try_acquire_for(std::chrono::seconds(10)));
        // The click must come before the release; the other way round, the worker could read more
        // records before the cancel reaches it.
        window->findChild<QPushButton*>(u"cancelButton"_s)->click();
        goOn.release();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(steps.load(), 5);
        QVERIFY(closedAfterCancel.load());
    }

    void progressShowsThePercentage() {
        auto* window = new gui::ProcessWindow(m_test->context(), "ExportFile", u"Exporting"_s);
        QSignalSpy finished(window, &gui::ProcessWindow::finished);
        std::binary_semaphore half{0};
        std::binary_semaphore goOn{0};
        QPointer<QLabel> percent = window->findChild<QLabel*>(u"percent"_s);
        window->run([&](gui::ProcessControl& control) {
            // With a total of 4, the first advance of 2 gives 2 / 4, or 50%. The worker then
            // stops, so the label cannot move on while it is checked.
            control.setTotal(4);
            control.advance(2);
            control.setUserText("Writing the categories");
            half.release();
            goOn.acquire();
            control.advance(2);
        });
        QVERIFY(half.try_acquire_for(std::chrono::seconds(10)));
        // The worker's progress reaches the label through the event loop, so the text is retried.
        // The user text was set before the same halt.
        QTRY_COMPARE(percent->text(), u"50% Completed"_s);
        QCOMPARE(window->findChild<QLabel*>(u"userText"_s)->text(), u"Writing the categories"_s);
        goOn.release();
        QVERIFY(finished.wait(10000));
    }

    // Escape cancels like the button; a cancel question asked first lets a No carry on.
    void cancelQuestionDecidesWhetherToStop() {
        // The first round answers No and must run to its normal end; the second answers Yes and
        // must end as cancelled.
        for (const bool stop : {false, true}) {
            auto* window = new gui::ProcessWindow(m_test->context(), "ReportWizard", u"Generating Report"_s);
            QSignalSpy finished(window, &gui::ProcessWindow::finished);
            std::binary_semaphore started{0};
            std::atomic<bool> done{false};
            int asked = 0;
            // True stops the run, false lets it carry on.
            window->setCancelQuestion([&] {
                ++asked;
                return stop;
            });
            // Replaces the percentage with a text of the test's own. No total is set here, and the
            // count of 7 alone gives the text.
            window->setProgressText(
                [](int, std::int64_t records) { return QString::number(records) + u"  Records Read"_s; });
            window->run([&](gui::ProcessControl& control) {
                control.advance(7);
                started.release();
                // Two ways out: the cancel in the Yes round, or done in the No round, where
                // cancelled stays false.
                while (!control.cancelled() && !done) {
                    control.waitWhilePaused();
                    QThread::yieldCurrentThread();
                }
            });
            QVERIFY(started.try_acquire_for(std::chrono::seconds(10)));
            QTRY_COMPARE(window->percentText(), u"7  Records Read"_s);
            QTest::keyClick(window->findChild<QPushButton*>(u"cancelButton"_s), Qt::Key_Escape);
            // The key press has been handled when keyClick returns, so the question must have been
            // asked by now, and only once.
            QCOMPARE(asked, 1);
            // Set only after the question, so the No round is still running when Escape arrives.
            // In the Yes round the cancel is already in place.
            done = true;
            QVERIFY(finished.wait(10000));
            QCOMPARE(finished.first().first().toBool(), stop);
        }
    }

private:
    std::optional<test::GuiTestContext> m_test;
    // Declared after the context whose store it uses, and also reset before it in cleanup.
    std::optional<store::Session> m_session;
};

QTEST_MAIN(TestProcessWindow)
#include "TestProcessWindow.moc"
