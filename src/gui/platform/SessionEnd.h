#pragma once

#include "gui/shell/FrameCompanion.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QSessionManager;
class QSocketNotifier;
class QTimer;

namespace qv::gui {

// Ends the program as the frame's Exit does when the desktop session ends (the session manager asks
// to save, the application is told to quit) or when the program gets SIGTERM or SIGHUP: open forms
// are saved, tables closed and the window places written. Nobody can answer a question then, so
// every message box takes its default answer, and the frame goes on closing until its windows have.
class SessionEnd final : public QObject, public FrameCompanion {
    Q_OBJECT
public:
    SessionEnd();
    ~SessionEnd() override;

    void frameOpened(Main& frame) override;
    void frameStarted(Main& frame) override;
    void frameClosing(Main& frame) override;

    void endSession();
    bool isEnding() const { return m_ending; }

private:
    void installSignalHandlers();
    void removeSignalHandlers();
    void signalArrived();
    void answerOpenQuestions();
    void closeFrame();

    QPointer<Main> m_opened; // from before the start-up password check
    QPointer<Main> m_frame;  // once started
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer* m_retry = nullptr;
    bool m_ending = false;
    bool m_endAsked = false; // a signal came while the frame was on the screen but still starting
};

} // namespace qv::gui
