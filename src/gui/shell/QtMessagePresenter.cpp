/*
 * Turns a message request into a modal QMessageBox and the button clicked into the core's answer
 * type. Requests enter through show(), which carries them to the GUI thread when needed. There a
 * responder answers first if one is set, then the unattended mode, and only after both is a box
 * built and run. The responder and the unattended flag are shared by the whole process, so they
 * apply to whichever thread asked.
 */
#include "gui/shell/QtMessagePresenter.h"

#include "gui/shell/QtStrings.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <mutex>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

using shell::MessageAnswer;
using shell::MessageButtons;
using shell::MessageIcon;

std::mutex responderMutex;
std::atomic<bool> unattended = false;
// The responder is built on first use, so it is ready even while other globals are still being
// constructed. Hold responderMutex while touching the reference.
QtMessagePresenter::Responder& responder() {
    static QtMessagePresenter::Responder instance;
    return instance;
}

QMessageBox::Icon iconFor(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Exclamation:
        return QMessageBox::Warning;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::Stop:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton buttonFor(MessageAnswer answer) {
    switch (answer) {
    case MessageAnswer::Ok:
        return QMessageBox::Ok;
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    case MessageAnswer::Cancel:
        return QMessageBox::Cancel;
    case MessageAnswer::Retry:
        return QMessageBox::Retry;
    case MessageAnswer::Ignore:
        return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

// The answers a button set offers, in a fixed order. The first one matters: createMessageBox()
// falls back on it when the requested default is not in the set.
std::vector<MessageAnswer> answersOf(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return {MessageAnswer::Ok};
    case MessageButtons::YesNo:
        return {MessageAnswer::Yes, MessageAnswer::No};
    case MessageButtons::OkCancel:
        return {MessageAnswer::Ok, MessageAnswer::Cancel};
    case MessageButtons::YesNoCancel:
        return {MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Cancel};
    case MessageButtons::RetryCancel:
        return {MessageAnswer::Retry, MessageAnswer::Cancel};
    case MessageButtons::YesNoIgnore:
        return {MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::Ignore};
    }
    return {MessageAnswer::Ok};
}

QString buttonText(MessageAnswer answer) {
    switch (answer) {
    case MessageAnswer::Ok:
        return u"&OK"_s;
    case MessageAnswer::Yes:
        return u"&Yes"_s;
    case MessageAnswer::No:
        return u"&No"_s;
    case MessageAnswer::Cancel:
        return u"Cancel"_s;
    case MessageAnswer::Retry:
        return u"&Retry"_s;
    case MessageAnswer::Ignore:
        return u"&Ignore"_s;
    }
    return {};
}

// Escape and the window's close button give the answer that goes no further.
MessageAnswer usualEscapeAnswer(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::YesNoIgnore:
        return MessageAnswer::Ignore;
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::OkCancel:
    case MessageButtons::YesNoCancel:
    case MessageButtons::RetryCancel:
        return MessageAnswer::Cancel;
    case MessageButtons::Ok:
        break;
    }
    return MessageAnswer::Ok;
}

// The request may name its own escape answer, but it counts only if the box has a button for it.
// With YesNo and a requested Cancel, Cancel is not among Yes and No, so the usual answer No is
// used.
MessageAnswer escapeAnswer(const shell::MessageBoxRequest& request) {
    const auto available = answersOf(request.buttons);
    if (request.escapeAnswer &&
        std::find(available.begin(), available.end(), *request.escapeAnswer) != available.end()) {
        return *request.escapeAnswer;
    }
    return usualEscapeAnswer(request.buttons);
}

// An open modal window comes first, so that the message belongs to the window taking input and not
// to one blocked behind it. The result may be null, and the box then has no parent.
QWidget* dialogParent() {
    if (auto* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    return QApplication::activeWindow();
}

} // namespace

std::unique_ptr<QMessageBox> createMessageBox(const shell::MessageBoxRequest& request, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(toQt(request.caption));
    box->setText(toQt(request.text));
    // Left to itself Qt guesses the format, and a text that looks like markup would be rendered
    // instead of shown as written.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(iconFor(request.icon));
    box->setWindowModality(Qt::ApplicationModal);
    // A message is answered, not minimised or maximised.
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint);
    QMessageBox::StandardButtons buttons;
    for (const auto answer : answersOf(request.buttons)) {
        buttons |= buttonFor(answer);
    }
    box->setStandardButtons(buttons);
    for (const auto answer : answersOf(request.buttons)) {
        box->button(buttonFor(answer))->setText(buttonText(answer));
    }
    for (const auto& [answer, text] : request.labels) {
        // A label for an answer outside the button set finds no button and is passed over.
        if (auto* button = box->button(buttonFor(answer))) {
            button->setText(toQt(text));
        }
    }
    const auto available = answersOf(request.buttons);
    const bool knownDefault =
        std::find(available.begin(), available.end(), request.defaultAnswer) != available.end();
    box->setDefaultButton(buttonFor(knownDefault ? request.defaultAnswer : available.front()));
    box->setEscapeButton(buttonFor(escapeAnswer(request)));
    return box;
}

// The reverse of buttonFor(). Ok shares the default branch, so a value that matches none of the
// cases, NoButton included, also reads as Ok.
MessageAnswer answerForButton(int standardButton) {
    switch (standardButton) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    case QMessageBox::Retry:
        return MessageAnswer::Retry;
    case QMessageBox::Ignore:
        return MessageAnswer::Ignore;
    default:
        return MessageAnswer::Ok;
    }
}

void QtMessagePresenter::setResponder(Responder responder) {
    std::lock_guard lock(responderMutex);
    qv::gui::responder() = std::move(responder);
}

void QtMessagePresenter::setUnattended(bool value) {
    unattended = value;
}

bool QtMessagePresenter::isUnattended() {
    return unattended;
}

MessageAnswer QtMessagePresenter::showOnGuiThread(const shell::MessageBoxRequest& request) {
    {
        std::unique_lock lock(responderMutex);
        // The responder is copied under the lock and called after its release, so that it may
        // itself call setResponder() or show another message without deadlocking on the mutex.
        if (auto answer = responder(); answer) {
            lock.unlock();
            return answer(request);
        }
    }
    if (unattended) {
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return request.defaultAnswer;
    }
    auto box = createMessageBox(request, dialogParent());
    box->exec();
    auto* clicked = box->clickedButton();
    if (clicked == nullptr) {
        return escapeAnswer(request);
    }
    return answerForButton(box->standardButton(clicked));
}

MessageAnswer QtMessagePresenter::show(const shell::MessageBoxRequest& request) {
    auto* application = QCoreApplication::instance();
    if (application == nullptr) {
        return request.defaultAnswer;
    }
    // A blocking queued call to the thread it is made from would deadlock, so the GUI thread shows
    // the box directly.
    if (QThread::currentThread() == application->thread()) {
        return showOnGuiThread(request);
    }
    // Starts as the default answer, which is what the caller gets if the call cannot be delivered.
    // The lambda may take the request by reference because this thread waits until it has run.
    MessageAnswer answer = request.defaultAnswer;
    QMetaObject::invokeMethod(
        application, [&request] { return showOnGuiThread(request); }, Qt::BlockingQueuedConnection, &answer);
    return answer;
}

} // namespace qv::gui
