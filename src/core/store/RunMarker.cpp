#include "store/RunMarker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace qv::store {
namespace {

std::set<std::string> readLines(int descriptor) {
    std::string content;
    char buffer[4096];
    for (off_t offset = 0;;) {
        const auto got = ::pread(descriptor, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    // Split only once everything is read, so a path that crosses the end of a 4096-byte block
    // stays whole.
    std::set<std::string> lines;
    std::istringstream stream(content);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty()) {
            lines.insert(line);
        }
    }
    return lines;
}

// Writes over the file in place, since the lock belongs to this very file and a renamed
// replacement would not carry it. The length is cut last: 40 bytes written over 100 leave 60 old
// ones until ftruncate drops them.
bool writeAll(int descriptor, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const auto wrote =
            ::pwrite(descriptor, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return ::ftruncate(descriptor, static_cast<off_t>(content.size())) == 0;
}

// Files of the marker's own folder are named relative to it, so that a copy of the folder owes its
// own files the check; other files by their absolute names.
std::string lines(const std::set<std::string>& paths, const std::filesystem::path& directory,
                  std::string_view mark = {}) {
    std::string content;
    for (const auto& path : paths) {
        const std::filesystem::path file(path);
        content +=
            std::string(mark) + (file.parent_path() == directory ? file.filename().string() : path) + '\n';
    }
    return content;
}

// Changes at every start of the system: a marker written in another boot was left by a program that
// ran when the machine stopped (or on another machine).
const std::string& currentBoot() {
    static const std::string boot = [] {
        std::string id;
        std::ifstream("/proc/sys/kernel/random/boot_id") >> id;
        return id;
    }();
    return boot;
}

} // namespace

// The folder is held by its absolute name: the marker must be found again at the close wherever
// the program's current directory is by then.
RunMarker::RunMarker(std::filesystem::path directory)
    : m_directory(std::filesystem::absolute(directory).lexically_normal()) {
    if (!m_directory.has_filename()) {
        m_directory = m_directory.parent_path(); // "data/." is "data/", whose files' folder is "data"
    }
}

RunMarker::~RunMarker() {
    if (m_descriptor < 0) {
        return;
    }
    // A clean close leaves behind only the checks still owed, in a marker nobody holds any more,
    // without the boot: a later start of the system does not make them more than they were.
    if (m_owed.empty() && m_owedInFull.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_own, ignored);
    } else {
        (void)writeAll(m_descriptor, content(m_owed, false));
    }
    ::close(m_descriptor);
}

void RunMarker::noteUsing(const std::string& path) {
    start();
    if (m_used.insert(path).second) {
        write();
    }
}

OwedCheck RunMarker::checkOwed(const std::string& path) {
    start();
    if (m_owedInFull.contains(path)) {
        return OwedCheck::Full;
    }
    return m_owed.contains(path) ? OwedCheck::Quick : OwedCheck::None;
}

void RunMarker::oweFullCheck(const std::string& path) {
    start();
    if (m_owedInFull.insert(path).second) {
        write();
    }
}

void RunMarker::settle(const std::string& path) {
    const auto erased = m_owed.erase(path) + m_owedInFull.erase(path);
    if (erased != 0) {
        write();
    }
}

void RunMarker::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    // Our own marker comes first, as takeOverEnded writes the debts into it before removing the
    // ended ones.
    createOwn();
    takeOverEnded();
}

// Where the folder cannot be written nothing is marked; nor can anything be changed there.
void RunMarker::createOwn() {
    // Tells apart the markers of one process: with process id 4711 the names end in 4711.0, 4711.1
    // and so on. A name that already exists is passed over for the next number.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto name = std::string(Prefix) + std::to_string(::getpid()) + "." + std::to_string(counter++);
        const auto path = m_directory / name;
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0 && errno == EEXIST) {
            continue;
        }
        if (descriptor < 0) {
            return;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            ::close(descriptor);
            continue;
        }
        m_descriptor = descriptor;
        m_own = path;
        return;
    }
}

void RunMarker::takeOverEnded() {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(m_directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto path = entry->path();
        if (path == m_own || path.filename().string().rfind(Prefix, 0) != 0) {
            continue;
        }
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor < 0) {
            continue;
        }
        struct stat info {};
        // Held: its program still runs. Unlinked meanwhile: another program took it over first.
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::fstat(descriptor, &info) == 0 &&
            info.st_nlink > 0) {
            m_followsEndedRun = true;
            const auto entries = readLines(descriptor);
            // Writes of a killed program are all in the system's cache. When the machine stopped, a
            // disk may have kept some and lost others the system was told were stored: every page
            // can still be sound while a key misses rows, which only the full check finds.
            const bool machineStopped =
                std::any_of(entries.begin(), entries.end(), [](const std::string& line) {
                    return line.starts_with(BootMark) && line.substr(BootMark.size()) != currentBoot();
                });
            for (const auto& line : entries) {
                if (line.starts_with(BootMark)) {
                    continue;
                }
                const bool inFull = machineStopped || line.starts_with(FullCheckMark);
                const std::filesystem::path file(
                    line.starts_with(FullCheckMark) ? line.substr(FullCheckMark.size()) : line);
                (inFull ? m_owedInFull : m_owed)
                    .insert(file.is_absolute() ? file.string()
                                               : (m_directory / file).lexically_normal().string());
            }
            // The debt is ours on disk before the ended marker goes.
            write();
            if (m_descriptor >= 0) {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        }
        ::close(descriptor);
    }
}

void RunMarker::write() {
    if (m_descriptor < 0) {
        return;
    }
    std::set<std::string> all = m_used;
    all.insert(m_owed.begin(), m_owed.end());
    (void)writeAll(m_descriptor, content(all, true));
}

// The files owed the quick check by their names, those owed the full one marked; while the program
// runs, the boot it runs in first.
std::string RunMarker::content(std::set<std::string> quick, bool running) const {
    for (const auto& path : m_owedInFull) {
        quick.erase(path);
    }
    const std::string boot =
        running && !currentBoot().empty() ? std::string(BootMark) + currentBoot() + '\n' : std::string();
    return boot + lines(quick, m_directory) + lines(m_owedInFull, m_directory, FullCheckMark);
}

bool RunMarker::othersRunningIn(const std::filesystem::path& directory) {
    const auto own = std::string(Prefix) + std::to_string(::getpid()) + ".";
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (name.rfind(Prefix, 0) != 0 || name.rfind(own, 0) == 0) {
            continue;
        }
        const int descriptor = ::open(entry->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor < 0) {
            continue;
        }
        const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(descriptor);
        if (held) {
            return true;
        }
    }
    return false;
}

} // namespace qv::store
