/*
 * Turns the program's words into one run of a subcommand and its exit status. runCommandLine takes
 * the data-folder options off the front, answers help and version requests, finds the command in
 * the table of subcommands, and checks its words against that entry. Only then are the data folder
 * prepared, the context built and the store unlocked, and the entry's function called. The same
 * table feeds the help texts, so usage, accepted options and function of a command stand together.
 * usageError and outputFailed give commands their common endings.
 */
#include "cli/CommandLine.h"

#include "cli/Export.h"
#include "cli/Import.h"
#include "cli/StartupPassword.h"
#include "cli/Subcommands.h"
#include "shell/DataFolder.h"
#include "store/Sqlite.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace qv::cli {
namespace {

// One row of the table. `options` names those that take a value and `flags` those that take none.
// A name in `secrets` has to be in `options` too, as "password" is for add: given without a value
// it lands in a set that unknownOptions also compares, and it would otherwise be refused as
// unknown.
struct Subcommand {
    const char* name;
    const char* usage;
    std::set<std::string> options;
    std::set<std::string> flags;
    std::function<int(CliContext&, const Arguments&)> run;
    const char* details = "";           // shown by "qv NAME --help" below the usage
    std::set<std::string> secrets = {}; // options that qv asks for when given without a value
};

const std::vector<Subcommand>& subcommands() {
    // Built at the first call and kept, so the reference handed out stays valid while the program
    // runs. A command added here shows up in the help and can be run without a change to the
    // functions that read the table.
    static const std::vector<Subcommand> table = {
        {"add",
         "add LOCATION [--description D] [--category C] [--rating N] [--keyword K] [--site-info S]\n"
         "              [--comments T] [--user-name U] [--password [P] | --password-stdin] [--custom1 X]\n"
         "              [--custom2 X] [--custom3 X]",
         {"description", "category", "rating", "keyword", "site-info", "comments", "user-name", "password",
          "custom1", "custom2", "custom3"},
         {"password-stdin"},
         runAdd,
         SecretsHelp,
         {"password"}},
        {"list",
         "list [--order location|description|category|category-location|rating|keyword]\n"
         "        [--category C] [--query EXPR] [--search WORDS] [--format tsv|csv|json]",
         {"order", "category", "query", "search", "format"},
         {},
         runList,
         "Lists the locations in the order of a key. Without --order every location is listed, in\n"
         "location order. The description order leaves out the locations whose description is blank,\n"
         "as its key does. --category limits the list to one category, --query to the locations that\n"
         "match a query expression, --search to those in which every word given starts a word of the\n"
         "description, address, category, keyword, site information, comments or custom fields\n"
         "(letter case and accents ignored; never the user name or password). They combine."},
        {"duplicates",
         "duplicates [--format tsv|json] [--merge]",
         {"format"},
         {"merge"},
         runDuplicates,
         "Lists the groups of locations that name the same site: addresses equal once the letter case\n"
         "of the host, http or https, a leading www., default ports and documents, a trailing /, the\n"
         "fragment and tracking parameters (utm_*, fbclid, ...) are set aside. Each line is a group's\n"
         "normal form, then one of its locations. --merge makes each group one location: the one that\n"
         "passed its last test (else the one visited last, else the longest description) takes the\n"
         "fields it lacks from the others, which are deleted. Groups whose passwords differ are left\n"
         "for the desktop program, which asks. The counts go to standard error."},
        {"category",
         "category list | add NAME [--description D] | rename OLD NEW | delete NAME",
         {"description"},
         {},
         runCategory,
         "A category name is one line of up to 50 characters, without tabs. Renaming and deleting a\n"
         "category carry its locations and fragments along."},
        {"fragment",
         "fragment list [CATEGORY] | set CATEGORY TYPE (--text T | --file F) | delete CATEGORY TYPE",
         {"text", "file"},
         {},
         runFragment},
        {"import",
         "import FILE [--kind html|csv|text] [--method guess|selected] [--category C]",
         {"kind", "method", "category"},
         {},
         runImport,
         "Without --kind the file's start decides: a bookmark-file header, <html or <!DOCTYPE reads it\n"
         "as HTML, a first line of quoted values separated by commas as comma-delimited, anything else\n"
         "as text."},
        {"import-favorites",
         "import-favorites [FOLDER | --firefox PROFILE | --chromium PROFILE | --list-sources]",
         {"firefox", "chromium"},
         {"list-sources"},
         runImportFavorites},
        {"import-old", "import-old FILE", {}, {}, runImportOld},
        {"export",
         ExportUsage,
         {"type", "categories", "category", "order"},
         {"site-info", "rating"},
         runExport,
         ExportDetails},
        {"check",
         "check [LOCATION...] [--all] [--jobs N] [--apply-moves] [-v]",
         {"jobs"},
         {"all", "apply-moves", "v"},
         runCheckCommand,
         "Prints a line per location: the result (1 passed, 2 failed, 0 not tested), the status text and\n"
         "the address it moved to; --all tests the stored http:// locations and stores what it finds.\n"
         "-v adds every answer on the way (up to ten redirects) and why a test failed. --apply-moves\n"
         "(with --all) then gives the locations that moved their new address, unless another location\n"
         "has it already."},
        {"report",
         "report location|description|category|rating|keyword|categories --pdf OUT.pdf\n"
         "        report wizard --columns C[,C...] [--order O] [--query EXPR] [--text T] --pdf OUT.pdf",
         {"pdf", "columns", "order", "query", "text"},
         {},
         runReport},
        {"tps",
         "tps FILE [--owner [PASSWORD] | --owner-stdin] [--table NAME] [--format json|csv]",
         {"owner", "table", "format"},
         {"owner-stdin"},
         runTps,
         SecretsHelp,
         {"owner"}},
        {"migrate",
         "migrate [--owner [PASSWORD] | --owner-stdin]",
         {"owner"},
         {"owner-stdin"},
         runMigrate,
         SecretsHelp,
         {"owner"}},
        {"check-store",
         "check-store [--salvage] [--restore-categories]",
         {},
         {"salvage", "restore-categories"},
         runCheckStore,
         "Checks every page and every key of the data files of the data folder, as the programs do by\n"
         "themselves when a run before them did not close the files, and tells what it finds. Damaged\n"
         "keys are rebuilt from the records. When records themselves cannot be read any more, --salvage\n"
         "saves all those that can into a new file, keeps the damaged one as NAME.damaged and tells how\n"
         "many were saved and lost; without it nothing is changed. Another program must not have the file\n"
         "open meanwhile. Locations whose category is not stored are counted; --restore-categories stores\n"
         "those categories again, with an empty description. Exit status 1 when damage was found and\n"
         "could not be repaired."},
        {"config",
         "config get NAME | set NAME VALUE | set Password [VALUE | --password-stdin] | clear NAME",
         {},
         {"password-stdin"},
         runConfig,
         "An option that was never set reads as its default: DoubleClickAction \"Start URL\", NoTray,\n"
         "Secure and TestSecureLinks 0, Password blank. The password is kept only as a salted hash.\n"
         "A password given on the command line is visible to every user of the machine (ps,\n"
         "/proc/PID/cmdline): --password-stdin reads it from the first line of standard input, and\n"
         "\"set Password\" without a value asks for it twice on the terminal without showing it.\n\n"
         "While Secure is 1 and a password is set, URLDATA.TPS is encrypted under a key made from the\n"
         "password: setting, changing or clearing either puts the file under its new key (other programs\n"
         "using the folder must close it first). Every command then needs the password: from\n"
         "QUORVANE_PASSWORD (visible to the user's own processes), from standard input with\n"
         "--password-stdin (the first line; a new password given the same way comes on the second), or\n"
         "asked on the terminal."},
    };
    return table;
}

// Looks at every word after the command, which stands at 1, even one meant as an option's value:
// "qv add --description -h" prints the help and adds nothing.
bool asksForHelp(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            return true;
        }
    }
    return false;
}

// Takes the stream from its caller, since help that was asked for is output, while help after a
// mistake belongs with the messages.
void printHelp(std::ostream& out) {
    out << "qv - the command-line companion of Quorvane Pro\n\n"
           "Works on the data files of the data folder (URLDATA.TPS, URL_C.TPS, URL_H.TPS, URL_Y.TPS):\n"
           "the one given by --data DIR, --data-home ($XDG_DATA_HOME/quorvane, the desktop menu's) or\n"
           "QUORVANE_DATA, else the current directory. Names of other files are taken from the current\n"
           "directory. qv migrate copies an older version's data files into the new format.\n"
           "Messages go to standard error with their caption. Exit status: 0 success, 1 failure, 2 bad "
           "usage.\n\n"
           "usage: qv "
        << shell::DataFolderUsage << " COMMAND ...\n";
    for (const auto& subcommand : subcommands()) {
        out << "  qv " << subcommand.usage << '\n';
    }
    out << "  qv --version\n";
}

} // namespace

// Hands back the exit status, so that a command can report and leave in one return statement.
int usageError(CliContext& context, const std::string& text) {
    context.err << "usage: qv " << text << '\n';
    return ExitUsage;
}

int outputFailed(CliContext& context, const char* command) {
    // Read before anything else, because the writes below may change errno; for the same reason
    // this has to be called right after the write that failed.
    const int error = errno;
    // The reader has closed its end, as head does in "qv list | head -1" once it has its line. It
    // has what it wanted, so the command ends as a success and says nothing.
    if (error == EPIPE) {
        return ExitSuccess;
    }
    context.err << "qv " << command << ": cannot write the output: " << std::strerror(error) << '\n';
    return ExitFailure;
}

// Returns the exit status for the process. Until the context exists, messages go straight to
// std::cerr, as there is no context.err to write to.
int runCommandLine(int argc, char** argv) {
    // A reader that goes away shows as a failed write (EPIPE), which each command answers, rather
    // than ending the process in the middle of its work.
    std::signal(SIGPIPE, SIG_IGN);
    // The data-folder options come before the command; the command's words follow as if they were
    // the first.
    const auto data = shell::readDataFolderArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!data.error.empty()) {
        std::cerr << "qv: " << data.error << "\nusage: qv " << shell::DataFolderUsage << " COMMAND ...\n";
        return ExitUsage;
    }
    // Drops the words that were read, so the command stands at 1 again. For "qv --data DIR list"
    // with 2 words consumed, argc falls from 4 to 2 and argv[1] becomes "list"; argv[0] is then
    // "DIR", no longer the program's name.
    argc -= static_cast<int>(data.consumed);
    argv += data.consumed;
    // argc is tested first: with no command left, argv[1] is the null pointer that ends the array,
    // and strcmp must not get it.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        // No command at all is bad usage, so the text goes to standard error with ExitUsage; asked
        // for, it goes to standard output with success.
        printHelp(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? ExitUsage : ExitSuccess;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::cout << "qv (Quorvane Pro) " << QV_PROGRAM_VERSION
                  << "\nStore library: " << store::storeLibraryVersion() << '\n';
        return ExitSuccess;
    }
    for (const auto& subcommand : subcommands()) {
        // The std::string makes this compare the letters; two char pointers would be compared as
        // addresses. The whole name has to match, so "import-old" does not stop at the entry
        // "import".
        if (subcommand.name != std::string(argv[1])) {
            continue;
        }
        // Comes before parsing, so that help appears even when the other words are wrong, and
        // needs neither a data folder nor a password.
        if (asksForHelp(argc, argv)) {
            std::cout << "usage: qv " << subcommand.usage << '\n';
            if (*subcommand.details != '\0') {
                std::cout << '\n' << subcommand.details << '\n';
            }
            return ExitSuccess;
        }
        Arguments arguments;
        std::string error;
        // Every command that opens the data file may need its start-up password.
        std::set<std::string> flags = subcommand.flags;
        // Commands that declare the flag themselves, such as add, have it in the set already;
        // inserting it again changes nothing.
        flags.insert("password-stdin");
        // Words from 2 on belong to the command. parse knows only the flags and the secrets, so
        // another name takes a value: "qv list --merge" fails here for want of one, while "qv list
        // --merge x" parses and is refused as unknown below.
        if (!arguments.parse(argc, argv, 2, flags, error, subcommand.secrets)) {
            std::cerr << "qv " << subcommand.name << ": " << error << '\n';
            return ExitUsage;
        }
        std::set<std::string> known = subcommand.options;
        known.insert(flags.begin(), flags.end());
        if (const auto unknown = arguments.unknownOptions(known); !unknown.empty()) {
            std::cerr << "qv " << subcommand.name << ": unknown option " << unknown.front() << "\nusage: qv "
                      << subcommand.usage << '\n';
            return ExitUsage;
        }
        // A value here is the reason why the folder cannot be used. Unknown options have ended the
        // run by now, so a mistyped command line does not get a folder prepared.
        if (const auto unusable = shell::prepareDataFolder(data.folder)) {
            std::cerr << "qv: " << *unusable << '\n';
            return ExitFailure;
        }
        CliContext context(std::cout, std::cerr, data.folder.directory);
        // A value is the exit status to end with; none means that the command may go on. This has
        // to stand before run, because the data file may be encrypted under the password and the
        // commands work on it through the session.
        if (const auto refused = unlockStore(context, arguments)) {
            return *refused;
        }
        return subcommand.run(context, arguments);
    }
    // Reached only when no name matched, since a match returns on every path.
    std::cerr << "qv: unknown command \"" << argv[1] << "\"\n";
    printHelp(std::cerr);
    return ExitUsage;
}

} // namespace qv::cli
