#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qv::gui {

// What a backup or restore did: whether every file went through, which files were copied, and the
// first failure in words.
struct BackupOutcome {
    bool succeeded = false;
    std::vector<std::string> copied;
    std::string error;
};

// Copies the data files between the data directory and a backup folder with SQLite's online backup,
// so that the copy is consistent even while the program writes. The encrypted file stays encrypted
// under the same key; the others are plain.
class DataBackup final {
public:
    DataBackup(std::filesystem::path dataDirectory, std::string dataKey);

    // URLDATA.TPS, URL_C.TPS, URL_H.TPS, URL_Y.TPS.
    static std::vector<std::string> fileNames();

    // Every data file that exists goes into `folder` (created when missing); a file there is replaced
    // only once its new copy is complete.
    BackupOutcome backUp(const std::filesystem::path& folder) const;
    // Every data file that `folder` holds goes back into the data directory, in place.
    BackupOutcome restore(const std::filesystem::path& folder) const;

    const std::filesystem::path& dataDirectory() const { return m_directory; }

private:
    bool copy(const std::filesystem::path& from, const std::filesystem::path& to, bool encrypted,
              std::string& error) const;

    std::filesystem::path m_directory;
    std::string m_key;
};

} // namespace qv::gui
