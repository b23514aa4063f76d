#pragma once

#include "gui/shell/ProcedureWindow.h"
#include "gui/shell/ProcessControl.h"

#include <QFutureWatcher>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv::gui {

// The progress window of a batch run. The work runs on a worker thread with a session of its own;
// the window shows the progress and "N% Completed", and Cancel asks the work to stop after the
// current record. The work's own closing step still runs; the window closes when the work ends.
class ProcessWindow final : public ProcedureWindow {
    Q_OBJECT
public:
    using Work = std::function<void(ProcessControl& control)>;

    ProcessWindow(ProgramContext& context, std::string procedure, const QString& title,
                  QWidget* parent = nullptr);
    ~ProcessWindow() override;

    // Opens the window and starts `work` on a worker thread.
    void run(Work work);

    void setUserText(const QString& text);
    QString percentText() const;
    bool isWorking() const { return m_working; }
    void cancel();

signals:
    void finished(bool cancelled);

protected:
    bool canClose() override;

private:
    void updateProgress();
    void workEnded();

    QProgressBar* m_progress = nullptr;
    QLabel* m_userText = nullptr;
    QLabel* m_percent = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_timer = nullptr;
    QFutureWatcher<void> m_watcher;
    std::shared_ptr<ProcessControl> m_control;
    std::unique_ptr<store::Session> m_workerSession;
    bool m_working = false;
};

} // namespace qv::gui
