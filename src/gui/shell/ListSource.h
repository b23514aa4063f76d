#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::gui {

// One cell as a list reads it: a number (for number and date pictures, and the icon number of an
// icon column) or a text.
using ListValue = std::variant<std::int64_t, std::string>;
using ListRow = std::vector<ListValue>;

// What a list window shows: the records of one order, read by id when they come into view.
class ListSource {
public:
    virtual ~ListSource() = default;

    // The ids of all records of the current order, range and filters, in order.
    virtual std::vector<std::int64_t> orderedIds() = 0;
    // The cells of one record, one per column; false when the record is gone.
    virtual bool loadRow(std::int64_t id, ListRow& row) = 0;
    // The first record of the current order whose locator field begins at or after `typed`, letter
    // case ignored; nothing when the list has no locator or no such record.
    virtual std::optional<std::int64_t> locate(std::string_view typed) = 0;
};

} // namespace qv::gui
