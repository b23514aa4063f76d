/*
 * Turns one line of quoted, comma-separated text into a location record and hands it to the sink.
 * A view of the line shrinks from the front as each field is taken, so the fields must be read in
 * their order. The first field goes into the caller's guess string rather than the record, and it
 * is set before the sink is called. Lines without a location or a description field add nothing.
 */
#include "import/CommaDelimitedReader.h"

#include "import/TextSearch.h"
#include "shell/Text.h"

#include <algorithm>

namespace qv::import {
namespace {

constexpr std::size_t GuessWidth = 30;
constexpr std::string_view Separator = "\",\"";
constexpr int HighestRating = 99;

// The text up to `delimiter` (or the end), and what follows the delimiter.
std::string_view takeUntil(std::string_view& rest, std::string_view delimiter) {
    const auto end = rest.find(delimiter);
    const auto field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + delimiter.size());
    return field;
}

} // namespace

CommaDelimitedReader::CommaDelimitedReader(std::string& guess, LocationSink& sink)
    : m_guess(guess)
    , m_sink(sink) {}

void CommaDelimitedReader::readLine(std::string_view line) {
    m_guess = "New";
    const auto quote = line.find('"');
    if (quote == std::string_view::npos) {
        return;
    }
    std::string_view rest = line.substr(quote + 1);
    const auto separator = rest.find(Separator);
    if (separator == std::string_view::npos) {
        return;
    }
    m_guess = shell::cutToWidth(trimLeftWhitespace(rest.substr(0, separator)), GuessWidth);
    rest = rest.substr(separator + Separator.size());

    store::LocationsRecord record;
    // The guess is already set here, so a line refused at this point still changes it.
    if (rest.find(Separator) == std::string_view::npos) {
        return; // no description field: the line holds no complete location
    }
    record.Location = trimLeftWhitespace(takeUntil(rest, Separator));
    if (record.Location.empty()) {
        return;
    }
    // Ends at a bare quote, not the full separator, because the site information may be missing
    // and a number may follow directly.
    record.Description = trimLeftWhitespace(takeUntil(rest, "\""));
    if (rest.starts_with(',')) {
        rest.remove_prefix(1);
    }
    if (rest.starts_with('"')) {
        rest.remove_prefix(1);
        record.SiteInfo = trimLeftWhitespace(takeUntil(rest, "\""));
    }
    const auto comma = rest.find(',');
    // After `"Home","Info",7` the rest is `,7` and the comma is skipped; after `"Home",7` it is
    // already `7`.
    record.Rating = parseRating(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    (void)m_sink.addLocation(record);
}

int CommaDelimitedReader::parseRating(std::string_view text) {
    text = trimLeftWhitespace(text);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    long value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') {
            break;
        }
        // Capping at each digit keeps the value from overflowing however long the number: "250"
        // goes 2, 25, 99. Text without leading digits gives 0.
        value = std::min<long>(value * 10 + (ch - '0'), HighestRating);
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace qv::import
