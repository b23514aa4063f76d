#include "cli/CommandLine.h"

#include "cli/Export.h"
#include "cli/Import.h"
#include "cli/Subcommands.h"

#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace qv::cli {
namespace {

struct Subcommand {
    const char* name;
    const char* usage;
    std::set<std::string> options;
    std::set<std::string> flags;
    std::function<int(CliContext&, const Arguments&)> run;
};

const std::vector<Subcommand>& subcommands() {
    static const std::vector<Subcommand> table = {
        {"add",
         "add LOCATION [--description D] [--category C] [--rating N] [--keyword K] [--site-info S]\n"
         "              [--comments T] [--user-name U] [--password P] [--custom1 X] [--custom2 X] [--custom3 X]",
         {"description", "category", "rating", "keyword", "site-info", "comments", "user-name", "password", "custom1",
          "custom2", "custom3"},
         {},
         runAdd},
        {"list",
         "list [--order description|location|category|category-location|rating|keyword]\n"
         "        [--category C] [--query EXPR] [--format tsv|csv|json]",
         {"order", "category", "query", "format"},
         {},
         runList},
        {"category", "category list | add NAME [--description D] | rename OLD NEW | delete NAME", {"description"}, {},
         runCategory},
        {"fragment", "fragment list [CATEGORY] | set CATEGORY TYPE (--text T | --file F) | delete CATEGORY TYPE",
         {"text", "file"},
         {},
         runFragment},
        {"import", "import FILE [--kind html|csv|text] [--method guess|selected] [--category C]",
         {"kind", "method", "category"},
         {},
         runImport},
        {"import-favorites", "import-favorites [FOLDER | --firefox PROFILE | --chromium PROFILE | --list-sources]",
         {"firefox", "chromium"},
         {"list-sources"},
         runImportFavorites},
        {"import-old", "import-old FILE", {}, {}, runImportOld},
        {"export",
         "export FILE --type \"HTML - Table\"|\"HTML - Simple\"|\"HTML - Frame\"|\"ASCII\"|\"Comma-Delimited\"\n"
         "        [--categories all|selected] [--category C] [--site-info] [--rating] [--order location|description]",
         {"type", "categories", "category", "order"},
         {"site-info", "rating"},
         runExport},
        {"check", "check [LOCATION...] [--all] [--jobs N]", {"jobs"}, {"all"}, runCheckCommand},
        {"report",
         "report location|description|category|rating|keyword|categories --pdf OUT.pdf\n"
         "        report wizard --columns C[,C...] [--order O] [--query EXPR] [--text T] --pdf OUT.pdf",
         {"pdf", "columns", "order", "query", "text"},
         {},
         runReport},
        {"tps", "tps FILE [--owner PASSWORD] [--table NAME] [--format json|csv]", {"owner", "table", "format"}, {},
         runTps},
        {"migrate", "migrate [--owner PASSWORD]", {"owner"}, {}, runMigrate},
        {"config", "config get NAME | set NAME VALUE", {}, {}, runConfig},
    };
    return table;
}

void printHelp(std::ostream& out) {
    out << "qv - the command-line companion of Quorvane Pro\n\n"
           "Works on the data files of the current directory (URLDATA.TPS, URL_C.TPS, URL_H.TPS, URL_Y.TPS);\n"
           "qv migrate copies those of an older version into the new format.\n"
           "Messages go to standard error with their caption. Exit status: 0 success, 1 failure, 2 bad usage.\n\n"
           "usage:\n";
    for (const auto& subcommand : subcommands()) {
        out << "  qv " << subcommand.usage << '\n';
    }
}

} // namespace

int usageError(CliContext& context, const std::string& text) {
    context.err << "usage: qv " << text << '\n';
    return ExitUsage;
}

int runCommandLine(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        printHelp(argc < 2 ? std::cerr : std::cout);
        return argc < 2 ? ExitUsage : ExitSuccess;
    }
    for (const auto& subcommand : subcommands()) {
        if (subcommand.name != std::string(argv[1])) {
            continue;
        }
        Arguments arguments;
        std::string error;
        if (!arguments.parse(argc, argv, 2, subcommand.flags, error)) {
            std::cerr << "qv " << subcommand.name << ": " << error << '\n';
            return ExitUsage;
        }
        std::set<std::string> known = subcommand.options;
        known.insert(subcommand.flags.begin(), subcommand.flags.end());
        if (const auto unknown = arguments.unknownOptions(known); !unknown.empty()) {
            std::cerr << "qv " << subcommand.name << ": unknown option " << unknown.front() << "\nusage: qv "
                      << subcommand.usage << '\n';
            return ExitUsage;
        }
        CliContext context(std::cout, std::cerr);
        return subcommand.run(context, arguments);
    }
    std::cerr << "qv: unknown command \"" << argv[1] << "\"\n";
    printHelp(std::cerr);
    return ExitUsage;
}

} // namespace qv::cli
