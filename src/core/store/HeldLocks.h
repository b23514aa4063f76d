#pragma once

#include <sys/types.h>

#include <atomic>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv::store {

// A file as the kernel's lock table names it.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};
std::optional<FileId> fileIdOf(const std::filesystem::path& path);

// The files among `files` on which this process holds POSIX record locks. The kernel lists them with
// the descriptor each lock was taken through, a file's whole list at one moment; its table of the
// whole system (/proc/locks) is read a page at a time while other programs lock and unlock, and a
// line can be stepped over.
std::set<FileId> lockedByThisProcess(const std::set<FileId>& files);

// The locks this process holds through SQLite on the store files it has open in write-ahead mode:
// a shared lock on each file and one on its shared-memory file ("-shm"). They are what tells a
// second program that it is not the last user of the files, which would otherwise checkpoint and
// remove the log under this one. The kernel drops every lock a process holds on a file when any
// descriptor of that file closes, whoever in the process opened it; so the locks are looked for
// again before each write transaction and while the program idles, and taken again where they went.
class HeldLocks final {
public:
    static HeldLocks& ofThisProcess();

    // After a session's first read of a file attached for writing, and when it detaches it again.
    void noteOpen(const std::filesystem::path& file);
    void noteClosed(const std::filesystem::path& file);
    // How many sessions of this process have the file open.
    int opens(const std::filesystem::path& file);

    // Looks whether the locks are still held. Lost ones are taken again (through descriptors kept
    // open for the life of the process, so that they never drop anything themselves), and the first
    // loss is told to the log. The generation changes with every loss found; sessions open their
    // files again when it has changed since they last looked.
    std::uint64_t check();
    std::uint64_t generation() const { return m_generation.load(); }

    // The file or its log was removed or made anew under this process while it had lost its locks:
    // the connections to it must not be used again.
    bool replaced(const std::filesystem::path& file);

    // Whether another process holds a lock on the file, as the kernel answers through a descriptor
    // kept open for the life of the process (opening and closing the file would drop this process's
    // own locks on it).
    bool lockedByOthers(const std::filesystem::path& file);

    // Where the log goes (standard error unless a test or the program says otherwise).
    void setLog(std::function<void(const std::string&)> log);

private:
    HeldLocks() = default;

    struct OpenFile {
        int uses = 0;
        FileId data;
        std::optional<FileId> sharedMemory;
        bool dataLocked = false; // the lock SQLite holds on the file itself, seen at the first open
        bool sharedMemoryLocked = false;
    };
    std::set<FileId> lockedNow(const std::set<FileId>& watched);
    bool relock(const std::string& path, const OpenFile& file);
    int keptDescriptor(const std::string& path, const FileId& id);
    void tell(bool& told, const std::string& text);

    std::mutex m_mutex;
    std::map<std::string, OpenFile> m_files;
    std::map<FileId, std::string> m_lockedThrough; // the descriptor a lock was last seen through
    std::map<FileId, int> m_keptDescriptors;
    std::vector<int> m_spareDescriptors; // opened for a file that had one already: never closed either
    std::atomic<std::uint64_t> m_generation{0};
    std::set<std::string> m_replaced;
    bool m_toldRelocked = false;
    bool m_toldReplaced = false;
    std::function<void(const std::string&)> m_log;
};

} // namespace qv::store
