/*
 * Runs a real Firefox for a test and ends it afterwards. A test first writes a profile under a
 * home directory, then constructs the browser with both paths, which spawns the process with its
 * standard streams on /dev/null. After that, started() tells whether the spawn worked, running()
 * polls and reaps the process, and stop(), which the destructor also calls, ends the process
 * group.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

inline constexpr const char* FirefoxPath = "/usr/bin/firefox-esr";

// A fresh Firefox profile under `home` (its profiles.ini included) whose user.js turns off what a
// first start would fetch from the network, and adds `preferences` (lines of user.js).
inline std::filesystem::path makeFirefoxProfile(const std::filesystem::path& home,
                                                const std::string& preferences = {}) {
    const auto root = home / ".mozilla" / "firefox";
    const auto profile = root / "t3st.default-esr";
    std::filesystem::create_directories(profile);
    // Path is relative to the folder of profiles.ini and has to match the directory name in
    // `profile`. The stream is a temporary, so the file is closed at the end of the statement,
    // before a browser can read it.
    std::ofstream(root / "profiles.ini")
        << "[Profile0]\nName=default-esr\nIsRelative=1\nPath=t3st.default-esr\n";
    std::ofstream(profile / "user.js")
        << "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
           "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
           "user_pref(\"app.update.auto\", false);\n"
        << preferences;
    return profile;
}

// A headless Firefox on a profile, in a process group of its own so that it ends with every
// process it started.
class HeadlessFirefox final {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto EndLimit = std::chrono::seconds(15);
    static constexpr auto PollInterval = std::chrono::milliseconds(200);

    HeadlessFirefox(const std::filesystem::path& home, const std::filesystem::path& profile) {
        // The child gets these four variables and inherits nothing from the test's own
        // environment.
        std::vector<std::string> environment = {"HOME=" + home.string(), "MOZ_CRASHREPORTER_DISABLE=1",
                                                "MOZ_HEADLESS=1", "PATH=/usr/bin:/bin"};
        std::vector<std::string> arguments = {"firefox-esr", "--headless",     "--no-remote",
                                              "--profile",   profile.string(), "about:blank"};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's pid; stop() relies on that when it
        // signals -m_pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        const auto argv = pointers(arguments);
        const auto envp = pointers(environment);
        if (posix_spawn(&m_pid, FirefoxPath, &actions, &attributes, argv.data(), envp.data()) != 0) {
            // After a failed spawn the pid is unspecified; 0 makes started(), running() and stop()
            // see no process.
            m_pid = 0;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~HeadlessFirefox() { stop(); }
    HeadlessFirefox(const HeadlessFirefox&) = delete;
    HeadlessFirefox& operator=(const HeadlessFirefox&) = delete;

    bool started() const { return m_pid > 0; }
    bool running() {
        if (m_pid <= 0 || m_ended) {
            return false;
        }
        // WNOHANG returns 0 while the child lives. Once it is reaped, m_ended must stop further
        // calls: a second waitpid would fail and read as still running.
        m_ended = waitpid(m_pid, &m_status, WNOHANG) == m_pid;
        return !m_ended;
    }
    // The raw waitpid status, to be taken apart with WIFEXITED and its like; 0 until running() has
    // reaped the process.
    int status() const { return m_status; }

    // Ends the process group it leads: politely first, then for good.
    void stop() {
        if (m_pid <= 0) {
            return;
        }
        for (const int signal : {SIGTERM, SIGKILL}) {
            ::kill(-m_pid, signal);
            // Each signal gets up to 15 seconds, about 75 polls of 200 ms, so stopping can take
            // some 30 seconds.
            for (const auto deadline = Clock::now() + EndLimit; running() && Clock::now() < deadline;) {
                std::this_thread::sleep_for(PollInterval);
            }
            if (!running()) {
                break;
            }
        }
        ::kill(-m_pid, SIGKILL); // what it started may outlive it
        m_pid = 0;
    }

private:
    // The result points into `words`, so the strings must stay alive and unchanged until
    // posix_spawn returns. The null entry ends the array.
    static std::vector<char*> pointers(std::vector<std::string>& words) {
        std::vector<char*> result;
        for (auto& word : words) {
            result.push_back(word.data());
        }
        result.push_back(nullptr);
        return result;
    }

    pid_t m_pid = 0;
    int m_status = 0;
    bool m_ended = false;
};

} // namespace qv::test
