/*
 * Offers to bring data files of an older version into the new format and carries the copy out.
 * offerOlderDataCopy() looks for such files, asks the user, then calls copyWithProgress() in a
 * loop that repeats while the owner password is refused and the user enters another. The copy runs
 * on a worker thread; the GUI thread stays in a local event loop and redraws the progress window
 * from shared atomic counters. The password prompt is a replaceable function kept in one static
 * object, so setOwnerPasswordPrompt() must run before the offer to have an effect on it.
 */
#include "gui/shell/OlderDataQuestion.h"

#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "store/OlderDataFolder.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr int RedrawMilliseconds = 100;
constexpr int PromptCharactersWide = 50;

// Gives nothing when the dialog is cancelled or closed, and the typed text on OK. An empty
// password confirmed with OK is still an answer, distinct from a cancel.
std::optional<std::string> askWithDialog(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(u"Owner Password"_s);
    auto* text =
        new QLabel(u"The data files of the older version are protected by an owner password other than "
                   "this program's."_s,
                   &dialog);
    text->setWordWrap(true);
    // A word-wrapped label has no fixed natural width, so this minimum decides how wide the dialog
    // becomes.
    text->setMinimumWidth(dialog.fontMetrics().averageCharWidth() * PromptCharactersWide);
    auto* password = new QLineEdit(&dialog);
    password->setObjectName(u"ownerPassword"_s);
    password->setEchoMode(QLineEdit::Password);
    auto* prompt = new QLabel(u"&Owner password of the older version:"_s, &dialog);
    prompt->setBuddy(password);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(u"&OK"_s, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    // The dialog keeps to the size its content asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(text);
    layout->addWidget(prompt);
    layout->addWidget(password);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return toStd(password->text());
}

// The static is set up at the first call and returned by reference, which lets the setter replace
// the function that later calls use.
OwnerPasswordPrompt& ownerPrompt() {
    static OwnerPasswordPrompt prompt = askWithDialog;
    return prompt;
}

// Runs the copy on a worker thread while a progress window shows how far it is; Cancel stops it.
store::MigrationOutcome copyWithProgress(store::OlderDataFolder& folder, const std::string& owner) {
    // The worker writes the two counters and reads the flag, while the GUI thread does the
    // reverse. They are atomic for that reason, and they must outlive the copy because the hooks
    // hold references to them.
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
    std::atomic<bool> cancelled{false};
    QProgressDialog progress(u"Copying the data files into the new format..."_s, u"Cancel"_s, 0, 100);
    progress.setWindowTitle(u"Copying Data Files"_s);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // Without these two settings the dialog would reset and hide itself on reaching 100, although
    // the copy may still have work to finish.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Cancel merely raises the flag. The function still waits for the copy to end and returns the
    // outcome the copy reports.
    QObject::connect(&progress, &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, &progress, [&] {
        // The total is read once so that the test and the division use the same value. 30 copied
        // of 120 gives 3000 / 120 = 25; before the first report the total is 0 and the bar stays
        // at 0.
        const auto all = total.load();
        progress.setValue(all > 0 ? static_cast<int>(done.load() * 100 / all) : 0);
    });
    store::MigrationHooks hooks;
    hooks.progress = [&](std::int64_t copied, std::int64_t of) {
        done = copied;
        total = of;
    };
    hooks.cancelRequested = [&cancelled] { return cancelled.load(); };
    QFutureWatcher<store::MigrationOutcome> watcher;
    QEventLoop loop;
    // Connected before setFuture() so that the end of a very short copy is not missed. The watcher
    // delivers the signal through this thread's event loop, so it still reaches loop.exec() below.
    QObject::connect(&watcher, &QFutureWatcher<store::MigrationOutcome>::finished, &loop, &QEventLoop::quit);
    // The lambda borrows the folder, the password and the hooks. They stay valid because result()
    // does not return before the outcome exists.
    watcher.setFuture(QtConcurrent::run([&folder, &owner, &hooks] { return folder.copy(owner, hooks); }));
    redraw.start(RedrawMilliseconds);
    progress.show();
    loop.exec();
    return watcher.result();
}

// Joins the names for a sentence: one name stands alone, two give "a and b", three give "a, b and
// c", and an empty list gives an empty text. The test for the first name comes first, so a single
// name, which is also the last, gets no " and ".
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

} // namespace

// An empty function puts the dialog back, so ownerPrompt() can be called without a test for
// emptiness.
void setOwnerPasswordPrompt(OwnerPasswordPrompt prompt) {
    ownerPrompt() = prompt ? std::move(prompt) : OwnerPasswordPrompt(askWithDialog);
}

void offerOlderDataCopy(ProgramContext& context) {
    auto& errors = context.errors();
    store::OlderDataFolder folder(errors, context.store().directory(), context.store().ownerPassword());
    // Comes before the search, so that olderFiles() is asked about the folder as this step leaves
    // it.
    folder.finishInterrupted();
    if (folder.olderFiles().empty()) {
        return;
    }
    const auto answer = errors.show(
        {.caption = "Older Data Files",
         .text =
             "The data files in this folder are from an older version. Copy them into the new format now?",
         .icon = shell::MessageIcon::Question,
         .buttons = shell::MessageButtons::YesNo,
         .defaultAnswer = shell::MessageAnswer::Yes});
    // A refusal is not recorded here, so the question comes again at the next call while older
    // files are still found.
    if (answer != shell::MessageAnswer::Yes) {
        return;
    }
    // The first attempt uses the store's own password; the user is asked for one only when the
    // copy reports a wrong owner.
    std::string owner = context.store().ownerPassword();
    // Only a newly entered password leads to another round, with no limit on attempts. A break in
    // the switch leads to the "not copied" message below it, while the other outcomes return
    // directly.
    for (;;) {
        const auto outcome = copyWithProgress(folder, owner);
        switch (outcome.status) {
        case store::MigrationOutcome::Status::Copied:
            errors.show({.caption = "Data Files Copied",
                         .text = "The data files were copied into the new format.\n\n" +
                                 store::OlderDataFolder::countText(outcome) +
                                 "\nThe old files were kept as " + joined(outcome.keptAs) + "."});
            return;
        case store::MigrationOutcome::Status::NothingToCopy:
            return;
        case store::MigrationOutcome::Status::WrongOwner:
            // The frame does not show yet: the dialog stands on its own.
            if (auto entered = ownerPrompt()(nullptr)) {
                owner = std::move(*entered);
                // Continues the outer loop, not the switch: the copy is tried afresh with the new
                // password.
                continue;
            }
            break;
        case store::MigrationOutcome::Status::Failed:
            errors.show({.caption = "Copy Failed",
                         .text = "The data files could not be copied: " + outcome.error +
                                 ". They were left as they were.",
                         .icon = shell::MessageIcon::Exclamation});
            return;
        case store::MigrationOutcome::Status::Cancelled:
            break;
        }
        errors.show({.caption = "Data Files Not Copied",
                     .text = "The data files were not copied; they were left as they were.",
                     .icon = shell::MessageIcon::Exclamation});
        return;
    }
}

} // namespace qv::gui
