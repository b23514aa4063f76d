/*
 * Finds line breaks and tabs in UTF-8 text with one byte scan, which both the check that refuses a
 * name and the conversion of outside text use, so that a converted name always passes the check.
 */
#include "store/CategoryName.h"

namespace qv::store {
namespace {

// The length of the line break or tab that starts at `at`, 0 when there is none.
std::size_t breakLength(std::string_view text, std::size_t at) {
    switch (text[at]) {
    case '\r':
        // A CR LF pair is one break of two bytes: "a\r\nb" becomes "a b" with a single blank.
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    case '\n':
    case '\t':
    case '\v':
    case '\f':
        return 1;
    default:
        break;
    }
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("\xC2\x85")) {
        return 2;
    }
    // All three bytes are compared, since other characters, such as the dash E2 80 93, begin with
    // the same two.
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) {
        return 3;
    }
    return 0;
}

} // namespace

bool isCategoryName(std::string_view name) {
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (breakLength(name, at) != 0) {
            return false;
        }
    }
    return true;
}

shell::MessageBoxRequest invalidCategoryMessage() {
    return {.caption = "Invalid Category", .text = "A category name may hold no line break and no tab."};
}

std::string oneLineCategoryName(std::string_view text) {
    std::string name;
    name.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const auto length = breakLength(text, at); length != 0) {
            name += ' ';
            at += length;
        } else {
            name += text[at++];
        }
    }
    return name;
}

} // namespace qv::store
