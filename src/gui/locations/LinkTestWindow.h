#pragma once

#include "gui/shell/ProcedureWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;

namespace qv::linkcheck {
class LinkTester;
struct LinkVerdict;
} // namespace qv::linkcheck

namespace qv::gui {

// TestLink: the "Link Test" window over one test of a location. The test runs on a worker thread;
// the window shows its progress and can cancel it at any moment.
class LinkTestWindow final : public ProcedureWindow {
    Q_OBJECT
public:
    static constexpr const char* Procedure = "TestLink";
    // The result (-1 cancelled, 0 not tested, 1 passed, 2 failed) and the address the location
    // moved to ("" when it did not).
    using Done = std::function<void(int result, const std::string& movedTo)>;

    LinkTestWindow(ProgramContext& context, std::string location, QWidget* parent = nullptr);
    ~LinkTestWindow() override;

    static LinkTestWindow* run(ProgramContext& context, QWidget* caller, const std::string& location,
                               Done done);

    bool start() override;
    int result() const { return m_result; }
    QProgressBar* progress() const { return m_progress; }
    QLabel* status() const { return m_status; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void closing() override;

private:
    void showProgress(int percent, const QString& status);
    void finished(const linkcheck::LinkVerdict& verdict);
    void stopWorker();

    std::string m_location;
    std::shared_ptr<linkcheck::LinkTester> m_tester;
    std::thread m_worker;
    QLabel* m_status;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    int m_result = 0;
    bool m_done = false;
    std::string m_movedTo;
};

} // namespace qv::gui
