#pragma once

#include <filesystem>
#include <string>

namespace qv::import {

// The input kind that fits a file's start, for callers that are not told: a first line that opens a
// web page or a bookmark file ("<!DOCTYPE", "<html") makes an "HTML Document", one in the quoted
// comma layout a "Comma-delimited file", anything else "Any ASCII text file" (also a note that
// happens to hold an anchor further down).
std::string detectImportKind(const std::filesystem::path& path);

} // namespace qv::import
