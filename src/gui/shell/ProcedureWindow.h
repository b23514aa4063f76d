#pragma once

#include "gui/shell/ProcedureNames.h"
#include "shell/Request.h"
#include "store/Session.h"
#include "store/Table.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QPushButton;

namespace qv::gui {

class ProgramContext;

// What a called window hands back when it ends: its response and the record it ended on.
using WindowContinuation = std::function<void(shell::Response response, std::int64_t recordId)>;

// The life of one window procedure. Start: enter the procedure name, open the window in its host,
// restore its place. End: save the place, close the tables, leave the name, hand the response to
// the caller's continuation. Every window has a store session of its own.
class ProcedureWindow : public QWidget {
    Q_OBJECT
public:
    ProcedureWindow(ProgramContext& context, std::string procedure,
                    shell::Request request = shell::Request::None, QWidget* parent = nullptr);
    ~ProcedureWindow() override;

    const std::string& procedure() const { return m_procedure; }
    shell::Request request() const { return m_request; }
    ProgramContext& context() { return m_context; }
    store::Session& session() { return *m_session; }

    // Opens the window. False when the procedure ended at once instead (the object is then deleted later).
    virtual bool start();
    bool isRunning() const { return m_running; }

    // Called once with the response when the window ends.
    void setContinuation(WindowContinuation continuation) { m_continuation = std::move(continuation); }
    // The caller is disabled while this window runs and cannot close before it.
    void setCaller(QWidget* caller);

    // Closes the window that holds this content (the frame's child window or this window itself).
    void closeWindow();
    QWidget* frameWindow() const;

    void setRemembersPosition(bool remembers) { m_remembersPosition = remembers; }
    void setResizable(bool resizable) { m_resizable = resizable; }
    bool isResizable() const { return m_resizable; }
    void setHostFlags(Qt::WindowFlags flags) { m_hostFlags = flags; }
    // The frame of a dialog: a title and a close button, no minimise or maximise button.
    static constexpr Qt::WindowFlags DialogFrame =
        Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

    // Return presses the push button that has the focus, else the window's default button; Escape
    // presses the escape button (Cancel or Close) when the window has one.
    QPushButton* defaultButton() const;
    void setEscapeButton(QAbstractButton* button);
    QAbstractButton* escapeButton() const;

    // A short state of the window (a count, for instance) that the frame shows while it is active.
    const QString& statusText() const { return m_statusText; }
    void setStatusText(const QString& text);

    // The help page that F1 opens in this window ("" for the contents).
    void setHelpPage(QString page) { m_helpPage = std::move(page); }
    const QString& helpPage() const { return m_helpPage; }

    shell::Response response() const { return m_response; }

signals:
    void ended(qv::shell::Response response, std::int64_t recordId);
    void statusTextChanged(const QString& text);

protected:
    // Marks a table used for the life of the window; it is attached at its first use.
    void useTable(store::TableBase& table);
    void setResponse(shell::Response response, std::int64_t recordId = 0);
    WindowContinuation takeContinuation() { return std::exchange(m_continuation, nullptr); }

    // Hooks for the concrete windows.
    virtual void opened() {}
    virtual bool canClose() { return true; }
    virtual void closing() {}

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();
    void release();
    void trackActivation();
    void activated();
    bool bringCalledForward();
    bool isActiveWindowOfItsHost() const;
    void activateCaller();

    ProgramContext& m_context;
    std::string m_procedure;
    shell::Request m_request;
    std::unique_ptr<store::Session> m_session;
    std::vector<std::unique_ptr<store::TableUse>> m_tables;
    ProcedureNames::Token m_token = 0;
    QPointer<QWidget> m_frame;
    QPointer<QWidget> m_caller;
    std::vector<QPointer<ProcedureWindow>> m_called;
    WindowContinuation m_continuation;
    shell::Response m_response = shell::Response::Cancelled;
    std::int64_t m_recordId = 0;
    Qt::WindowFlags m_hostFlags;
    QString m_helpPage;
    QString m_statusText;
    QPointer<QAbstractButton> m_escape;
    bool m_running = false;
    bool m_frameClosing = false;
    bool m_remembersPosition = true;
    bool m_resizable = true;
};

} // namespace qv::gui
