#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace qv::store {

// The check for damage a file is owed as it next opens. After a run that ended without closing it:
// the quick one, which reads every page (an encrypted page whose authentication code does not
// match is found there), checks the structure of every table and key, that every page is used
// once, and every record's format. After an error that told of damage, or when the machine stopped
// while a run used the file: the full one, which also looks up every record in every key.
enum class OwedCheck { None, Quick, Full };

// Says, in the data folder, that this program is using store files and has not closed them cleanly
// yet: one marker file per store object, locked while the program runs and removed at a clean
// close. It names the files used, and the files whose check for damage is still owed.
//
// A marker whose lock can be taken was left by a program that ended without closing (killed, or
// the machine stopped): the files it names are checked for damage when next opened (the quick
// check; the full one for those it owed in full, and for all of them when the machine stopped while
// it ran, as the system's boot id tells), and the debt passes to this program's marker
// until the check has been made. Markers of programs still running
// are left alone. The kernel drops the lock of a program however it ends. Files of the marker's own
// folder are named relative to it: a copy of the folder carries its debt to its own files.
class RunMarker final {
public:
    explicit RunMarker(std::filesystem::path directory);
    ~RunMarker(); // the clean close
    RunMarker(const RunMarker&) = delete;
    RunMarker& operator=(const RunMarker&) = delete;

    // Before a file is opened: records it, and on the first call takes over what ended markers owe.
    void noteUsing(const std::string& path);
    // Which check of `path` is owed: the quick one when an earlier run did not end cleanly while
    // using it, the full one when an error told of damage on it.
    OwedCheck checkOwed(const std::string& path);
    void oweFullCheck(const std::string& path);
    void settle(const std::string& path);
    // Whether this program found the marker of one that had ended without a clean close, or had
    // left checks owed: known from the first noteUsing() on.
    bool followsEndedRun() const { return m_followsEndedRun; }

    // Whether a program other than this one has a marker in `directory` and still runs.
    static bool othersRunningIn(const std::filesystem::path& directory);

    static constexpr const char* Prefix = ".quorvane-open.";
    // Before a file's name in the marker: its full check is owed. No store file's name begins so.
    static constexpr std::string_view FullCheckMark = "full ";
    // Before the system's boot id, in the marker of a running program.
    static constexpr std::string_view BootMark = "boot ";

private:
    void start();
    void createOwn();
    void takeOverEnded();
    void write();
    std::string content(std::set<std::string> quick, bool running) const;

    std::filesystem::path m_directory;
    bool m_started = false;
    bool m_followsEndedRun = false;
    int m_descriptor = -1;
    std::filesystem::path m_own;
    std::set<std::string> m_used;
    std::set<std::string> m_owed;
    std::set<std::string> m_owedInFull;
};

} // namespace qv::store
