/*
 * Checks command-line splitting, program lookup and two ways of starting a program, using real
 * shell scripts. The fixture writes the scripts into a temporary directory; those with something
 * to report write a line into a named pipe, and the test waits for that line instead of sleeping.
 * PATH and DBUS_SESSION_BUS_ADDRESS are changed in the test process itself and would carry over
 * into later tests, so the tests that touch them put them back at their end.
 */
#include "platform/ProcessStart.h"
#include "platform/SessionBus.h"

#include "EventPipe.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace qv::platform {
namespace {

using Arguments = std::vector<std::string>;

TEST(SplitCommandLine, SplitsLikeAWindowsCommandLine) {
    // Quotes may open inside a word, so a"b c"d is one argument, ab cd. Within quotes a doubled
    // quote stands for one literal quote, and a quote left open runs to the end of the line.
    // Backslashes are plain characters, so the Windows path keeps them.
    const std::vector<std::pair<std::string, Arguments>> cases = {
        {"prog one two", {"prog", "one", "two"}},
        {"  prog \t one   two  ", {"prog", "one", "two"}},
        {R"("my prog" "two words" last)", {"my prog", "two words", "last"}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"(prog "" end)", {"prog", "", "end"}},
        {R"("say ""hi"" now")", {R"(say "hi" now)"}},
        {R"("never closed arg)", {"never closed arg"}},
        {R"(C:\dir\prog.exe \x)", {R"(C:\dir\prog.exe)", R"(\x)"}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(splitCommandLine(line), expected) << line;
    }
}

// m_dir has to stay the first member: the pipe and the script folder take their paths from it
// while they are constructed.
class ProcessStartTest : public ::testing::Test {
protected:
    test::TestDirectory m_dir;
    test::EventPipe m_events{m_dir.path() / "events"};
    std::filesystem::path m_bin = m_dir.path() / "bin";

    // Creates m_bin on first use, so a test that puts other files there, or starts a program in
    // it, has to call this first.
    std::filesystem::path script(const std::string& name, const std::string& body) {
        const auto path = m_bin / name;
        test::writeScript(path, body);
        return path;
    }
};

TEST_F(ProcessStartTest, FindsProgramsByPathOrOnSearchPath) {
    const auto program = script("tool", "exit 0\n");
    std::ofstream(m_bin / "plain.txt") << "not a program";
    const char* savedPath = std::getenv("PATH");
    const std::string previous = savedPath != nullptr ? savedPath : "";
    setenv("PATH", ("/nonexistent:" + m_bin.string()).c_str(), 1);

    EXPECT_EQ(findProgram("tool", {}), program);
    // Paths compare element by element, so the result must keep the "./" and not be normalized.
    EXPECT_EQ(findProgram("./tool", m_bin), m_bin / "./tool");
    EXPECT_EQ(findProgram(program.string(), "/"), program);
    // The file is on the search path but was created without execute permission.
    EXPECT_FALSE(findProgram("plain.txt", {}));
    EXPECT_FALSE(findProgram("./bin", m_dir.path())) << "a folder is not a program";
    EXPECT_FALSE(findProgram("missing", {}));
    EXPECT_FALSE(findProgram("", {}));
    setenv("PATH", previous.c_str(), 1);
}

TEST_F(ProcessStartTest, DetachedProgramRunsInItsDirectoryWithItsArguments) {
    // One redirection around the whole group makes directory and arguments arrive as a single
    // line. The brackets make the empty last argument visible.
    const auto program =
        script("record", "{ printf '%s' \"$(pwd)\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; "
                         "done; echo; } > '" +
                             m_events.path().string() + "'\n");
    ASSERT_EQ(startDetached({{program.string(), "two words", ""}, m_bin}), 0);
    EXPECT_EQ(m_events.next(), m_bin.string() + " [two words] []");
    // The change of directory must happen in the child alone.
    EXPECT_EQ(std::filesystem::current_path(), m_dir.path());
}

TEST_F(ProcessStartTest, StartErrorsComeBackAsErrno) {
    EXPECT_EQ(startDetached({{(m_dir.path() / "missing").string()}, {}}), ENOENT);
    EXPECT_EQ(startDetached({{}, {}}), ENOENT);
    EXPECT_EQ(runWithTimeLimit({{"qv-no-such-program"}, {}}, std::chrono::seconds(5)).startError, ENOENT);
}

TEST_F(ProcessStartTest, RunWithTimeLimitGivesTheExitStatusOrStopsWaiting) {
    const auto exits = script("exits", "exit 3\n");
    const auto outcome = runWithTimeLimit({{exits.string()}, {}}, std::chrono::seconds(20));
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitStatus, 3);

    // Blocks until the test writes into the gate, so the time limit is what ends the wait.
    test::EventPipe gate(m_dir.path() / "gate");
    // The gate object holds a write end itself, so the script opens the pipe at once and then
    // blocks in read instead of seeing end of file.
    const auto blocks = script("blocks", "read line < '" + gate.path().string() + "'\necho released > '" +
                                             m_events.path().string() + "'\n");
    const auto waited = runWithTimeLimit({{blocks.string()}, {}}, std::chrono::milliseconds(200));
    EXPECT_EQ(waited.startError, 0);
    EXPECT_FALSE(waited.ended);
    // Giving up the wait must not end the script: it is still there to take this line and answer.
    std::ofstream(gate.path()) << "go\n";
    EXPECT_EQ(m_events.next(), "released");
}

// Without a session bus the process keeps its bus library from starting one; the programs it starts
// get the environment as it was, and a session's own bus is left as it is.
TEST_F(ProcessStartTest, StartedProgramsDoNotInheritTheSettingThatKeepsABusFromStarting) {
    const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied because the environment changes below may invalidate the pointer from getenv.
    const std::string kept = before != nullptr ? before : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    startNoSessionBus();
    EXPECT_FALSE(hasSessionBus());
    EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
    // The + form yields "set" even for an empty variable, so exit status 0 proves the child has no
    // such variable at all.
    const auto unset = script("unset", "test -z \"${DBUS_SESSION_BUS_ADDRESS+set}\"\n");
    EXPECT_EQ(runWithTimeLimit({{unset.string()}, {}}, std::chrono::seconds(20)).exitStatus, 0);

    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
    startNoSessionBus();
    EXPECT_TRUE(hasSessionBus());
    const auto same = script("same", "test \"$DBUS_SESSION_BUS_ADDRESS\" = unix:path=/run/user/1000/bus\n");
    EXPECT_EQ(runWithTimeLimit({{same.string()}, {}}, std::chrono::seconds(20)).exitStatus, 0);
    if (before != nullptr) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", kept.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

} // namespace
} // namespace qv::platform
