/*
 * Turns a filter expression into the join, condition and parameters for a read of the locations.
 * It compiles against the location fields alone first, and again with the category fields only if
 * that fails. Failures to open a table carry position 0, as they belong to no character.
 */
#include "reports/LocationFilter.h"

#include "reports/FieldCatalog.h"
#include "reports/FilterCompiler.h"
#include "reports/FilterFunctions.h"
#include "reports/FilterParser.h"
#include "store/Table.h"

namespace qv::reports {

FilterResult<LocationFilter> locationFilter(store::Session& session, std::string_view expression) {
    LocationFilter filter;
    if (isBlankExpression(expression)) {
        return filter;
    }
    if (!session.locations().ensureOpen() || registerFilterFunctions(session.connection()) != SQLITE_OK) {
        return FilterError{0, "the locations cannot be read"};
    }
    // The category is joined only for expressions that test its fields: the join costs a lookup
    // per location on every read.
    auto compiled = compileFilter(expression, FieldCatalog::forLocations("T"));
    // Any error leads to the second attempt, and the error of that attempt is the one returned.
    if (!compiled.ok()) {
        compiled = compileFilter(expression, FieldCatalog::forLocations("T", "c"));
        if (!compiled.ok()) {
            return compiled.error();
        }
        const store::TableUse use(session.categories());
        if (!session.categories().ensureOpen()) {
            return FilterError{0, "the categories cannot be read"};
        }
        // A LEFT JOIN keeps locations that have no matching category; the fields of c are then
        // NULL.
        filter.join = "LEFT JOIN " + session.schemaOf(store::StoreFile::Categories) +
                      ".Categories AS c ON c.Category_key = T.Category_key";
    }
    filter.where = compiled.value().sql;
    filter.parameters.assign(compiled.value().values.begin(), compiled.value().values.end());
    return filter;
}

} // namespace qv::reports
