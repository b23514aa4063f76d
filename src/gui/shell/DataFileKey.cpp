/*
 * Brings the data file's key into line with the start-up password option, at start and again at
 * close. Both paths ask keyChangeDue whether work is needed, then keyDataFileAsOptionsSay
 * re-encrypts on a worker thread while a local event loop keeps the progress window alive. At
 * start, unlockDataFile comes first and collects the password that keyDataFileAtStart takes.
 */
#include "gui/shell/DataFileKey.h"

#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "store/Rekey.h"
#include "store/Session.h"
#include "store/StoreKey.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <utility>

using namespace Qt::StringLiterals;

namespace qv::gui {

bool unlockDataFile(ProgramContext& context, const PasswordPrompt& prompt,
                    std::optional<std::string>& entered) {
    auto& store = context.store();
    if (!store.needsStartupPassword()) {
        return true;
    }
    entered = prompt(context);
    // `entered` is filled even when this fails. The cancel text is ruled out first, so it is not
    // tried as a password.
    return *entered != GetPassword::cancelledText && store.unlock(*entered);
}

namespace {

// Whether the file is under another key than the options ask for, or is to get a new password.
bool keyChangeDue(ProgramContext& context, const std::optional<std::string>& password) {
    const bool wanted = store::startupPasswordWanted(context.options());
    const auto kind = store::keyKindOf(context.store().dataFile());
    // A file of kind None is left alone. An Owner file with a password wanted is due, and so is a
    // Password file with none wanted; where both agree on a password, a new one makes it due.
    return kind != store::KeyKind::None &&
           (wanted != (kind == store::KeyKind::Password) || (wanted && password.has_value()));
}

} // namespace

bool keyDataFileAsOptionsSay(ProgramContext& context, store::Session* session,
                             const std::optional<std::string>& password) {
    auto& store = context.store();
    const auto& options = context.options();
    const bool wanted = store::startupPasswordWanted(options);
    if (session != nullptr && !session->releaseFile(store::StoreFile::Data)) {
        return false;
    }
    const QString file = toQt(store.dataFile().filename().string());
    QProgressDialog progress(wanted ? u"Encrypting "_s + file + u" under the start-up password..."_s
                                    : u"Encrypting "_s + file + u" under the owner password..."_s,
                             u"Cancel"_s, 0, 100);
    progress.setWindowTitle(u"Encrypting Data File"_s);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // Otherwise the window would close or reset at 100 percent, before the worker has ended.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Written on the window's thread and read by the worker; it outlives the worker because the
    // loop below runs until that has finished.
    std::atomic<bool> cancelled{false};
    QObject::connect(&progress, &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
    QPointer<QProgressDialog> window(&progress);
    store::RekeyHooks hooks;
    hooks.keepWaiting = [window, file, &cancelled] {
        // The hooks run on the worker, so changes to the window are posted to its own thread.
        QMetaObject::invokeMethod(window, [window, file] {
            window->setLabelText(u"Waiting for the other programs using "_s + file + u" to close it..."_s);
        });
        return !cancelled.load();
    };
    // Once the copy runs it goes to its end: Cancel only stops the waiting for other programs.
    hooks.progress = [window](std::int64_t done, std::int64_t total) {
        // 50 of 200 gives 25; a total of 0 gives 0 instead of dividing by zero.
        const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
        QMetaObject::invokeMethod(window, [window, percent] {
            window->setCancelButton(nullptr);
            window->setValue(percent);
        });
    };
    QFutureWatcher<store::RekeyOutcome> watcher;
    QEventLoop loop;
    // Connected before the future is set, or a quick worker could finish unnoticed and the loop
    // would not end.
    QObject::connect(&watcher, &QFutureWatcher<store::RekeyOutcome>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&store, options, password, hooks] {
        return store::keyDataFileAsOptionsSay(store, options, password, hooks);
    }));
    progress.show();
    loop.exec();
    const auto outcome = watcher.result();
    if (outcome.status == store::RekeyOutcome::Status::Failed) {
        context.errors().show({.caption = "Data File Not Encrypted",
                               .text = outcome.error + ". " + toStd(file) +
                                       " keeps its key; the change is made at the next start.",
                               .icon = shell::MessageIcon::Exclamation});
    }
    return outcome.status == store::RekeyOutcome::Status::Rekeyed ||
           outcome.status == store::RekeyOutcome::Status::Unchanged;
}

void keyDataFileAtStart(ProgramContext& context, store::Session& session,
                        const std::optional<std::string>& entered) {
    // A file under the password already stays under it: the password was not changed at this start.
    const auto password =
        store::keyKindOf(context.store().dataFile()) == store::KeyKind::Owner ? entered : std::nullopt;
    if (keyChangeDue(context, password)) {
        (void)keyDataFileAsOptionsSay(context, &session, password);
    }
}

void keyDataFileAtClose(ProgramContext& context) {
    // Both requests are cleared as they are read, so a second call does nothing.
    auto password = std::exchange(context.newStartupPassword(), std::nullopt);
    // A cleared password still moves the file to the owner key, but then there is no new hash to
    // store.
    if (!std::exchange(context.dataKeyChangeAsked(), false) || !keyChangeDue(context, password) ||
        !keyDataFileAsOptionsSay(context, nullptr, password) || !password) {
        return;
    }
    // The new password's hash goes into the file under its key.
    store::Session session(context.store());
    store::saveOptions(session, context.winIni(), context.options());
}

} // namespace qv::gui
