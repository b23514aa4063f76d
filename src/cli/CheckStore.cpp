/*
 * Checks the four data files one after another, says what it found in each, and then looks for
 * locations whose category is not stored. runCheckStore gives the session a CheckReporter; opening
 * a file reports to it, and the fields this leaves decide which line is printed. The reporter is
 * cleared before each file and replaced by the context's own after the last. `unrepaired` gathers
 * the failures into the exit status.
 */
#include "cli/Subcommands.h"

#include "store/MissingCategories.h"
#include "store/OpenReporter.h"
#include "store/TableDefinition.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <vector>

namespace qv::cli {
namespace {

// Counts what the check finds. Missing files are not made; a rebuild that fails is told here
// instead of ending the command, so that the other files are still checked.
class CheckReporter final : public store::OpenReporter {
public:
    explicit CheckReporter(shell::ErrorManager& errors)
        : m_framework(errors) {}

    bool accessDenied(const std::string& file) override { return m_framework.accessDenied(file); }
    bool accessDeniedAgain(const std::string&) override { return true; }
    bool mayCreate(const std::string&) override { return false; }
    void creationFailed(const shell::MessageArgs&) override {}
    void damageFound(const std::string&, const std::vector<std::string>& found) override { findings = found; }
    bool keysDamaged(const std::string&) override {
        damaged = true;
        return true;
    }
    bool saveWhatCanBeRead(const std::string&) override {
        // Noted even when the answer is no, so that the printed line can point to --salvage.
        salvageAsked = true;
        return salvage;
    }
    void salvaged(const std::string&, const store::SalvageReport& done) override { report = done; }
    void rebuildFailed(const shell::MessageArgs& args) override {
        notRepaired = true;
        reason = args.errorText;
    }
    void layoutDiffers(const shell::MessageArgs& args) override { m_framework.layoutDiffers(args); }
    void openFailed(const shell::MessageArgs& args) override {
        notRepaired = true;
        reason = args.errorText;
    }
    void olderFormat(const std::string& file) override { m_framework.olderFormat(file); }

    // One reporter serves all four files, so what one file left must go before the next is opened.
    // `salvage` stays, being the user's choice for the whole run.
    void clear() {
        damaged = notRepaired = salvageAsked = false;
        reason.clear();
        findings.clear();
        report.reset();
    }

    bool salvage = false;
    bool damaged = false;
    bool notRepaired = false;
    bool salvageAsked = false;
    std::string reason;
    std::vector<std::string> findings;
    std::optional<store::SalvageReport> report;

private:
    store::FrameworkOpenReporter m_framework;
};

} // namespace

void writeFindings(std::ostream& out, const std::vector<std::string>& findings) {
    for (const auto& finding : findings) {
        out << "    " << finding << '\n';
    }
}

int runCheckStore(CliContext& context, const Arguments& arguments) {
    CheckReporter reporter(context.errors);
    reporter.salvage = arguments.flag("salvage");
    // The session now holds a pointer to a local object, so another reporter has to be set before
    // this function returns.
    context.session.setOpenReporter(&reporter);
    bool unrepaired = false;
    for (const auto file : {store::StoreFile::Data, store::StoreFile::Categories, store::StoreFile::CatHtml,
                            store::StoreFile::History}) {
        const auto path = context.session.pathOf(file);
        const auto name = path.filename().string();
        std::error_code error;
        // For a missing file file_size sets `error` and returns the largest value, not 0, so both
        // tests are needed; an empty file counts as not present too.
        if (std::filesystem::file_size(path, error) == 0 || error) {
            context.out << name << ": not present\n";
            continue;
        }
        reporter.clear();
        // The request has to come before attachFile opens the file, since the reporter's fields
        // are read right after that.
        context.store.requestCheck(path);
        const auto state = context.session.attachFile(file);
        if (state == store::Session::FileState::OlderFormat) {
            context.out << name << ": a data file of an older version, not checked (see qv migrate)\n";
        } else if (reporter.notRepaired || state == store::Session::FileState::Failed) {
            // Tested before the report and `damaged`, because `damaged` may be set already when a
            // rebuild fails: both flags give "damaged, not repaired", notRepaired alone "could not
            // be checked". A salvage that was asked about but not allowed is explained by the hint
            // to --salvage; otherwise the error's own text follows, if there is one.
            unrepaired = true;
            context.out
                << name << ": " << (reporter.damaged ? "damaged, not repaired" : "could not be checked")
                << (reporter.salvageAsked && !reporter.salvage
                        ? ": some records cannot be read any more; \"qv check-store --salvage\" saves "
                          "all the others"
                    : reporter.reason.empty() ? ""
                                              : ": " + reporter.reason)
                << '\n';
            writeFindings(context.out, reporter.findings);
        } else if (reporter.report) {
            // Damaged keys may have been reported as well; the salvage report goes first, as it
            // tells of lost records.
            context.out << name << ": damaged; " << reporter.report->saved << " records saved, "
                        << reporter.report->lost << " could not be read; the damaged file is kept as "
                        << reporter.report->keptAs << '\n';
            writeFindings(context.out, reporter.findings);
        } else if (reporter.damaged) {
            context.out << name << ": damaged keys rebuilt from the records\n";
            writeFindings(context.out, reporter.findings);
        } else {
            context.out << name << ": no damage found\n";
        }
    }
    context.session.setOpenReporter(&context.openReporter);
    // The comparison needs both the data and the category file, so it is skipped when either is
    // not there or when one of the four files stayed unrepaired.
    if (!unrepaired && std::filesystem::exists(context.session.pathOf(store::StoreFile::Data)) &&
        std::filesystem::exists(context.session.pathOf(store::StoreFile::Categories))) {
        const auto missing = store::findMissingCategories(context.session);
        if (missing.locations > 0) {
            context.out << missing.locations << " locations are in " << missing.categories.size()
                        << " categories that are not stored";
            if (!arguments.flag("restore-categories")) {
                context.out << "; \"qv check-store --restore-categories\" stores them again\n";
                // Missing categories that are only counted make the command fail too, even when no
                // file was damaged.
                unrepaired = true;
            } else if (store::restoreCategories(context.session, missing)) {
                context.out << "; they were stored again with an empty description\n";
            } else {
                context.out << "; they could not be stored again\n";
                unrepaired = true;
            }
        }
    }
    return unrepaired ? ExitFailure : ExitSuccess;
}

} // namespace qv::cli
