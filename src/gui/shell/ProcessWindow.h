#pragma once

#include "gui/shell/ProcedureWindow.h"
#include "gui/shell/ProcessControl.h"

#include <QFutureWatcher>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv::gui {

// The progress window of a batch run. The work runs on a worker thread with a session of its own;
// the window shows the progress and "N% Completed", and Cancel (or Escape) asks the work to stop
// after the current record. The work's own closing step still runs; the window closes when the work
// ends.
class ProcessWindow final : public ProcedureWindow {
    Q_OBJECT
public:
    using Work = std::function<void(ProcessControl& control)>;
    // Asked on Cancel while the work runs, with the work held (see ProcessControl::waitWhilePaused);
    // true stops it.
    using CancelQuestion = std::function<bool()>;
    // The text under the bar from the percentage and the records done; "N% Completed" by default.
    using ProgressText = std::function<QString(int percent, std::int64_t done)>;

    ProcessWindow(ProgramContext& context, std::string procedure, const QString& title,
                  QWidget* parent = nullptr);
    ~ProcessWindow() override;

    // Opens the window and starts `work` on a worker thread.
    void run(Work work);

    void setUserText(const QString& text);
    void setCancelQuestion(CancelQuestion question) { m_cancelQuestion = std::move(question); }
    void setProgressText(ProgressText text) { m_progressText = std::move(text); }
    QString percentText() const;
    bool isWorking() const { return m_working; }
    void cancel();

    // Runs on the worker thread when a work has ended, before its window hears of it: tests hold the
    // worker there to press Cancel at that moment.
    static void setWorkEndHook(std::function<void()> hook);

signals:
    void finished(bool cancelled);

protected:
    void opened() override;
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
    CancelQuestion m_cancelQuestion;
    ProgressText m_progressText;
    bool m_working = false;
    bool m_asking = false;
    bool m_endedWhileAsking = false;
};

} // namespace qv::gui
