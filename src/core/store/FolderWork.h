#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::store {

// Work that replaces data files in a folder (a repair, the copy of an older version's files) takes
// the folder for itself, and every program shares it while it attaches data files, so that no file
// is replaced under a program that is opening it. Before the replacing program renames anything it
// writes down every step; a program that finds steps written down by one that ended carries them
// out before it opens or creates any data file, so that the folder is never left half moved.
inline constexpr const char* FolderLockName = ".quorvane-lock";
inline constexpr const char* FolderJournalName = ".quorvane-journal";

// Names in the folder. An empty `to` removes `from` (a folder with everything in it).
struct FolderStep {
    std::string from;
    std::string to;
};

// Steps left by a program that ended before it had carried them out (or one still at work).
bool folderWorkPending(const std::filesystem::path& directory);

// Held while data files are attached.
class FolderShare final {
public:
    FolderShare(std::filesystem::path directory, std::chrono::milliseconds wait);
    ~FolderShare();
    FolderShare(const FolderShare&) = delete;
    FolderShare& operator=(const FolderShare&) = delete;
    // False when another program kept the folder for itself for longer than the wait.
    bool held() const { return m_held; }
    // Let go for a while (to replace a file oneself) and take it again.
    void release();
    bool takeAgain(std::chrono::milliseconds wait);

private:
    std::filesystem::path m_directory;
    int m_descriptor = -1;
    bool m_held = false;
};

// Held while files are replaced.
class FolderReplacement final {
public:
    FolderReplacement(std::filesystem::path directory, std::chrono::milliseconds wait);
    ~FolderReplacement();
    FolderReplacement(const FolderReplacement&) = delete;
    FolderReplacement& operator=(const FolderReplacement&) = delete;
    bool held() const { return m_held; }

    // Writes the steps down, carries them out and then forgets them. False, with `error`, when
    // a step failed: the steps stay written down, and the next program carries them out.
    bool carryOut(const std::vector<FolderStep>& steps, std::string& error);

private:
    std::filesystem::path m_directory;
    int m_descriptor = -1;
    bool m_held = false;
};

} // namespace qv::store
