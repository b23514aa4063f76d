#include "cli/Subcommands.h"

#include "cli/RecordOutput.h"
#include "shell/Text.h"
#include "store/Table.h"

#include <map>

namespace qv::cli {
namespace {

const std::map<std::string, int>& orderKeys() {
    using K = store::LocationsKeys;
    static const std::map<std::string, int> keys = {
        {"description", K::K_Description}, {"location", K::K_Location},        {"category", K::K_Category},
        {"category-location", K::K_CategoryLocation}, {"rating", K::K_Rating}, {"keyword", K::K_Keyword}};
    return keys;
}

} // namespace

int runList(CliContext& context, const Arguments& arguments) {
    const auto order = orderKeys().find(arguments.option("order", "description"));
    if (order == orderKeys().end()) {
        return usageError(context, "--order takes description, location, category, category-location, rating or keyword");
    }
    const std::string formatName = arguments.option("format", "tsv");
    const std::map<std::string, OutputFormat> formats = {
        {"tsv", OutputFormat::Tsv}, {"csv", OutputFormat::Csv}, {"json", OutputFormat::Json}};
    if (formats.count(formatName) == 0) {
        return usageError(context, "--format takes tsv, csv or json");
    }

    store::ReadRequest<store::LocationsRecord> request{.key = order->second};
    if (const auto category = arguments.option("category")) {
        request.where = "T.Category_key = ?";
        request.parameters.push_back(shell::keyText(*category));
    }
    auto& locations = context.session.locations();
    store::TableUse use(locations);
    auto cursor = locations.read(request);
    if (!cursor.valid()) {
        return ExitFailure;
    }
    LocationWriter writer(context.out, formats.at(formatName));
    writer.begin();
    store::LocationsRecord record;
    while (cursor.next(record)) {
        writer.write(record);
    }
    writer.end();
    return cursor.result() == store::StoreResult::Error ? ExitFailure : ExitSuccess;
}

} // namespace qv::cli
