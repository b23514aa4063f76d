/*
 * Checks how Launcher decides between handing a target to the desktop's opener and running it as a
 * command line. Shell scripts take the place of both the opener and the programs, and write one
 * line into an event pipe that the test reads back. A line starting with "open" or "run" tells
 * which way was taken and with what parameters. What the user would be told on failure is
 * collected by the recording presenter, so a successful launch is also checked for showing
 * nothing.
 */
#include "locations/Launcher.h"

#include "../platform/EventPipe.h"
#include "support/RecordingPresenter.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace qv::locations {
namespace {

class LauncherTest : public ::testing::Test {
protected:
    LauncherTest() {
        // Stands in for the desktop's opener: addresses open, existing files open, anything else is missing.
        test::writeScript(m_opener, "case \"$1\" in\n"
                                    "  *://*|mailto:*) ;;\n"
                                    "  *) [ -e \"$1\" ] || exit 2 ;;\n"
                                    "esac\n"
                                    "echo \"open $1\" > '" +
                                        m_events.path().string() + "'\n");
        // The same script in two folders, one with a blank in its name, so that a command line
        // cannot simply be split at its first blank.
        test::writeScript(m_dir.path() / "bin" / "record", recorder());
        test::writeScript(m_dir.path() / "my tools" / "record", recorder());
    }

    // Prints the working directory and then each parameter in brackets, which makes the splitting
    // visible: two parameters give "run <directory> [one] [two]". The braces send all the output
    // through one redirection, so it reaches the pipe as one line.
    std::string recorder() const {
        return "{ printf 'run %s' \"$(pwd)\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } > '" +
               m_events.path().string() + "'\n";
    }

    // An empty opener stands for the script of this fixture; a test passes a path of its own to
    // launch without a working opener.
    Launcher launcher(std::string opener = {}) {
        return Launcher(m_presenter, {.opener = opener.empty() ? m_opener.string() : opener,
                                      .openerTimeLimit = std::chrono::seconds(20)});
    }

    std::string dir() const { return m_dir.path().string(); }

    // Has to be declared first: the pipe and the opener build their paths from it, and members are
    // initialised in the order of declaration.
    test::TestDirectory m_dir;
    test::EventPipe m_events{m_dir.path() / "events"};
    std::filesystem::path m_opener = m_dir.path() / "opener";
    test::RecordingPresenter m_presenter;
};

TEST_F(LauncherTest, AddressesAndDocumentsOpenWithTheOpenerFirst) {
    // The temporary stream is closed at the end of this statement, so the file is there when its
    // bare name is looked up in the start directory.
    std::ofstream(m_dir.path() / "notes.txt") << "notes";
    // The blank inside "a page" must not turn the address into a program with a parameter, while
    // blanks at the end are dropped.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://example.com/a page", "open http://example.com/a page"},
        {"mailto:someone@example.com  ", "open mailto:someone@example.com"},
        {"notes.txt ", "open notes.txt"}, // the trailing blank is removed, not split off
    };
    for (const auto& [target, event] : cases) {
        const auto outcome = launcher().launch(target, m_dir.path());
        EXPECT_TRUE(outcome.started) << target;
        EXPECT_GE(outcome.resultCode, 32) << target;
        EXPECT_EQ(m_events.next(), event);
    }
    EXPECT_TRUE(m_presenter.shown().empty());
}

TEST_F(LauncherTest, CommandLinesRunTheirProgramWithItsParameters) {
    // In the second row the whole text is tried first, then the text is cut at blanks further and
    // further left until ".../my tools/record" exists. The double blank behind alpha gives no
    // empty parameter. In the third row the quotes mark the end of the program and keep "two
    // words" together.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir() + "/bin/record one two", "[one] [two]"},
        // found by trying the blanks from the right
        {dir() + "/my tools/record alpha  beta", "[alpha] [beta]"},
        {"\"" + dir() + "/my tools/record\" \"two words\" last", "[two words] [last]"},
        {dir() + "/bin/record", ""},
    };
    for (const auto& [target, arguments] : cases) {
        const auto outcome = launcher().launch(target, m_dir.path() / "bin");
        EXPECT_TRUE(outcome.started) << target;
        // The directory is the start directory, bin, even for the script that lies in "my tools".
        EXPECT_EQ(m_events.next(), "run " + dir() + "/bin" + (arguments.empty() ? "" : " " + arguments))
            << target;
    }
    EXPECT_TRUE(m_presenter.shown().empty());
    // The start directory applies to the started program alone; the test's own process stays where
    // it was.
    EXPECT_EQ(std::filesystem::current_path(), m_dir.path());
}

TEST_F(LauncherTest, RelativeProgramsAreFoundInTheStartDirectory) {
    // There is no "record" directly in the test's current directory, so "./record" can be found
    // just by looking in bin.
    EXPECT_TRUE(launcher().launch("./record here", m_dir.path() / "bin").started);
    EXPECT_EQ(m_events.next(), "run " + dir() + "/bin [here]");
    EXPECT_EQ(std::filesystem::current_path(), m_dir.path());
}

TEST_F(LauncherTest, MissingTargetShowsCouldNotStartWithTheLastResultCode) {
    // The blanks at the end are missing from the message below, but the one inside the name is
    // kept.
    const auto outcome = launcher().launch(dir() + "/missing thing  ", m_dir.path() / "bin");
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(outcome.resultCode, 2);
    const auto shown = m_presenter.shown();
    ASSERT_EQ(shown.size(), 1u);
    const auto& box = shown.front();
    EXPECT_EQ(box.caption, "Error Code 2");
    EXPECT_EQ(box.text, "Could not start " + dir() + "/missing thing.");
    EXPECT_EQ(box.buttons, shell::MessageButtons::Ok);
    EXPECT_EQ(std::filesystem::current_path(), m_dir.path())
        << "a failed launch leaves the directory alone too";

    // Without a program for it, the message names what is missing and how to set it up.
    const std::vector<std::pair<std::string, std::string>> unassociated = {
        {"http://example.com/", "No Web Browser"},
        {"mailto:joe@example.com", "No Mail Program"},
        {"notes.odt", "No Program"},
    };
    // The opener given here does not exist, so the kind of target decides the caption: a web
    // address, a mail address or a document. The presenter is cleared for each row so that one box
    // means one box for this launch.
    for (const auto& [target, caption] : unassociated) {
        m_presenter.clear();
        EXPECT_FALSE(launcher(dir() + "/no-opener").launch(target, {}).started);
        ASSERT_EQ(m_presenter.shown().size(), 1u);
        EXPECT_EQ(m_presenter.shown().front().caption, caption) << target;
        EXPECT_NE(m_presenter.shown().front().text.find(target), std::string::npos);
        EXPECT_NE(m_presenter.shown().front().text.find("xdg-"), std::string::npos);
    }
}

TEST_F(LauncherTest, NeverWaitsForTheStartedProgram) {
    // The script blocks on this pipe until the test writes to it. A launcher that waited for its
    // program would therefore not return.
    test::EventPipe gate(m_dir.path() / "gate");
    test::writeScript(m_dir.path() / "bin" / "waits", "read line < '" + gate.path().string() +
                                                          "'\necho finished > '" + m_events.path().string() +
                                                          "'\n");
    // Launched on another thread so that the test can put a limit on the wait instead of hanging
    // with it.
    auto launched =
        std::async(std::launch::async, [this] { return launcher().launch(dir() + "/bin/waits now", {}); });
    const bool returned = launched.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Written before the results are checked: even a launch that did wait can then finish, and
    // neither get() nor the future's destructor is held up by the script.
    std::ofstream(gate.path()) << "go\n";
    EXPECT_TRUE(returned);
    EXPECT_TRUE(launched.get().started);
    EXPECT_EQ(m_events.next(), "finished");
}

} // namespace
} // namespace qv::locations
