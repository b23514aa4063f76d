/*
 * Finds damage in the files listed in RepairedFiles and has them repaired by opening them again
 * with a reporter that decides what to ask. At start, checkOwedFiles does this directly. While the
 * program runs, the store's damage listener leads through damageSeen and offerWhenIdle to offer,
 * which looks at the file quietly and asks the user, and then to repair, which has the windows
 * closed, opens the file with the repair agreed and has them opened again. m_waiting holds the
 * files whose offer is pending.
 */
#include "gui/shell/DataFileRepair.h"

#include "gui/shell/ProgramContext.h"
#include "store/MissingCategories.h"
#include "store/OpenReporter.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <sstream>
#include <system_error>

namespace qv::gui {
namespace {

constexpr store::StoreFile RepairedFiles[] = {store::StoreFile::Data, store::StoreFile::Categories,
                                              store::StoreFile::CatHtml, store::StoreFile::History};
constexpr const char* Caption = "Damaged Data File";
constexpr std::size_t MostFindingsShown = 6;
constexpr int RestRetryMilliseconds = 100;

bool present(const std::filesystem::path& path) {
    // file_size gives the largest value on failure, so the error has to be looked at too: a
    // missing file counts as absent, and so does an empty one.
    std::error_code error;
    return std::filesystem::file_size(path, error) > 0 && !error;
}

// No message is waiting for an answer and no menu or dialog runs a loop of its own: the windows
// may close without pulling the ground from under code that is still running.
bool atRest() {
    // The program's own event loop is level 1; a message or dialog running its own makes it 2 or
    // more.
    return QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr &&
           QThread::currentThread()->loopLevel() <= 1;
}

// The course of a repair through the framework's messages, noting what was done. When the user
// agreed beforehand, nothing is asked again, and a repair that cannot be made is told without ending
// the program: the file is repaired at the next start then.
class RepairReporter final : public store::OpenReporter {
public:
    RepairReporter(shell::ErrorManager& errors, bool agreed)
        : m_errors(errors)
        , m_framework(errors, agreed ? store::FrameworkOpenReporter::Salvage::Agree
                                     : store::FrameworkOpenReporter::Salvage::Ask)
        , m_agreed(agreed) {}

    bool rebuilt() const { return m_keysDamaged && !m_failed; }
    bool salvaged() const { return m_salvaged; }

    bool accessDenied(const std::string& file) override { return m_framework.accessDenied(file); }
    // A repair works on a file that exists; a new empty one in its place is refused.
    bool mayCreate(const std::string&) override { return false; }
    void creationFailed(const shell::MessageArgs& args) override { notRepaired(args); }
    bool keysDamaged(const std::string& file) override {
        m_keysDamaged = true;
        // Noted before the answer, and with prior agreement the framework's question is skipped.
        return m_agreed || m_framework.keysDamaged(file);
    }
    void rebuildFailed(const shell::MessageArgs& args) override {
        m_agreed ? notRepaired(args) : m_framework.rebuildFailed(args);
    }
    bool saveWhatCanBeRead(const std::string& file) override { return m_framework.saveWhatCanBeRead(file); }
    void salvaged(const std::string& file, const store::SalvageReport& report) override {
        m_salvaged = true;
        m_framework.salvaged(file, report);
    }
    void salvageDeclined(const shell::MessageArgs& args) override {
        m_failed = true;
        m_framework.salvageDeclined(args);
    }
    void layoutDiffers(const shell::MessageArgs& args) override {
        m_agreed ? notRepaired(args) : m_framework.layoutDiffers(args);
    }
    void openFailed(const shell::MessageArgs& args) override {
        m_agreed ? notRepaired(args) : m_framework.openFailed(args);
    }
    void olderFormat(const std::string& file) override { m_framework.olderFormat(file); }

private:
    void notRepaired(const shell::MessageArgs& args) {
        m_failed = true;
        m_errors.show({.caption = Caption,
                       .text = "The data file " + args.file + " was not repaired: " + args.errorText +
                               ". Quorvane Pro asks again to save what can be read when it next starts.",
                       .icon = shell::MessageIcon::Exclamation});
    }

    shell::ErrorManager& m_errors;
    store::FrameworkOpenReporter m_framework;
    bool m_agreed;
    bool m_keysDamaged = false;
    bool m_failed = false;
    bool m_salvaged = false;
};

// Says nothing: the look before the question only wants to know what the check finds.
class QuietReporter final : public store::OpenReporter {
public:
    bool accessDenied(const std::string&) override { return true; }
    bool mayCreate(const std::string&) override { return false; }
    void creationFailed(const shell::MessageArgs&) override {}
    // The answer is no, where the agreed repair says yes: this look must not start a rebuild.
    bool keysDamaged(const std::string&) override { return false; }
    void rebuildFailed(const shell::MessageArgs&) override {}
    void layoutDiffers(const shell::MessageArgs&) override {}
    void openFailed(const shell::MessageArgs&) override {}
    void olderFormat(const std::string&) override {}
};

// An empty result means either that nothing was found or that the file could not be opened; offer
// stops quietly on both. The session ends with this function, so it no longer holds the file when
// the question comes up.
std::vector<std::string> findingsOf(store::Store& store, store::StoreFile file) {
    store::Session session(store);
    QuietReporter quiet;
    session.setOpenReporter(&quiet);
    const auto state = session.attachFile(file);
    if (state != store::Session::FileState::Open && state != store::Session::FileState::ReadOnly) {
        return {};
    }
    return session.damageFindings(file);
}

} // namespace

void offerToRestoreCategories(store::Session& session, shell::ErrorManager& errors,
                              const std::string& caption) {
    const auto missing = store::findMissingCategories(session);
    if (missing.locations == 0) {
        return;
    }
    const auto answer = errors.show(
        {.caption = caption,
         .text = std::to_string(missing.locations) + " locations are in " +
                 std::to_string(missing.categories.size()) +
                 " categories that are not stored. Store these categories again, with an empty description?",
         .icon = shell::MessageIcon::Question,
         .buttons = shell::MessageButtons::YesNo,
         .defaultAnswer = shell::MessageAnswer::Yes});
    if (answer == shell::MessageAnswer::Yes && !store::restoreCategories(session, missing)) {
        errors.show({.caption = caption,
                     .text = "The categories could not be stored again.",
                     .icon = shell::MessageIcon::Exclamation});
    }
}

DataFileRepair::DataFileRepair(ProgramContext& context, Frame frame)
    : m_context(context)
    , m_frame(std::move(frame)) {
    m_context.store().setDamageListener([this](const std::filesystem::path& path) {
        const auto name = path.filename().string();
        for (const auto file : RepairedFiles) {
            // Matched by name without the folder; a file outside RepairedFiles is passed over.
            if (store::storeFileDefinition(file).fileName == name) {
                // Queued even on the same thread, so that the code that met the damage can return
                // first.
                QMetaObject::invokeMethod(
                    this, [this, file] { damageSeen(file); }, Qt::QueuedConnection);
            }
        }
    });
}

DataFileRepair::~DataFileRepair() {
    // The listener holds `this`, so it must not outlive the object.
    m_context.store().setDamageListener({});
}

void DataFileRepair::checkOwedFiles() {
    auto& store = m_context.store();
    bool rebuilt = false;
    for (const auto file : RepairedFiles) {
        // A session for each file, gone before the next one is opened.
        store::Session session(store);
        const auto path = session.pathOf(file);
        if (!present(path) || !store.checkOwed(path)) {
            continue;
        }
        RepairReporter reporter(m_context.errors(), false);
        session.setOpenReporter(&reporter);
        (void)session.attachFile(file);
        rebuilt = rebuilt || reporter.rebuilt();
    }
    store::Session session(store);
    // Made once after the loop, since the offer needs both files in their repaired state.
    if (rebuilt && present(session.pathOf(store::StoreFile::Data)) &&
        present(session.pathOf(store::StoreFile::Categories))) {
        offerToRestoreCategories(session, m_context.errors(), Caption);
    }
}

void DataFileRepair::damageSeen(store::StoreFile file) {
    // A file already waiting is not queued again: three reports while a message is open lead to
    // one offer.
    if (m_waiting.insert(file).second) {
        QTimer::singleShot(0, this, [this, file] { offerWhenIdle(file); });
    }
}

void DataFileRepair::offerWhenIdle(store::StoreFile file) {
    if (!atRest()) {
        // Tried again every 100 ms until the last message, menu or nested loop is gone; the file
        // stays in m_waiting meanwhile, which keeps out duplicates.
        QTimer::singleShot(RestRetryMilliseconds, this, [this, file] { offerWhenIdle(file); });
        return;
    }
    // Removed before the offer, which can run message loops of its own: damage seen during it must
    // be able to queue the file anew.
    m_waiting.erase(file);
    offer(file);
}

void DataFileRepair::offer(store::StoreFile file) {
    const auto findings = findingsOf(m_context.store(), file);
    if (findings.empty()) {
        return;
    }
    const std::string name = store::storeFileDefinition(file).fileName;
    auto question = store::saveWhatCanBeReadQuestion(name);
    question.text += "\n\nWhat the check found:";
    std::size_t shown = 0;
    for (const auto& finding : findings) {
        std::istringstream lines(finding);
        // The limit runs across all findings: one with 8 lines shows 6, and later findings add
        // nothing. Lines that begin with the skipped prefix do not count.
        for (std::string line; std::getline(lines, line) && shown < MostFindingsShown;) {
            // The store's own name for the file says nothing to the user.
            if (line.rfind("*** in database ", 0) != 0) {
                question.text += "\n    " + line;
                ++shown;
            }
        }
    }
    question.text += "\n\nThe windows close while it is repaired, and the locations open again afterwards.";
    if (m_context.errors().show(question) != shell::MessageAnswer::Yes) {
        m_context.errors().show(store::salvageDeclinedMessage(name));
        return;
    }
    repair(file);
}

void DataFileRepair::repair(store::StoreFile file) {
    auto& store = m_context.store();
    const std::string name = store::storeFileDefinition(file).fileName;
    // The repair has not touched the file at this point. This path leaves without reopen(), as a
    // window is still open.
    if (!m_frame.letGoOf(file)) {
        m_context.errors().show({.caption = Caption,
                                 .text = "The data file " + name +
                                         " was not repaired: a window that is still open uses it. Quorvane "
                                         "Pro asks again to save what can be read when it next starts.",
                                 .icon = shell::MessageIcon::Exclamation});
        return;
    }
    {
        // The block ends the session before reopen() lets the windows at the file again.
        store::Session session(store);
        RepairReporter reporter(m_context.errors(), true);
        session.setOpenReporter(&reporter);
        // Requested before the attach, because the check and the repair take place as the file is
        // opened.
        store.requestCheck(session.pathOf(file));
        const auto state = session.attachFile(file);
        const bool opened = state == store::Session::FileState::Open;
        // rebuilt() alone would not do: after a salvage, records may be missing, and the message
        // promises that nothing was lost.
        if (opened && reporter.rebuilt() && !reporter.salvaged()) {
            m_context.errors().show({.caption = Caption,
                                     .text = "The keys of " + name +
                                             " were damaged and have been rebuilt from its records; "
                                             "nothing was lost.",
                                     .icon = shell::MessageIcon::Information});
        }
        // A repair of CatHtml or History cannot have lost a location's category, so the question
        // is left out for them.
        if (opened && (file == store::StoreFile::Data || file == store::StoreFile::Categories) &&
            present(session.pathOf(store::StoreFile::Data)) &&
            present(session.pathOf(store::StoreFile::Categories))) {
            offerToRestoreCategories(session, m_context.errors(), Caption);
        }
    }
    // Reached whether or not the repair worked, since the windows were closed in either case.
    m_frame.reopen();
}

} // namespace qv::gui
