/*
 * Turns the problems met while opening store files into messages, and answers the opener's
 * questions with a bool that says whether to go on. FrameworkOpenReporter raises the framework's
 * messages and agrees to go on read-only, create or rebuild. ReportOpenReporter shows boxes of its
 * own and mostly ends the program through endWith(), where m_reported lets only the first problem
 * be told. The free functions only build message requests; showing them is left to the caller.
 */
#include "store/OpenReporter.h"

namespace qv::store {
namespace {

// The store's error text followed by its number, as the messages show it.
std::string errorText(const shell::MessageArgs& args) {
    // An error text of "disk full" with code 13 becomes "disk full (13)".
    return args.errorText + " (" + std::to_string(args.errorCode) + ")";
}

// Starts with the full stop of the sentence it is joined to, so the text before it must not end
// with one.
constexpr const char* PressOk = ".  Press OK to end this application.";

} // namespace

shell::MessageBoxRequest olderFormatMessage(const std::string& file) {
    return {.caption = "Older Data File",
            .text = file +
                    " is a data file of an older version and cannot be used until it is copied into the "
                    "new format. Start the program in this folder and let it copy the data files, or run "
                    "\"qv migrate\".",
            .icon = shell::MessageIcon::Exclamation};
}

shell::MessageBoxRequest saveWhatCanBeReadQuestion(const std::string& file) {
    return {.caption = "Damaged Data File",
            .text = "The data file " + file + " is damaged. Save what can be read?",
            .icon = shell::MessageIcon::Question,
            .buttons = shell::MessageButtons::YesNo,
            .defaultAnswer = shell::MessageAnswer::Yes};
}

shell::MessageBoxRequest salvagedMessage(const std::string& file, const SalvageReport& report) {
    return {.caption = "Damaged Data File",
            .text = file + ": " + std::to_string(report.saved) + " records were saved and " +
                    std::to_string(report.lost) + " could not be read. The damaged file is kept as " +
                    report.keptAs + ".",
            .icon = shell::MessageIcon::Exclamation};
}

shell::MessageBoxRequest salvageDeclinedMessage(const std::string& file) {
    return {.caption = "Damaged Data File",
            .text = "The data file " + file +
                    " is damaged and was left as it is: what is kept on its damaged pages cannot be read. "
                    "Quorvane Pro asks again to save what can be read when it next starts; \"qv check-store "
                    "--salvage\" in the data folder saves it while Quorvane Pro is not running.",
            .icon = shell::MessageIcon::Exclamation};
}

bool FrameworkOpenReporter::saveWhatCanBeRead(const std::string& file) {
    // Only Ask reaches the question; the other two settings answer without showing anything.
    switch (m_salvage) {
    case Salvage::Agree:
        return true;
    case Salvage::Refuse:
        return false;
    case Salvage::Ask:
        break;
    }
    // Any answer other than Yes leaves the file as it is.
    return m_errors.show(saveWhatCanBeReadQuestion(file)) == shell::MessageAnswer::Yes;
}

void FrameworkOpenReporter::salvaged(const std::string& file, const SalvageReport& report) {
    m_errors.show(salvagedMessage(file, report));
}

void FrameworkOpenReporter::salvageDeclined(const shell::MessageArgs& args) {
    if (m_salvage != Salvage::Ask) {
        // Nobody was asked here, so the message for a declined question would not fit; the error
        // in `args` is told instead.
        rebuildFailed(args);
        return;
    }
    m_errors.show(salvageDeclinedMessage(args.file));
}

bool FrameworkOpenReporter::accessDenied(const std::string& file) {
    m_errors.raise(shell::msg::AccessDenied, {.file = file});
    // Goes on read-only after the message. accessDeniedAgain() gives the same answer silently, so
    // the message is not repeated for later opens.
    return true;
}

void FrameworkOpenReporter::creationFailed(const shell::MessageArgs& args) {
    m_errors.raise(shell::msg::FileCreationError, args);
}

// Tells and does not ask: the rebuild goes ahead once the message has been raised.
bool FrameworkOpenReporter::keysDamaged(const std::string& file) {
    m_errors.raise(shell::msg::InvalidKey, {.file = file});
    return true;
}

void FrameworkOpenReporter::rebuildFailed(const shell::MessageArgs& args) {
    m_errors.raise(shell::msg::KeyNotBuilt, args);
}

// Raises the same message as openFailed(); only the error in `args` tells the two apart.
void FrameworkOpenReporter::layoutDiffers(const shell::MessageArgs& args) {
    m_errors.raise(shell::msg::FileAccessError, args);
}

void FrameworkOpenReporter::openFailed(const shell::MessageArgs& args) {
    m_errors.raise(shell::msg::FileAccessError, args);
}

void FrameworkOpenReporter::olderFormat(const std::string& file) {
    m_errors.show(olderFormatMessage(file));
}

void ReportOpenReporter::endWith(const std::string& caption, const std::string& text,
                                 const std::string& exitText) {
    if (m_reported) {
        return;
    }
    // Set before the box is shown, so a further report that arrives while it is open, or after it,
    // is dropped.
    m_reported = true;
    m_errors.show({.caption = caption, .text = text, .icon = shell::MessageIcon::Exclamation});
    m_errors.endProgram(exitText);
}

// Refuses to go on read-only, unlike the framework's reporter. The error text and number are fixed
// because only the file name is passed in.
bool ReportOpenReporter::accessDenied(const std::string& file) {
    endWith("File Access Error", "File (" + file + ") could not be opened.  Error: access denied (5).",
            "Disk Error");
    return false;
}

bool ReportOpenReporter::mayCreate(const std::string& file) {
    // Tested first, so it wins over the create flag: with create = 1 and neverCreate = true the
    // missing file is told as an access error and not created.
    if (m_flags.neverCreate) {
        endWith("File Access Error", "File (" + file + ") could not be opened.  Error: file not found (2).",
                "Disk Error");
        return false;
    }
    // Only the value 1 allows creation; 0, 2 or any other number refuses it.
    if (m_flags.create != 1) {
        endWith("File Creation Error", "Error: (file not found (2)) creating " + file + PressOk,
                "File Creation Error!");
        return false;
    }
    return true;
}

void ReportOpenReporter::creationFailed(const shell::MessageArgs& args) {
    endWith("File Creation Error", "Error: (" + errorText(args) + ") creating " + args.file + PressOk,
            "File Creation Error!");
}

// Asks even when something was reported before. Yes leaves m_reported alone, so a rebuild that
// then fails can still be told through rebuildFailed().
bool ReportOpenReporter::keysDamaged(const std::string& file) {
    const auto answer =
        m_errors.show({.caption = "Invalid Key",
                       .text = file + " key file is invalid.  Do you want to rebuild the key?",
                       .icon = shell::MessageIcon::Question,
                       .buttons = shell::MessageButtons::YesNo,
                       .defaultAnswer = shell::MessageAnswer::Yes});
    if (answer != shell::MessageAnswer::Yes) {
        // The question has already told the user of the damage, so the program ends without the
        // second box endWith() would show; the flag silences later reports.
        m_reported = true;
        m_errors.endProgram("Invalid Key!");
        return false;
    }
    return true;
}

void ReportOpenReporter::rebuildFailed(const shell::MessageArgs& args) {
    endWith("Key Rebuild Error", "Error: (" + errorText(args) + ") repairing key for " + args.file + PressOk,
            "Error Rebuilding Key!");
}

void ReportOpenReporter::layoutDiffers(const shell::MessageArgs& args) {
    endWith("Invalid File", "Error: (" + errorText(args) + ") accessing " + args.file + PressOk,
            "Invalid File!");
}

void ReportOpenReporter::openFailed(const shell::MessageArgs& args) {
    endWith("File Access Error",
            "File (" + args.file + ") could not be opened.  Error: " + errorText(args) + ".", "Disk Error");
}

// Shows the message without ending the program. Setting m_reported also turns later endWith()
// calls on this reporter into no-ops, so neither their boxes nor their program end follow.
void ReportOpenReporter::olderFormat(const std::string& file) {
    if (!m_reported) {
        m_reported = true;
        m_errors.show(olderFormatMessage(file));
    }
}

} // namespace qv::store
