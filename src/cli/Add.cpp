/*
 * Carries out "qv add": builds a location from the command line, stores it and reads it back.
 * Wrong usage is refused before the tables are touched. The category is looked up first, both to
 * take over its stored spelling and to explain a refused insert afterwards. Success is reported
 * only when the stored record has been fetched again by its id.
 */
#include "cli/SecretInput.h"
#include "cli/Subcommands.h"

#include "locations/KeywordDefault.h"
#include "store/Table.h"

#include <charconv>
#include <iostream>

namespace qv::cli {
namespace {

// A location needs a stored category; a new collection holds none.
void tellHowToStoreTheCategory(const std::string& name) {
    if (name.empty()) {
        std::cerr << "qv add: a location needs a stored category: --category NAME (\"qv category add NAME\" "
                     "stores one).\n";
    } else {
        std::cerr << "qv add: the category \"" << name
                  << "\" is not stored; \"qv category add NAME\" stores it.\n";
    }
}

} // namespace

int runAdd(CliContext& context, const Arguments& arguments) {
    // Exactly one location is taken; an address split by an unquoted space is refused rather than
    // cut short.
    if (arguments.positional().size() != 1) {
        return usageError(context, "qv add LOCATION [--description D] [--category C] [--rating N] ...");
    }
    store::LocationsRecord record;
    record.Location = arguments.positional()[0];
    record.Description = arguments.option("description", "");
    record.Category = arguments.option("category", "");
    if (const auto rating = arguments.option("rating")) {
        int value = 0;
        const auto [end, error] = std::from_chars(rating->data(), rating->data() + rating->size(), value);
        // from_chars stops at the first character that does not fit, so the end must be reached
        // too: "12x" yields 12 but stops at the x and is refused, as is "100" for its range. A
        // leading plus sign or space is refused as well.
        if (error != std::errc() || end != rating->data() + rating->size() || value < -99 || value > 99) {
            return usageError(context, "--rating takes a whole number from -99 to 99");
        }
        record.Rating = value;
    }
    // Without the option the keyword is derived from the location, so the location must be set by
    // now.
    record.Keyword = arguments.option("keyword", locations::defaultKeyword(record.Location.str()));
    record.SiteInfo = arguments.option("site-info", "");
    record.Comments = arguments.option("comments", "");
    record.UserName = arguments.option("user-name", "");
    const auto password = secretOption(arguments, "password", "Password of the site: ", context.in);
    // A failure to get the password ends the command with the code given here, before anything is
    // stored.
    if (const auto failed = secretFailure(context.err, "add", "password", password)) {
        return *failed;
    }
    // No password given is stored as an empty one.
    record.Password = password.secret.value_or("");
    record.Custom1 = arguments.option("custom1", "");
    record.Custom2 = arguments.option("custom2", "");
    record.Custom3 = arguments.option("custom3", "");

    auto& locations = context.session.locations();
    store::TableUse use(locations);
    // The location takes the category's name as stored, whatever letter case was typed.
    store::TableUse useCategories(context.session.categories());
    store::CategoriesRecord wanted;
    wanted.Category = record.Category;
    store::CategoriesRecord category;
    const auto found =
        context.session.categories().fetch(store::CategoriesKeys::K_Category, wanted, category);
    // With any other result the typed name stays in the record, and the insert below decides
    // whether it is accepted.
    if (found == store::StoreResult::Ok) {
        record.Category = category.Category;
    }
    if (locations.insert(record) != store::StoreResult::Ok) {
        // The hint is given only when the lookup found no such category, as an insert can fail for
        // other reasons.
        if (found == store::StoreResult::NotFound) {
            tellHowToStoreTheCategory(record.Category.str());
        }
        return ExitFailure;
    }
    // A success only for a record that reads back: a damaged file may take a write it cannot give back.
    store::LocationsRecord stored;
    // The insert has left the new record's id in its identity, which makes this fetch independent
    // of the keys.
    const auto readBack = locations.fetchById(record.identity.rowId, stored);
    if (readBack == store::StoreResult::Error) {
        return ExitFailure; // said already
    }
    // A record that is missing or comes back with another location is reported here, as the fetch
    // itself did not end in an error.
    if (readBack != store::StoreResult::Ok || stored.Location.str() != record.Location.str()) {
        context.errors.raise(
            shell::msg::RecordRetrievalError,
            {.file = locations.messageName(), .errorText = "the new record cannot be read back"});
        return ExitFailure;
    }
    return ExitSuccess;
}

} // namespace qv::cli
