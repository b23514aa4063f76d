/*
 * Opens a target by trying ever looser readings of it. launch() passes the whole text to open(),
 * then the first split into program and parameters, then the splits at other blanks, and finally
 * starts a process directly; the first success ends the search. open() runs what it can find as a
 * program and gives anything else to the desktop's opener. Both report in one scale of result
 * codes, where 32 and above is success, and the last code decides which message launch() shows.
 */
#include "locations/Launcher.h"

#include "platform/ProcessStart.h"
#include "shell/Text.h"

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

namespace qv::locations {
namespace {

constexpr int OpenedCode = 42;
constexpr int FileNotFoundCode = 2;
constexpr int PathNotFoundCode = 3;
constexpr int AccessDeniedCode = 5;
constexpr int BadFormatCode = 11;
constexpr int NoAssociationCode = 31;

bool succeeded(int resultCode) {
    return resultCode >= 32;
}

// Translates the errno of a failed start into the result codes above. Errors without a code of
// their own become "no association", which also selects the longer messages in launchFailure().
int codeForStartError(int error) {
    switch (error) {
    case 0:
        return OpenedCode;
    case ENOENT:
        return FileNotFoundCode;
    case ENOTDIR:
        return PathNotFoundCode;
    case EACCES:
    case EPERM:
        return AccessDeniedCode;
    case ENOEXEC:
        return BadFormatCode;
    default:
        return NoAssociationCode;
    }
}

struct Attempt {
    std::string program;
    std::string parameters;
    bool operator==(const Attempt&) const = default;
};

// The first split of the target: a quoted program, or the text before the first blank.
std::optional<Attempt> firstSplit(const std::string& target) {
    // For "/opt/my app/run" -x with the quotes in place, the program is /opt/my app/run and the
    // parameters are -x. Without a closing quote there is no split.
    if (!target.empty() && target.front() == '"') {
        const auto closing = target.find('"', 1);
        if (closing == std::string::npos) {
            return std::nullopt;
        }
        return Attempt{target.substr(1, closing - 1), shell::trimmed(target.substr(closing + 1))};
    }
    // Without quotes, /opt/my app/run -x gives the program /opt/my and the parameters app/run -x;
    // backwardSplits() then finds the longer path.
    const auto blank = target.find(' ');
    if (blank == std::string::npos) {
        return std::nullopt;
    }
    return Attempt{target.substr(0, blank), shell::trimmed(target.substr(blank + 1))};
}

// Every blank from the right, so that a program path holding blanks is found before its parameters.
std::vector<Attempt> backwardSplits(const std::string& target) {
    std::vector<Attempt> attempts;
    // The caller has trimmed the right end, so the last blank can be at size - 2 at the latest.
    // /opt/my app/run -x has 18 characters: the blank at 15 gives /opt/my app/run with -x, then
    // the one at 7 gives /opt/my. Stopping at 2 keeps the unsigned index from wrapping.
    for (std::size_t i = target.size() >= 2 ? target.size() - 2 : 0; i >= 2; --i) {
        if (target[i] == ' ') {
            attempts.push_back({target.substr(0, i), shell::trimmed(target.substr(i + 1))});
        }
    }
    return attempts;
}

// A start directory that is missing or is no directory becomes an empty path, so it does not stop
// the launch. The error_code form keeps is_directory from throwing.
std::filesystem::path usableDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    return (!directory.empty() && std::filesystem::is_directory(directory, error)) ? directory
                                                                                   : std::filesystem::path();
}

// `start` must be given in lower case, since only `text` is folded.
bool startsWithFolded(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && shell::toLower(std::string(text.substr(0, start.size()))) == start;
}

// What the user is told when nothing could start the target. Without a program for it ("no
// association") the message says which program is missing and how to choose one.
shell::MessageBoxRequest launchFailure(const std::string& target, int result) {
    shell::MessageBoxRequest box{.caption = "Error Code " + std::to_string(result),
                                 .text = "Could not start " + target + ".",
                                 .icon = shell::MessageIcon::None,
                                 .buttons = shell::MessageButtons::Ok,
                                 .defaultAnswer = shell::MessageAnswer::Ok};
    if (result != NoAssociationCode) {
        return box;
    }
    const std::string_view address = target;
    if (startsWithFolded(address, "http://") || startsWithFolded(address, "https://") ||
        startsWithFolded(address, "ftp://") || startsWithFolded(address, "www.")) {
        box.caption = "No Web Browser";
        box.text =
            "No program is set up to open web addresses, so " + target +
            " could not be opened.\n\nChoose a web browser in the desktop's settings, or in a terminal "
            "with\n    xdg-settings set default-web-browser NAME.desktop\n(for example "
            "firefox-esr.desktop or chromium.desktop).";
    } else if (startsWithFolded(address, "mailto:")) {
        box.caption = "No Mail Program";
        box.text =
            "No program is set up to write mail, so " + target +
            " could not be opened.\n\nChoose a mail program in the desktop's settings, or in a terminal "
            "with\n    xdg-settings set default-url-scheme-handler mailto NAME.desktop";
    } else {
        box.caption = "No Program";
        box.text = "No program is set up to open " + target +
                   ".\n\nChoose one in the desktop's settings, or in a terminal with\n    xdg-mime default "
                   "NAME.desktop TYPE\n(TYPE as xdg-mime query filetype names it).";
    }
    box.icon = shell::MessageIcon::Exclamation;
    return box;
}

} // namespace

Launcher::Launcher(shell::MessagePresenter& presenter, LauncherOptions options)
    : m_presenter(presenter)
    , m_options(std::move(options)) {}

LaunchOutcome Launcher::launch(std::string_view target, const std::filesystem::path& startDirectory) const {
    const auto text = shell::trimmedRight(target);
    const auto directory = usableDirectory(startDirectory);
    int result = open(text, {}, directory);
    if (succeeded(result)) {
        return {true, result};
    }

    const auto split = firstSplit(text);
    // Without a split the whole text is the program; an opening quote that is never closed is
    // dropped, so "notes.txt with just the first quote is tried as notes.txt.
    const Attempt first = split ? *split : Attempt{text.starts_with('"') ? text.substr(1) : text, {}};
    std::string lastProgram = first.program;
    // If nothing was split or dropped, this would repeat the attempt made above.
    if (split || first.program != text) {
        result = open(first.program, first.parameters, directory);
        if (succeeded(result)) {
            return {true, result};
        }
    }
    if (split) {
        for (const auto& attempt : backwardSplits(text)) {
            // The blank used by the first split turns up again here and has already been tried.
            if (attempt == first) {
                continue;
            }
            lastProgram = attempt.program;
            result = open(attempt.program, attempt.parameters, directory);
            if (succeeded(result)) {
                return {true, result};
            }
        }
    }

    const auto commandLine = platform::splitCommandLine(split ? lastProgram : text);
    // The last resort skips the search for a program and the opener. The result code stays that of
    // the last open attempt even if this start succeeds, so callers should go by `started`.
    if (platform::startDetached({commandLine, directory}) == 0) {
        return {true, result};
    }
    m_presenter.show(launchFailure(text, result));
    return {false, result};
}

// A program is run with its parameters, like the shell runs one; anything else goes to the opener.
int Launcher::open(const std::string& file, const std::string& parameters,
                   const std::filesystem::path& directory) const {
    if (file.empty()) {
        return FileNotFoundCode;
    }
    // Once a program is found its start decides the result; a failure is not passed on to the
    // opener.
    if (const auto program = platform::findProgram(file, directory)) {
        std::vector<std::string> arguments{program->string()};
        for (auto& parameter : platform::splitCommandLine(parameters)) {
            arguments.push_back(std::move(parameter));
        }
        return codeForStartError(platform::startDetached({std::move(arguments), directory}));
    }
    // The opener takes a single target, so the parameters play no part here.
    return openWithOpener(file, directory);
}

int Launcher::openWithOpener(const std::string& file, const std::filesystem::path& directory) const {
    const auto outcome =
        platform::runWithTimeLimit({{m_options.opener, file}, directory}, m_options.openerTimeLimit);
    // The opener itself could not be started, so there is nothing to open the target with.
    if (outcome.startError != 0) {
        return NoAssociationCode;
    }
    if (!outcome.ended) {
        return OpenedCode;
    }
    if (outcome.exitStatus == 0) {
        return OpenedCode;
    }
    // xdg-open exits with 2 when the file does not exist; its other failures are reported as a
    // missing association.
    return outcome.exitStatus == 2 ? FileNotFoundCode : NoAssociationCode;
}

} // namespace qv::locations
