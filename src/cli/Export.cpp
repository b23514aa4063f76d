/*
 * Checks the options of the export command, turns them into ExportSettings and runs the export
 * with them. Options that do not fit together end in the usage text, and an unknown category ends
 * the command before the export starts. The names of the resulting files go to context.out, one to
 * a line, while the exit status tells whether all went well.
 */
#include "cli/Export.h"

#include "cli/Subcommands.h"
#include "export/ExportFile.h"
#include "shell/ConfigPaths.h"
#include "shell/ProgramSettings.h"
#include "shell/Text.h"
#include "store/Table.h"

#include <optional>

namespace qv::cli {

const char* const ExportUsage =
    "export FILE --type \"HTML - Table\"|\"HTML - Simple\"|\"HTML - Frame\"|\"ASCII\"|\"Comma-Delimited\"\n"
    "        [--categories all|selected] [--category C] [--site-info] [--rating] [--order "
    "location|description]\n"
    "        export FILE --type \"Bookmark File\" [--categories all|selected] [--category C]";

const char* const ExportDetails =
    "\"Bookmark File\" writes the collection as browsers write their bookmarks: a folder per\n"
    "category with its locations, titled by their descriptions, and their site information as\n"
    "notes. A browser imports it with its folders; qv import reads it back, with category names\n"
    "cut to 30 characters. It has its own order, and the site information always: --order,\n"
    "--site-info and --rating do not go with it.";

namespace {

// The canonical spelling of `text` among `choices`, letter case ignored.
std::optional<std::string> choiceOf(const std::string& text, std::initializer_list<const char*> choices) {
    // Gives back the listed spelling, not the typed one, so that later comparisons with the
    // constants can be exact.
    for (const auto* choice : choices) {
        if (shell::equalsIgnoringCase(text, choice)) {
            return choice;
        }
    }
    return std::nullopt;
}

// The length test stands first in the condition: a name with more characters than the field is
// wide counts as unknown and is never looked up.
bool categoryExists(CliContext& context, const std::string& name) {
    auto& categories = context.session.categories();
    store::TableUse use(categories);
    store::CategoriesRecord wanted;
    wanted.Category = name;
    store::CategoriesRecord found;
    return shell::characterCount(name) <= decltype(wanted.Category)::width &&
           categories.fetch(store::CategoriesKeys::K_Category, wanted, found) == store::StoreResult::Ok;
}

// The settings from the options; nothing when they do not fit together.
std::optional<exporting::ExportSettings> settingsOf(const Arguments& arguments) {
    using namespace exporting;
    // There is no default type; leaving --type out is refused below just like an unknown one.
    const auto type = choiceOf(arguments.option("type", ""),
                               {HtmlTable, HtmlSimple, HtmlFrame, Ascii, CommaDelimited, BookmarkFile});
    const auto category = arguments.option("category");
    // --category alone implies "selected", so "--category Music" needs no --categories. Without
    // either, everything is exported.
    const auto categories = choiceOf(arguments.option("categories", category ? "selected" : "all"),
                                     {AllCategories, SelectedCategory});
    const auto order = choiceOf(arguments.option("order", "location"), {LocationOrder, DescriptionOrder});
    // This also guarantees the one positional word that front() relies on further down.
    if (arguments.positional().size() != 1 || !type || !categories || !order ||
        (*categories == SelectedCategory && !category)) {
        return std::nullopt;
    }
    // The order is asked for again without a default, because the variable above holds "location"
    // even when the user gave no --order. Only an order really given clashes with a type that
    // takes no list choices.
    if (!takesListChoices(exportFormOf(*type)) &&
        (arguments.option("order") || arguments.flag("site-info") || arguments.flag("rating"))) {
        return std::nullopt;
    }
    ExportSettings settings;
    settings.fileName = arguments.positional().front();
    settings.type = *type;
    settings.categories = *categories;
    settings.category = category.value_or("");
    settings.siteInfo = arguments.flag("site-info");
    settings.rating = arguments.flag("rating");
    settings.order = *order;
    // No option sets this one; it comes from the program's settings file, read afresh for each
    // export.
    settings.body = ExportSettings::bodyFlag(
        shell::ProgramSettings::load(shell::IniFile(shell::quorvaIniPath())).bodyInFrame);
    return settings;
}

} // namespace

int runExport(CliContext& context, const Arguments& arguments) {
    const auto settings = settingsOf(arguments);
    // An option that settingsOf learns to read must be added to this list too, or it is refused as
    // unknown.
    if (!settings ||
        !arguments.unknownOptions({"type", "categories", "category", "order", "site-info", "rating"})
             .empty()) {
        return usageError(context, ExportUsage);
    }
    if (settings->selectedOnly() && !categoryExists(context, settings->category)) {
        context.err << "qv export: no category named \"" << settings->category << "\"\n";
        return ExitFailure;
    }
    const auto outcome = exporting::ExportFile(context.session, *settings, context.clock).run();
    // Printed before the status is judged, so a run that did not finish still names the files in
    // its outcome.
    for (const auto& file : outcome.files) {
        context.out << file << '\n';
    }
    // Finishing is not enough: a finished run with even one file error gives a failure status.
    const bool written =
        outcome.status == exporting::ExportOutcome::Status::Finished && outcome.fileErrors == 0;
    return written ? ExitSuccess : ExitFailure;
}

} // namespace qv::cli
