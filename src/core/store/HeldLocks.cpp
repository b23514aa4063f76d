#include "store/HeldLocks.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace qv::store {
namespace {

// Where SQLite's unix file layer takes its locks: the shared lock of a reader on the file itself,
// and the lock on the shared-memory file that every user of a write-ahead log holds ("DMS").
constexpr off_t SharedLockFirst = 0x40000000 + 2;
constexpr off_t SharedLockSize = 510;
constexpr off_t SharedMemoryUserLock = 128;

constexpr int LossReadings = 3;

// How long a lock is tried for when another program holds it for a moment (its checkpoint).
constexpr auto RelockWait = std::chrono::seconds(2);

std::string absoluteName(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

std::string sharedMemoryOf(const std::string& path) {
    return path + "-shm";
}

bool lockShared(int descriptor, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    const auto deadline = std::chrono::steady_clock::now() + RelockWait;
    while (::fcntl(descriptor, F_SETLK, &lock) != 0) {
        if ((errno != EAGAIN && errno != EACCES && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

std::optional<FileId> fileIdOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileId{info.st_dev, info.st_ino};
}

// Lines like "5: POSIX  ADVISORY  READ 25998 fe:00:10953061 128 128"; a waiting request has "->"
// after the number and holds nothing yet.
std::map<FileId, LockHolders> currentLockHolders() {
    std::map<FileId, LockHolders> holders;
    std::ifstream table("/proc/locks");
    const auto self = static_cast<long>(::getpid());
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        if (!(fields >> number >> kind) || kind == "->" || (kind != "POSIX" && kind != "OFDLCK") ||
            !(fields >> mode >> access >> pid >> device)) {
            continue;
        }
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) {
            continue;
        }
        auto& holder = holders[FileId{makedev(major, minor), static_cast<ino_t>(inode)}];
        (kind == "POSIX" && pid == self ? holder.thisProcess : holder.others) = true;
    }
    return holders;
}

HeldLocks& HeldLocks::ofThisProcess() {
    static HeldLocks* locks = [] {
        auto* made = new HeldLocks; // kept to the very end: sessions may outlive statics
        // A child process starts with none of its parent's locks, and with nobody else holding the
        // mutex.
        ::pthread_atfork([] { ofThisProcess().m_mutex.lock(); }, [] { ofThisProcess().m_mutex.unlock(); },
                         [] {
                             auto& child = ofThisProcess();
                             child.m_mutex.unlock();
                             child.m_files.clear();
                             child.m_keptDescriptors.clear();
                         });
        return made;
    }();
    return *locks;
}

bool HeldLocks::replaced(const std::filesystem::path& file) {
    std::lock_guard lock(m_mutex);
    return m_replaced.contains(absoluteName(file));
}

void HeldLocks::setLog(std::function<void(const std::string&)> log) {
    std::lock_guard lock(m_mutex);
    m_log = std::move(log);
}

void HeldLocks::noteOpen(const std::filesystem::path& path) {
    const auto name = absoluteName(path);
    std::lock_guard lock(m_mutex);
    auto& file = m_files[name];
    if (file.uses++ > 0) {
        return;
    }
    // Only the locks seen now are looked for later: which ones a file layer holds between
    // transactions is its own affair.
    const auto data = fileIdOf(name);
    file.data = data.value_or(FileId{});
    file.sharedMemory = fileIdOf(sharedMemoryOf(name));
    const std::map<FileId, LockHolders> readings[] = {currentLockHolders(), currentLockHolders()};
    const auto holds = [&](const std::optional<FileId>& id) {
        return id && std::any_of(std::begin(readings), std::end(readings), [&](const auto& holders) {
                   const auto found = holders.find(*id);
                   return found != holders.end() && found->second.thisProcess;
               });
    };
    file.dataLocked = holds(data);
    file.sharedMemoryLocked = holds(file.sharedMemory);
}

void HeldLocks::noteClosed(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    const auto found = m_files.find(absoluteName(path));
    if (found != m_files.end() && --found->second.uses <= 0) {
        m_files.erase(found);
    }
}

int HeldLocks::opens(const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    const auto found = m_files.find(absoluteName(path));
    return found == m_files.end() ? 0 : found->second.uses;
}

std::uint64_t HeldLocks::check() {
    std::lock_guard lock(m_mutex);
    if (m_files.empty()) {
        return m_generation.load();
    }
    // The kernel's table is read a page at a time, and lines move while other processes lock and
    // unlock: a lock missing from one reading may only have been stepped over. A lost one is missing
    // from every reading.
    std::vector<std::string> lost;
    for (const auto& [path, file] : m_files) {
        lost.push_back(path);
    }
    for (int reading = 0; reading < LossReadings && !lost.empty(); ++reading) {
        const auto holders = currentLockHolders();
        const auto held = [&](const FileId& id) {
            const auto found = holders.find(id);
            return found != holders.end() && found->second.thisProcess;
        };
        std::erase_if(lost, [&](const std::string& path) {
            const auto& file = m_files.at(path);
            return (!file.dataLocked || held(file.data)) &&
                   (!file.sharedMemoryLocked || !file.sharedMemory || held(*file.sharedMemory));
        });
    }
    for (const auto& path : lost) {
        const auto name = std::filesystem::path(path).filename().string();
        if (!relock(path, m_files.at(path))) {
            m_replaced.insert(path);
            tell(m_toldReplaced, name +
                                     ": this program had lost its locks on the file, and another program has "
                                     "removed or made anew its log meanwhile. The data files are not used "
                                     "again until the program is started again.");
        } else {
            tell(m_toldRelocked, name +
                                     ": this program had lost its locks on the file (a descriptor of it was "
                                     "closed outside the store); they were taken again, and the data files "
                                     "are opened again.");
        }
        ++m_generation;
    }
    return m_generation.load();
}

// The files must still be the ones SQLite has open: otherwise their locks would guard others.
bool HeldLocks::relock(const std::string& path, const OpenFile& file) {
    const auto sharedMemory = sharedMemoryOf(path);
    if (fileIdOf(path) != file.data ||
        (file.sharedMemoryLocked && fileIdOf(sharedMemory) != file.sharedMemory)) {
        return false;
    }
    const auto descriptorOf = [&](const std::string& name, const FileId& id) {
        auto& kept = m_keptDescriptors[id];
        if (kept <= 0) {
            kept = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        }
        return kept;
    };
    bool ok = true;
    if (file.dataLocked) {
        const int descriptor = descriptorOf(path, file.data);
        ok = descriptor >= 0 && lockShared(descriptor, SharedLockFirst, SharedLockSize);
    }
    if (ok && file.sharedMemoryLocked) {
        const int descriptor = descriptorOf(sharedMemory, *file.sharedMemory);
        ok = descriptor >= 0 && lockShared(descriptor, SharedMemoryUserLock, 1);
    }
    // Opened by name: still the same files once locked.
    return ok && fileIdOf(path) == file.data &&
           (!file.sharedMemoryLocked || fileIdOf(sharedMemory) == file.sharedMemory);
}

void HeldLocks::tell(bool& told, const std::string& text) {
    if (told) {
        return;
    }
    told = true;
    if (m_log) {
        m_log(text);
    } else {
        std::cerr << "Quorvane Pro: " << text << std::endl;
    }
}

} // namespace qv::store
