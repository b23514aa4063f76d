#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace qv::shell {

// Where a program keeps the data files and POSITION.INI.
struct DataFolder {
    std::filesystem::path directory = "."; // absolute unless it is the current directory
    bool isDataHome = false;               // made at the first start when missing
};

struct DataFolderArguments {
    DataFolder folder;
    std::size_t consumed = 0; // words taken from the front of the command line
    std::string error;        // bad usage when not empty
};

// Reads "--data DIR", "--data=DIR" and "--data-home" from the front of `words` (the arguments after
// the program's name). Without them the environment's QUORVANE_DATA names the folder, and without
// that the current directory is the data folder. A relative folder is taken from the current
// directory now, so that later changes of it do not move the data.
DataFolderArguments readDataFolderArguments(std::span<const std::string> words);

// Makes the folder ready for use: the data home and its missing parents are made, readable by the
// user alone; any other folder must exist already. The reason when the folder cannot be used.
std::optional<std::string> prepareDataFolder(const DataFolder& folder);

// The usage line of the data-folder options, for the programs' help texts.
inline constexpr const char* DataFolderUsage = "[--data DIR | --data-home]";

} // namespace qv::shell
