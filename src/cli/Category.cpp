/*
 * Lists, adds, renames and deletes the stored categories for "qv category". runCategory picks the
 * branch by the first word and the exact number of words, and works on the categories table of the
 * context's session. A new name is checked before a record is written, while rename and delete
 * first fetch the stored record and then work on that one. An insert, update or removal that does
 * not answer Ok becomes ExitFailure.
 */
#include "cli/Subcommands.h"

#include "store/CategoryName.h"
#include "store/Table.h"

namespace qv::cli {
namespace {

std::string firstLine(const std::string& text) {
    // Without a line break find_first_of gives npos, and substr then takes the whole text.
    return text.substr(0, text.find_first_of("\r\n"));
}

// The stored category of that name (letter case ignored); a missing one is reported.
bool findCategory(CliContext& context, const std::string& name, store::CategoriesRecord& record) {
    store::CategoriesRecord wanted;
    wanted.Category = name;
    const auto result = context.session.categories().fetch(store::CategoriesKeys::K_Category, wanted, record);
    // Only a missing category gets its message here; another failure just returns false.
    if (result == store::StoreResult::NotFound) {
        context.err << "qv: no category named \"" << name << "\"\n";
    }
    return result == store::StoreResult::Ok;
}

// False (with the reason said) when `name` is no category name: the store's rule, said before the
// store is asked.
bool isCategoryName(CliContext& context, const std::string& name) {
    if (store::isCategoryName(name)) {
        return true;
    }
    context.err << "qv category: a category name may hold no line break and no tab\n";
    return false;
}

int listCategories(CliContext& context) {
    auto cursor = context.session.categories().read({.key = store::CategoriesKeys::K_Category});
    store::CategoriesRecord record;
    while (cursor.next(record)) {
        context.out << record.Category.str() << '\t' << firstLine(record.Description.str()) << '\n';
    }
    // The loop ends at the last record and on a failure alike, so the cursor's result has to tell
    // them apart.
    return cursor.result() == store::StoreResult::Error ? ExitFailure : ExitSuccess;
}

} // namespace

int runCategory(CliContext& context, const Arguments& arguments) {
    const auto& words = arguments.positional();
    const std::string action = words.empty() ? std::string() : words[0];
    auto& categories = context.session.categories();
    // Stays in scope until the command returns, so it spans the reads and writes of every branch.
    store::TableUse use(categories);
    if (action == "list" && words.size() == 1) {
        return listCategories(context);
    }
    if (action == "add" && words.size() == 2) {
        store::CategoriesRecord record;
        record.Category = words[1];
        record.Description = arguments.option("description", "");
        if (record.Category.empty()) {
            context.err << "Missing Information: \"Category\" must be entered.\n";
            return ExitFailure;
        }
        if (!isCategoryName(context, words[1])) {
            return ExitFailure;
        }
        return categories.insert(record) == store::StoreResult::Ok ? ExitSuccess : ExitFailure;
    }
    if (action == "rename" && words.size() == 3) {
        store::CategoriesRecord record;
        if (!findCategory(context, words[1], record)) {
            return ExitFailure;
        }
        // The record fetched under the old name gets the new one, so its description is kept; a
        // fresh record would lose it.
        record.Category = words[2];
        if (record.Category.empty()) {
            context.err << "Missing Information: \"Category\" must be entered.\n";
            return ExitFailure;
        }
        if (!isCategoryName(context, words[2])) {
            return ExitFailure;
        }
        return categories.update(record) == store::StoreResult::Ok ? ExitSuccess : ExitFailure;
    }
    if (action == "delete" && words.size() == 2) {
        store::CategoriesRecord record;
        if (!findCategory(context, words[1], record)) {
            return ExitFailure;
        }
        return categories.remove(record) == store::StoreResult::Ok ? ExitSuccess : ExitFailure;
    }
    // Reached for an unknown action and for a known one with too few or too many words, such as
    // "rename OLD".
    return usageError(context,
                      "qv category list | add NAME [--description D] | rename OLD NEW | delete NAME");
}

} // namespace qv::cli
