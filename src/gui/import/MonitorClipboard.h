#pragma once

#include "gui/shell/ProcedureWindow.h"

#include <QFutureWatcher>
#include <QString>

#include <deque>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace qv::gui {

// The clipboard monitor: while it is open, every new text on the clipboard has its links added as
// locations. The clipboard is only read, never written. The scan of a text runs beside the window,
// so that a long copied text does not hold it up; texts that arrive meanwhile wait their turn.
class MonitorClipboard final : public ProcedureWindow {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = "MonitorClipboard";

    explicit MonitorClipboard(ProgramContext& context, QWidget* parent = nullptr);
    ~MonitorClipboard() override;

    QLabel* statusLabel() const { return m_status; }
    long added() const { return m_added; }
    bool isScanning() const { return m_scan != nullptr; }

signals:
    // After every scanned text, with the count of locations added in the window's life.
    void scanned(long added);

protected:
    void opened() override;
    bool canClose() override;

private:
    struct Scan;

    static QString clipboardText();
    void readClipboard();
    void queueScan(const QString& text);
    void startNextScan();
    void showProgress();
    void scanEnded();

    QLabel* m_status = nullptr;
    QPushButton* m_exit = nullptr;
    QTimer* m_timer = nullptr;
    QFutureWatcher<long> m_watcher;
    QString m_lastText;
    std::deque<QString> m_waiting;
    std::shared_ptr<Scan> m_scan;
    long m_added = 0;
    bool m_polls = false;
    bool m_closeWhenDone = false;
};

} // namespace qv::gui
