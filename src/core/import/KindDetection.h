#pragma once

#include <filesystem>
#include <string>

namespace qv::import {

// The input kind that fits a file's content, for callers that are not told: a bookmark-file header
// or anchors make an "HTML Document", a first line in the quoted comma layout a "Comma-delimited
// file", anything else "Any ASCII text file". Only the start of the file is looked at.
std::string detectImportKind(const std::filesystem::path& path);

} // namespace qv::import
