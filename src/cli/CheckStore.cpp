/*
 * Checks the store's files one by one and prints a line for each. A CheckReporter installed in the
 * session notes what is reported while a file is attached, and the loop turns its flags and the
 * resulting state into the text. The reporter is shared by all files, so it is cleared before each
 * one.
 */
#include "cli/Subcommands.h"

#include "store/OpenReporter.h"
#include "store/TableDefinition.h"

#include <filesystem>

namespace qv::cli {
namespace {

// Counts what the check finds. Missing files are not made; a rebuild that fails is told here
// instead of ending the command, so that the other files are still checked.
class CheckReporter final : public store::OpenReporter {
public:
    // Denied access, differing layouts and older formats are passed on to the framework's
    // reporter, which needs the error manager; the other events are dealt with here.
    explicit CheckReporter(shell::ErrorManager& errors)
        : m_framework(errors) {}

    bool accessDenied(const std::string& file) override { return m_framework.accessDenied(file); }
    bool accessDeniedAgain(const std::string&) override { return true; }
    bool mayCreate(const std::string&) override { return false; }
    void creationFailed(const shell::MessageArgs&) override {}
    // Damage alone ends as "rebuilt"; if rebuildFailed follows, both flags are set and the file
    // counts as not repaired.
    bool keysDamaged(const std::string&) override {
        damaged = true;
        return true;
    }
    void rebuildFailed(const shell::MessageArgs& args) override {
        notRepaired = true;
        reason = args.errorText;
    }
    void layoutDiffers(const shell::MessageArgs& args) override { m_framework.layoutDiffers(args); }
    // Sets no damage flag, so a file that merely fails to open is told as "could not be checked".
    void openFailed(const shell::MessageArgs& args) override {
        notRepaired = true;
        reason = args.errorText;
    }
    void olderFormat(const std::string& file) override { m_framework.olderFormat(file); }

    // Without this, the damage or reason of one file would be told again for the next.
    void clear() {
        damaged = notRepaired = false;
        reason.clear();
    }

    bool damaged = false;
    bool notRepaired = false;
    std::string reason;

private:
    store::FrameworkOpenReporter m_framework;
};

} // namespace

int runCheckStore(CliContext& context, const Arguments&) {
    CheckReporter reporter(context.errors);
    // The session keeps a pointer to a local object, so it must be reset before this function
    // returns.
    context.session.setOpenReporter(&reporter);
    bool unrepaired = false;
    for (const auto file : {store::StoreFile::Data, store::StoreFile::Categories, store::StoreFile::CatHtml,
                            store::StoreFile::History}) {
        const auto path = context.session.pathOf(file);
        const auto name = path.filename().string();
        std::error_code error;
        // With an error code, file_size does not throw for a missing file. Missing, unreadable and
        // empty files are all passed over here, before anything is attached.
        if (std::filesystem::file_size(path, error) == 0 || error) {
            context.out << name << ": not present\n";
            continue;
        }
        reporter.clear();
        // The request has to come before attachFile, whose reports and state are what the lines
        // below evaluate.
        context.store.requestCheck(path);
        const auto state = context.session.attachFile(file);
        // The order of the tests matters: a failed rebuild sets the damage flag too, so failures
        // must be tested before damage, or such a file would be told as rebuilt.
        if (state == store::Session::FileState::OlderFormat) {
            context.out << name << ": a data file of an older version, not checked (see qv migrate)\n";
        } else if (reporter.notRepaired || state == store::Session::FileState::Failed) {
            // One such file makes the exit code a failure, but the loop goes on; rebuilt keys
            // still count as success.
            unrepaired = true;
            context.out << name << ": "
                        << (reporter.damaged ? "damaged, not repaired" : "could not be checked")
                        << (reporter.reason.empty() ? "" : ": " + reporter.reason) << '\n';
        } else if (reporter.damaged) {
            context.out << name << ": damaged keys rebuilt from the records\n";
        } else {
            context.out << name << ": no damage found\n";
        }
    }
    context.session.setOpenReporter(nullptr);
    return unrepaired ? ExitFailure : ExitSuccess;
}

} // namespace qv::cli
