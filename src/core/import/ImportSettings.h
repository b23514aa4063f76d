#pragma once

#include <string>

namespace qv::import {

// The input kinds; the reader is chosen by the first letter, upper-cased.
inline constexpr const char* HtmlDocument = "HTML Document";
inline constexpr const char* CommaDelimitedFile = "Comma-delimited file";
inline constexpr const char* AnyAsciiTextFile = "Any ASCII text file";

// The category determination methods; only the first letter counts, as written.
inline constexpr const char* SelectedCategory = "Selected Category";
inline constexpr const char* MakeBestGuess = "Make Best Guess";
inline constexpr const char* AskForEachUrl = "Ask for Each URL";

// What the import window (or qv import) chose for one run.
struct ImportSettings {
    std::string fileName;
    std::string kind = HtmlDocument;
    std::string method = MakeBestGuess;
    std::string selectedCategory;
};

} // namespace qv::import
