#include "store/HeldLocks.h"

#include <dirent.h>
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

struct LockLine {
    bool posix = false;
    long pid = 0;
    FileId file;
};

// Lines like "1: POSIX  ADVISORY  READ 25998 fe:00:10953061 1073741826 1073742335".
std::optional<LockLine> parseLockLine(const std::string& line) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, device;
    long pid = 0;
    if (!(fields >> number >> kind >> mode >> access >> pid >> device)) {
        return std::nullopt;
    }
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) {
        return std::nullopt;
    }
    return LockLine{kind == "POSIX", pid, FileId{makedev(major, minor), static_cast<ino_t>(inode)}};
}

// Whether the details of the descriptor named `descriptor` list a lock of this process on the file `id`
// taken through it.
bool listsOwnLock(const char* descriptor, const FileId& id) {
    const auto self = static_cast<long>(::getpid());
    std::ifstream details(std::string("/proc/self/fdinfo/") + descriptor);
    for (std::string line; std::getline(details, line);) {
        static constexpr std::string_view LockPrefix = "lock:";
        if (!line.starts_with(LockPrefix)) {
            continue;
        }
        const auto lock = parseLockLine(line.substr(LockPrefix.size()));
        // A descriptor closed and its number used again meanwhile lists another file's locks.
        if (lock && lock->posix && lock->pid == self && lock->file == id) {
            return true;
        }
    }
    return false;
}

std::optional<FileId> fileOfDescriptor(int directory, const char* descriptor) {
    struct stat info {};
    if (::fstatat(directory, descriptor, &info, 0) != 0) {
        return std::nullopt;
    }
    return FileId{info.st_dev, info.st_ino};
}

// Each descriptor of the process is looked up; `through` learns the one each lock was found on.
std::set<FileId> lockedByThisProcess(const std::set<FileId>& files, std::map<FileId, std::string>* through) {
    DIR* descriptors = files.empty() ? nullptr : ::opendir("/proc/self/fd");
    if (descriptors == nullptr) {
        return files;
    }
    std::set<FileId> locked;
    while (const dirent* entry = ::readdir(descriptors)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const auto id = fileOfDescriptor(::dirfd(descriptors), entry->d_name);
        if (!id || !files.contains(*id) || locked.contains(*id) || !listsOwnLock(entry->d_name, *id)) {
            continue;
        }
        locked.insert(*id);
        if (through != nullptr) {
            (*through)[*id] = entry->d_name;
        }
    }
    ::closedir(descriptors);
    return locked;
}

} // namespace

std::optional<FileId> fileIdOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileId{info.st_dev, info.st_ino};
}

// Each descriptor of one of the files is looked up; its details list the locks taken through it.
// Without /proc nothing can be told, and the locks are taken for held.
std::set<FileId> lockedByThisProcess(const std::set<FileId>& files) {
    return lockedByThisProcess(files, nullptr);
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
                             child.m_lockedThrough.clear();
                             child.m_spareDescriptors.clear();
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
    std::set<FileId> files;
    for (const auto& id : {data, file.sharedMemory}) {
        if (id) {
            files.insert(*id);
        }
    }
    const auto locked = lockedByThisProcess(files);
    file.dataLocked = data && locked.contains(*data);
    file.sharedMemoryLocked = file.sharedMemory && locked.contains(*file.sharedMemory);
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
    std::set<FileId> watched;
    for (const auto& [path, file] : m_files) {
        if (file.dataLocked) {
            watched.insert(file.data);
        }
        if (file.sharedMemoryLocked && file.sharedMemory) {
            watched.insert(*file.sharedMemory);
        }
    }
    const auto locked = lockedNow(watched);
    std::vector<std::string> lost;
    for (const auto& [path, file] : m_files) {
        if ((file.dataLocked && !locked.contains(file.data)) ||
            (file.sharedMemoryLocked && file.sharedMemory && !locked.contains(*file.sharedMemory))) {
            lost.push_back(path);
        }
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

// The descriptors the locks were last seen through are looked at first: a process with many open
// descriptors (a link test's connections) would otherwise look at each of them before every write.
std::set<FileId> HeldLocks::lockedNow(const std::set<FileId>& watched) {
    std::set<FileId> locked;
    for (const auto& id : watched) {
        const auto found = m_lockedThrough.find(id);
        if (found != m_lockedThrough.end() &&
            fileOfDescriptor(AT_FDCWD, ("/proc/self/fd/" + found->second).c_str()) == id &&
            listsOwnLock(found->second.c_str(), id)) {
            locked.insert(id);
        }
    }
    return locked.size() == watched.size() ? locked : lockedByThisProcess(watched, &m_lockedThrough);
}

// The files must still be the ones SQLite has open: otherwise their locks would guard others.
bool HeldLocks::relock(const std::string& path, const OpenFile& file) {
    const auto sharedMemory = sharedMemoryOf(path);
    if (fileIdOf(path) != file.data ||
        (file.sharedMemoryLocked && fileIdOf(sharedMemory) != file.sharedMemory)) {
        return false;
    }
    bool ok = true;
    if (file.dataLocked) {
        const int descriptor = keptDescriptor(path, file.data);
        ok = descriptor >= 0 && lockShared(descriptor, SharedLockFirst, SharedLockSize);
    }
    if (ok && file.sharedMemoryLocked) {
        const int descriptor = keptDescriptor(sharedMemory, *file.sharedMemory);
        ok = descriptor >= 0 && lockShared(descriptor, SharedMemoryUserLock, 1);
    }
    // Opened by name: still the same files once locked.
    return ok && fileIdOf(path) == file.data &&
           (!file.sharedMemoryLocked || fileIdOf(sharedMemory) == file.sharedMemory);
}

// A descriptor of the file `id` named `path`, opened once and never closed: closing it would drop
// every lock of this process on the file. -1 when the name names another file by now.
int HeldLocks::keptDescriptor(const std::string& path, const FileId& id) {
    if (const auto found = m_keptDescriptors.find(id); found != m_keptDescriptors.end()) {
        return found->second;
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    struct stat info {};
    const auto opened = ::fstat(descriptor, &info) == 0 ? FileId{info.st_dev, info.st_ino} : FileId{};
    if (!m_keptDescriptors.emplace(opened, descriptor).second) {
        m_spareDescriptors.push_back(descriptor);
    }
    return opened == id ? descriptor : -1;
}

bool HeldLocks::lockedByOthers(const std::filesystem::path& file) {
    const auto id = fileIdOf(file);
    if (!id) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    const int descriptor = keptDescriptor(absoluteName(file), *id);
    // A file that cannot be opened, or that was just replaced, is taken for one in use: ask again.
    if (descriptor < 0) {
        return true;
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0; // the whole file
    return ::fcntl(descriptor, F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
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
