/*
 * Reads the start of a page as plain characters, without an HTML parser: whether it calls itself a
 * 404 page, what it shows as text and what its title is. Tags are found in a copy with ASCII
 * letters lowered, which has the same length as the original, so a position in one holds in the
 * other. The 404 test first collects the title and heading ranges and then weighs each "404"
 * against them.
 */
#include "linkcheck/PageText.h"

#include "shell/Text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qv::linkcheck {
namespace {

bool isAlphanumeric(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

bool isBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f';
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (auto& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return lower;
}

bool namesTitleOrHeading(std::string_view name) {
    return name == "title" || (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
}

// Where the text of the title and the headings lies: from the end of an opening tag to its closing
// tag, or to the end of the block when the block cuts the element off.
std::vector<std::pair<std::size_t, std::size_t>> titleAndHeadingText(const std::string& lower) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (auto open = lower.find('<'); open != std::string::npos; open = lower.find('<', open + 1)) {
        auto end = open + 1;
        while (end < lower.size() && isAlphanumeric(lower[end])) {
            ++end;
        }
        // A closing tag has '/' after its '<', so its name is empty here and it opens no range.
        const auto name = std::string_view(lower).substr(open + 1, end - open - 1);
        if (!namesTitleOrHeading(name)) {
            continue;
        }
        const auto textStart = lower.find('>', end);
        if (textStart == std::string::npos) {
            break;
        }
        const auto close = lower.find("</" + std::string(name), textStart);
        ranges.emplace_back(textStart + 1, close == std::string::npos ? lower.size() : close);
        if (close == std::string::npos) {
            break;
        }
        // Goes on behind the closing tag's '<', so tags nested in the element are not looked at.
        open = close;
    }
    return ranges;
}

} // namespace

bool saysNotFound(std::string_view block) {
    const auto lower = lowerAscii(block);
    const auto ranges = titleAndHeadingText(lower);
    for (auto at = lower.find("404"); at != std::string::npos; at = lower.find("404", at + 1)) {
        // In "4045" a digit follows, so it is passed over; "/404.html" stands alone and still has
        // to pass the test below.
        const bool standsAlone = (at == 0 || !isAlphanumeric(lower[at - 1])) &&
                                 (at + 3 == lower.size() || !isAlphanumeric(lower[at + 3]));
        if (!standsAlone) {
            continue;
        }
        const bool inTitleOrHeading = std::any_of(ranges.begin(), ranges.end(), [at](const auto& range) {
            return at >= range.first && at < range.second;
        });
        if (inTitleOrHeading || lower.find("not found", at + 3) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string displayText(std::string_view block) {
    // A UTF-8 character has at most four bytes, so a cut leaves at most three of it at the end: a
    // block ending in the first two bytes of a three-byte character is valid with drop 2.
    for (std::size_t drop = 0; drop < 4 && drop <= block.size(); ++drop) {
        const auto head = block.substr(0, block.size() - drop);
        if (shell::isValidUtf8(head)) {
            return std::string(head);
        }
    }
    return shell::windows1252ToUtf8(block);
}

std::string pageTitle(std::string_view start) {
    const auto lower = lowerAscii(start);
    auto open = lower.find("<title");
    // A letter or digit behind "<title" means a longer tag name, such as titlebar.
    while (open != std::string::npos && open + 6 < lower.size() && isAlphanumeric(lower[open + 6])) {
        open = lower.find("<title", open + 6);
    }
    // npos is handed on, so a missing tag, a missing '>' and a missing closing tag all end in the
    // empty title.
    const auto textStart = open == std::string::npos ? open : lower.find('>', open);
    const auto close = textStart == std::string::npos ? textStart : lower.find("</title", textStart);
    if (close == std::string::npos) {
        return {};
    }
    std::string title;
    for (const char ch : start.substr(textStart + 1, close - textStart - 1)) {
        if (!isBlank(ch)) {
            title += ch;
        } else if (!title.empty() && title.back() != ' ') {
            title += ' ';
        }
    }
    if (!title.empty() && title.back() == ' ') {
        title.pop_back();
    }
    return title;
}

} // namespace qv::linkcheck
