#pragma once

#include <filesystem>
#include <string>

namespace qv::import {

// The input kind chosen for a file, and why, in words for the user ("it begins with markup").
struct KindChoice {
    std::string kind;
    std::string reason;
};

// The input kind that fits a file, for callers that are not told, from its first 64 KB: a file that
// begins with markup, or holds anchors or headings and no more addresses in plain text than those,
// is an "HTML Document"; one whose lines (all but a header, or most) are in the quoted comma layout
// a "Comma-delimited file"; anything else "Any ASCII text file". Where the content leaves it open
// (anchors beside more plain addresses, a few quoted comma lines, no links at all) the file's
// extension decides: ".htm" and ".html" make HTML, ".csv" comma-delimited.
KindChoice detectImportKind(const std::filesystem::path& path);

} // namespace qv::import
