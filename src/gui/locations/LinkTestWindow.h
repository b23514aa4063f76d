#pragma once

#include "gui/shell/ProcedureWindow.h"
#include "linkcheck/LinkVerdict.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace qv::linkcheck {
class LinkTester;
} // namespace qv::linkcheck

namespace qv::gui {

// TestLink: the "Link Test" window over one test of a location. The test runs on a worker thread;
// the window shows its progress and can cancel it at any moment. A test that passed where it was
// asked closes the window; after a failure or a move the window stays, saying why and showing
// every answer on the way, until the user closes it.
class LinkTestWindow final : public ProcedureWindow {
    Q_OBJECT
public:
    static constexpr const char* Procedure = "TestLink";
    // The verdict when the window closes: result -1 when cancelled, else the test's.
    using Done = std::function<void(const linkcheck::LinkVerdict& verdict)>;

    LinkTestWindow(ProgramContext& context, std::string location, QWidget* parent = nullptr);
    ~LinkTestWindow() override;

    static LinkTestWindow* run(ProgramContext& context, QWidget* caller, const std::string& location,
                               Done done);

    bool start() override;
    int result() const { return linkcheck::resultNumber(m_verdict.result); }
    bool tested() const { return m_done; }
    QProgressBar* progress() const { return m_progress; }
    QLabel* status() const { return m_status; }
    QLabel* outcome() const { return m_outcome; }
    QListWidget* hops() const { return m_hops; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    // The test has ended and the window shows what it found.
    void testEnded();

protected:
    void closing() override;

private:
    void showProgress(int percent, const QString& status);
    void finished(const linkcheck::LinkVerdict& verdict);
    void showOutcome();
    void stopWorker();

    std::string m_location;
    std::shared_ptr<linkcheck::LinkTester> m_tester;
    std::thread m_worker;
    QLabel* m_status;
    QProgressBar* m_progress;
    QLabel* m_outcome;
    QListWidget* m_hops;
    QPushButton* m_cancel;
    linkcheck::LinkVerdict m_verdict;
    bool m_done = false;
};

} // namespace qv::gui
