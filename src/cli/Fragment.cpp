/*
 * Lists, sets and deletes the pieces of HTML stored for a category, each found by its category and
 * type together. runFragment picks the action from the positional words and refuses unknown types
 * before anything is looked up; whatever matches no action ends in the usage text. Setting a
 * fragment overwrites the one stored under the same category and type, or adds it if there is
 * none.
 */
#include "cli/Subcommands.h"

#include "shell/Text.h"
#include "store/Table.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qv::cli {
namespace {

bool isFragmentType(const std::string& type) {
    const auto& types = store::fragmentTypes();
    return std::any_of(types.begin(), types.end(),
                       [&](const std::string& t) { return shell::equalsIgnoringCase(t, type); });
}

// Gives the listed spelling of a type, so that one typed in other letter case is stored uniformly.
// An unknown type would come back unchanged, but runFragment has refused those by then.
std::string canonicalType(const std::string& type) {
    for (const auto& t : store::fragmentTypes()) {
        if (shell::equalsIgnoringCase(t, type)) {
            return t;
        }
    }
    return type;
}

int listFragments(CliContext& context, const std::optional<std::string>& category) {
    store::CatHtmlRecord range;
    if (category) {
        range.Category = *category;
    }
    // With a category, the range covers just the first part of the key, so all its types are read;
    // with 0 components the whole table is, in key order.
    auto cursor = context.session.catHtml().read(
        {.key = store::CatHtmlKeys::KeyCategoryHTML, .range = &range, .rangeComponents = category ? 1 : 0});
    store::CatHtmlRecord record;
    while (cursor.next(record)) {
        const auto& html = record.HTMLtoAdd.str();
        // Shows the first line only, to keep one row per fragment: "<b>\r\nText" prints as "<b>".
        // Text without a line break is printed whole.
        context.out << record.Category.str() << '\t' << record.TypeOfHTML.str() << '\t'
                    << html.substr(0, html.find_first_of("\r\n")) << '\n';
    }
    // next() returns false at the end and on an error alike; the cursor's result tells them apart.
    return cursor.result() == store::StoreResult::Error ? ExitFailure : ExitSuccess;
}

// --text wins when both options are given. Nothing comes back either when the file cannot be
// opened, which is reported here, or when neither option is there, which is left to the caller.
std::optional<std::string> fragmentText(CliContext& context, const Arguments& arguments) {
    if (const auto text = arguments.option("text")) {
        return text;
    }
    if (const auto file = arguments.option("file")) {
        // Binary mode keeps the file's line ends as they are.
        std::ifstream in(*file, std::ios::binary);
        if (!in) {
            context.err << "qv: cannot read " << *file << '\n';
            return std::nullopt;
        }
        std::ostringstream content;
        // An empty file gives an empty text: inserting no characters sets only the fail state of
        // content, and str() still works.
        content << in.rdbuf();
        return content.str();
    }
    return std::nullopt;
}

int setFragment(CliContext& context, const Arguments& arguments, const std::string& category,
                const std::string& type) {
    const auto text = fragmentText(context, arguments);
    if (!text) {
        // With --file given, the message is already out; without it the text was missing
        // altogether, which is a usage error.
        return arguments.option("file")
                   ? ExitFailure
                   : usageError(context, "qv fragment set CATEGORY TYPE (--text T | --file F)");
    }
    auto& categories = context.session.categories();
    store::TableUse useCategories(categories);
    store::CategoriesRecord wanted;
    wanted.Category = category;
    store::CategoriesRecord parent;
    // A fragment can only be set for a category that exists.
    if (categories.fetch(store::CategoriesKeys::K_Category, wanted, parent) != store::StoreResult::Ok) {
        context.err << "qv: no category named \"" << category << "\"\n";
        return ExitFailure;
    }
    auto& fragments = context.session.catHtml();
    store::CatHtmlRecord record;
    // Taken from the stored category rather than from the command line, so the fragment carries
    // the category's own spelling.
    record.Category = parent.Category;
    record.TypeOfHTML = canonicalType(type);
    store::CatHtmlRecord stored;
    // The fetched record is the one updated, so its other fields keep their values.
    if (fragments.fetch(store::CatHtmlKeys::KeyCategoryHTML, record, stored) == store::StoreResult::Ok) {
        stored.HTMLtoAdd = *text;
        return fragments.update(stored) == store::StoreResult::Ok ? ExitSuccess : ExitFailure;
    }
    record.HTMLtoAdd = *text;
    return fragments.insert(record) == store::StoreResult::Ok ? ExitSuccess : ExitFailure;
}

} // namespace

int runFragment(CliContext& context, const Arguments& arguments) {
    const auto& words = arguments.positional();
    const std::string action = words.empty() ? std::string() : words[0];
    auto& fragments = context.session.catHtml();
    // Held for all actions; setFragment relies on it and adds only the use of the categories
    // table.
    store::TableUse use(fragments);
    if (action == "list" && words.size() <= 2) {
        return listFragments(context, words.size() == 2 ? std::optional(words[1]) : std::nullopt);
    }
    // Tested only when the word count is right, so that "set" with too few words gets the usage
    // text instead.
    if ((action == "set" || action == "delete") && words.size() == 3 && !isFragmentType(words[2])) {
        context.err << "qv: the type of a fragment is one of \"Replace Title\", \"Before Category\", "
                       "\"Before Category Title\", \"After Category Title\", \"After Category\"\n";
        return ExitUsage;
    }
    if (action == "set" && words.size() == 3) {
        return setFragment(context, arguments, words[1], words[2]);
    }
    if (action == "delete" && words.size() == 3) {
        store::CatHtmlRecord wanted;
        wanted.Category = words[1];
        wanted.TypeOfHTML = words[2];
        store::CatHtmlRecord stored;
        const auto found = fragments.fetch(store::CatHtmlKeys::KeyCategoryHTML, wanted, stored);
        if (found != store::StoreResult::Ok) {
            context.err << "qv: no fragment \"" << words[2] << "\" for \"" << words[1] << "\"\n";
            return ExitFailure;
        }
        // Removal takes the record as fetched, which is why the lookup comes first.
        return fragments.remove(stored) == store::StoreResult::Ok ? ExitSuccess : ExitFailure;
    }
    return usageError(
        context,
        "qv fragment list [CATEGORY] | set CATEGORY TYPE (--text T | --file F) | delete CATEGORY TYPE");
}

} // namespace qv::cli
