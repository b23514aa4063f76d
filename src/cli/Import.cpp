/*
 * Imports the locations of one file, with the kind of file and the choice of category taken from
 * the options. The checks run from cheap to costly: options first, then the file, its kind and the
 * category, and only then the import itself. The count of added locations goes to context.out;
 * messages and the count of those already stored go to context.err.
 */
#include "cli/Import.h"

#include "cli/Subcommands.h"
#include "import/ImportFile.h"
#include "import/KindDetection.h"
#include "store/Table.h"

#include <filesystem>
#include <map>

namespace qv::cli {
namespace {

constexpr const char* Usage = "import FILE [--kind html|csv|text] [--method guess|selected] [--category C]";

std::optional<std::string> kindOf(const std::string& name) {
    // Maps the short names of the command line to the import's own kinds. The match is exact, so
    // "HTML" is refused.
    static const std::map<std::string, std::string> kinds = {{"html", import::HtmlDocument},
                                                             {"csv", import::CommaDelimitedFile},
                                                             {"text", import::AnyAsciiTextFile}};
    const auto found = kinds.find(name);
    return found == kinds.end() ? std::nullopt : std::optional<std::string>(found->second);
}

bool categoryExists(CliContext& context, const std::string& name) {
    auto& categories = context.session.categories();
    store::TableUse use(categories);
    store::CategoriesRecord wanted;
    wanted.Category = name;
    store::CategoriesRecord found;
    return categories.fetch(store::CategoriesKeys::K_Category, wanted, found) == store::StoreResult::Ok;
}

// The method and category from the options; false (with the usage shown) when they do not fit together.
bool readMethod(CliContext& context, const Arguments& arguments, import::ImportSettings& settings) {
    const auto category = arguments.option("category");
    // --category alone implies "selected", and neither option implies "guess". The two mixed
    // forms, "guess" with a category and "selected" without one, are refused below.
    const std::string method = arguments.option("method", category ? "selected" : "guess");
    if (method == "guess" && !category) {
        settings.method = import::MakeBestGuess;
        return true;
    }
    if (method == "selected" && category && !category->empty()) {
        settings.method = import::SelectedCategory;
        settings.selectedCategory = *category;
        return true;
    }
    context.err << "qv import: --method guess takes no category; --method selected needs --category C\n";
    return false;
}

} // namespace

int runImport(CliContext& context, const Arguments& arguments) {
    if (arguments.positional().size() != 1 ||
        !arguments.unknownOptions({"kind", "method", "category"}).empty()) {
        return usageError(context, Usage);
    }
    import::ImportSettings settings;
    settings.fileName = arguments.positional()[0];
    // readMethod has already said what does not fit; the usage follows it.
    if (!readMethod(context, arguments, settings)) {
        return usageError(context, Usage);
    }
    // With an error code the test does not throw: a path that cannot be examined is reported as no
    // file, as is a directory.
    std::error_code error;
    if (!std::filesystem::is_regular_file(settings.fileName, error)) {
        context.err << "qv import: no file \"" << settings.fileName << "\"\n";
        return ExitFailure;
    }
    if (const auto kind = arguments.option("kind")) {
        const auto known = kindOf(*kind);
        if (!known) {
            return usageError(context, Usage);
        }
        settings.kind = *known;
    } else {
        // Detection is given the file's name, so it comes after the test that the file exists. The
        // choice is told with its reason, so that the user can overrule it with --kind.
        const auto choice = import::detectImportKind(settings.fileName);
        settings.kind = choice.kind;
        context.err << "qv import: reading \"" << settings.fileName << "\" as " << choice.kind << " ("
                    << choice.reason << ")\n";
    }
    // Looked up before the import starts, so a mistyped name adds nothing. With "guess" there is
    // no category to check.
    if (settings.method == import::SelectedCategory && !categoryExists(context, settings.selectedCategory)) {
        context.err << "qv import: no category named \"" << settings.selectedCategory << "\"\n";
        return ExitFailure;
    }

    import::ImportHooks hooks;
    // The count is printed below instead.
    hooks.showCompletion = false;
    const auto outcome = import::ImportFile(context.session, settings, hooks).run();
    context.out << import::ImportFile::countText(outcome.added) << '\n';
    if (outcome.alreadyStored > 0) {
        context.err << "qv import: " << outcome.alreadyStored << " already stored\n";
    }
    // Only a failed run gives a failure status; finding every location already stored is a success
    // with its own message.
    return outcome.status == import::ImportOutcome::Status::Failed ? ExitFailure : ExitSuccess;
}

} // namespace qv::cli
