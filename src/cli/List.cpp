/*
 * Prints the locations in a chosen order and format, narrowed by a query, search words and a
 * category in any combination. Each filter adds its condition to the end of one request and its
 * parameters to the end of the same list, and the two must stay in step because the placeholders
 * are filled by position. The rows are then written one by one as the cursor delivers them,
 * without gathering them first.
 */
#include "cli/Subcommands.h"

#include "cli/RecordOutput.h"
#include "reports/LocationFilter.h"
#include "shell/Text.h"
#include "store/SearchIndex.h"
#include "store/Table.h"

#include <map>

namespace qv::cli {
namespace {

// The names --order accepts, each with the table key that is read; the key gives both the order
// and the set of records.
const std::map<std::string, int>& orderKeys() {
    using K = store::LocationsKeys;
    static const std::map<std::string, int> keys = {
        {"description", K::K_Description}, {"location", K::K_Location},
        {"category", K::K_Category},       {"category-location", K::K_CategoryLocation},
        {"rating", K::K_Rating},           {"keyword", K::K_Keyword}};
    return keys;
}

} // namespace

int runList(CliContext& context, const Arguments& arguments) {
    // Every location by default: the description key leaves out blank descriptions.
    const auto order = orderKeys().find(arguments.option("order", "location"));
    if (order == orderKeys().end()) {
        return usageError(
            context, "--order takes description, location, category, category-location, rating or keyword");
    }
    const std::string formatName = arguments.option("format", "tsv");
    const std::map<std::string, OutputFormat> formats = {
        {"tsv", OutputFormat::Tsv}, {"csv", OutputFormat::Csv}, {"json", OutputFormat::Json}};
    // Checked here so that formats.at() below cannot throw.
    if (formats.count(formatName) == 0) {
        return usageError(context, "--format takes tsv, csv or json");
    }

    auto& locations = context.session.locations();
    store::TableUse use(locations);
    store::ReadRequest<store::LocationsRecord> request{.key = order->second};
    if (const auto query = arguments.option("query")) {
        // A query that cannot be understood counts as bad usage, not as a failed run.
        auto filter = reports::locationFilter(context.session, *query);
        if (!filter.ok()) {
            context.err << "Query Error: " << filter.error().text() << '\n';
            return ExitUsage;
        }
        request.join = filter.value().join;
        request.where = filter.value().where;
        request.parameters = filter.value().parameters;
    }
    if (const auto words = arguments.option("search")) {
        const auto expression = store::SearchIndex::matchExpression(context.session, *words);
        // Words that yield no expression add no condition, so the list is then not narrowed by
        // them.
        if (!expression.empty()) {
            // The file has to be open before it can be asked for its index.
            if (!locations.ensureOpen()) {
                return ExitFailure;
            }
            if (!store::SearchIndex::isPresent(context.session)) {
                context.err << "qv list: URLDATA.TPS has no search index yet; it is built when the file is "
                               "next opened where it may be written\n";
                return ExitFailure;
            }
            const auto condition = store::SearchIndex::condition(context.session);
            // The parentheses keep an OR in the query from escaping the added condition. A query
            // Q, a search S and a category end up as "((Q) AND S) AND T.Category_key = ?", with
            // the parameters of Q first, then the search expression, then the category.
            request.where = request.where.empty() ? condition : "(" + request.where + ") AND " + condition;
            request.parameters.push_back(expression);
        }
    }
    if (const auto category = arguments.option("category")) {
        request.where =
            request.where.empty() ? "T.Category_key = ?" : "(" + request.where + ") AND T.Category_key = ?";
        // Compared in key form, hence keyText. The category is not looked up first, so an unknown
        // one gives an empty list and no error.
        request.parameters.push_back(shell::keyText(*category));
    }
    auto cursor = locations.read(request);
    if (!cursor.valid()) {
        return ExitFailure;
    }
    LocationWriter writer(context.out, formats.at(formatName));
    writer.begin();
    store::LocationsRecord record;
    // The output is tested before the next record is fetched, so a closed pipe ends the reading
    // early.
    while (context.out.good() && cursor.next(record)) {
        writer.write(record);
    }
    // The closing part is written only while the output still works; the flush brings out late
    // write errors for the test below.
    if (context.out.good()) {
        writer.end();
        context.out.flush();
    }
    if (!context.out.good()) {
        return outputFailed(context, "list");
    }
    // Rows already printed do not make it a success: a read error midway also ends the loop, and
    // shows only here.
    return cursor.result() == store::StoreResult::Error ? ExitFailure : ExitSuccess;
}

} // namespace qv::cli
