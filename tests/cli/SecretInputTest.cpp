// Passwords that qv reads from standard input or asks for on the terminal, so that they never
// stand on its command line.
#include "QvProgram.h"
#include "shell/PasswordHash.h"
#include "store/StoreKey.h"
#include "support/OlderDataFixtures.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qv::test {
namespace {

// The status stays -1 unless qv ends by itself, so a qv killed by a signal never passes for one
// that succeeded or refused.
struct Session {
    int status = -1;
    std::string transcript; // everything the terminal showed
};

// Runs qv on a terminal of its own, typing each answer once its question shows.
Session onTerminal(const std::vector<std::string>& words,
                   const std::vector<std::pair<std::string, std::string>>& questionsAndAnswers) {
    // These strings own the characters that argv points to in the child, so they are complete
    // before the fork and are not changed after it.
    std::vector<std::string> argvWords = {QV_PROGRAM};
    argvWords.insert(argvWords.end(), words.begin(), words.end());
    int master = -1;
    // The child gets the new terminal as its controlling terminal and as its standard input,
    // output and error, so questions and messages both arrive at master.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& word : argvWords) {
            argv.push_back(word.data());
        }
        // execv finds the end of the words by this null pointer. It returns only on failure, and
        // then the child leaves by _exit, without running the exit handlers it inherited from the
        // test program.
        argv.push_back(nullptr);
        ::execv(QV_PROGRAM, argv.data());
        ::_exit(127);
    }
    Session session;
    std::size_t next = 0;
    std::size_t seen = 0; // where the next question is looked for
    for (char buffer[512];;) {
        pollfd ready{master, POLLIN, 0};
        // Waits up to 20 seconds for output; 0 means that the time ran out and a negative value an
        // error.
        if (::poll(&ready, 1, 20000) <= 0) {
            break; // qv waits for something the test does not give: fail rather than hang
        }
        const auto got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break; // EIO once qv has ended
        }
        session.transcript.append(buffer, static_cast<std::size_t>(got));
        // A read may bring several questions or only part of one, so the whole transcript is
        // searched each time. If "The same " and "again: " come in two reads, the question is
        // found after the second.
        while (next < questionsAndAnswers.size()) {
            const auto at = session.transcript.find(questionsAndAnswers[next].first, seen);
            if (at == std::string::npos) {
                break;
            }
            // Moves behind the question just found, so an equal question later on has to show
            // again before its answer is typed. This comes before the next statement, which
            // advances next.
            seen = at + questionsAndAnswers[next].first.size();
            // The line end stands for the Enter key.
            const auto answer = questionsAndAnswers[next++].second + "\n";
            (void)::write(master, answer.data(), answer.size());
        }
    }
    ::close(master);
    // The terminal is closed before the wait: a qv still waiting for an answer then gets a hangup,
    // and waitpid is not held up by input that never comes.
    int raw = 0;
    ::waitpid(child, &raw, 0);
    session.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return session;
}

// Asks qv itself, without giving a start-up password, so it works only while the data file can be
// read without one. Output that is not JSON makes parse throw, which fails the test.
std::string storedPassword(const std::string& location) {
    for (const auto& record : nlohmann::json::parse(qv({"list", "--format", "json"}).out)) {
        if (record["Location"] == location) {
            return record["Password"];
        }
    }
    // A readable text in place of an exception: the comparison in the test fails and shows why.
    return "(no such location)";
}

class SecretInputTest : public ::testing::Test {
protected:
    // The member directory is constructed before SetUp runs, so the category lands in the test
    // directory.
    void SetUp() override { ASSERT_EQ(qv({"category", "add", "Sites"}).status, 0); }
    TestDirectory directory;
};

TEST_F(SecretInputTest, SecretsComeFromStandardInput) {
    // Only the first line counts and its line end is dropped, the carriage return included: what
    // is stored is "open sesame".
    auto added = qvWithInput({"add", "http://a.example/", "--category", "Sites", "--password-stdin"},
                             "open sesame\r\nnot this line\n");
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(storedPassword("http://a.example/"), "open sesame");

    ASSERT_EQ(qvWithInput({"config", "set", "Password", "--password-stdin"}, "start me\n").status, 0);
    // The start-up password is kept as a hash, so it can only be verified and not compared. config
    // get ends its output with a line end, which substr takes off before the check.
    const auto hash = qv({"config", "get", "Password"}).out;
    EXPECT_TRUE(shell::verifyPassword("start me", hash.substr(0, hash.size() - 1))) << hash;

    const auto encrypted = directory.copyFixture("tps/ENCRYPTED.TPS").string();
    const auto listed =
        qvWithInput({"tps", encrypted, "--owner-stdin", "--format", "json"}, "sample-owner\n");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\"encrypted\":true"), std::string::npos);

    std::filesystem::create_directory("old");
    // migrate is given no path and looks in the current folder, so the old files are written
    // there.
    std::filesystem::current_path("old");
    OldDataFolder folder;
    folder.locations = {{"http://old.example/", "Old site", "News", 4, "http"}};
    folder.categories = {{"News", "Old news"}};
    writeOldDataFolder(".", folder, "old owner");
    const auto migrated = qvWithInput({"migrate", "--owner-stdin"}, "old owner\n");
    EXPECT_EQ(migrated.status, 0) << migrated.err;
    // The output has to begin with the count of the one location in the old folder.
    EXPECT_EQ(migrated.out.rfind("Locations: 1 records copied\n", 0), 0u) << migrated.out;
}

// Status 2 is for options that contradict each other, status 1 for a secret that cannot be
// obtained. An option such as --owner without a value means asking, which needs a terminal.
TEST_F(SecretInputTest, WhatCannotBeHadIsRefused) {
    const struct {
        std::vector<std::string> words;
        int status;
        const char* error;
    } cases[] = {
        {{"add", "http://a.example/", "--category", "Sites", "--password-stdin"},
         1,
         "qv add: no password: nothing on standard input\n"},
        {{"add", "http://a.example/", "--password", "x", "--password-stdin"},
         2,
         "qv add: --password and --password-stdin do not go together\n"},
        {{"tps", "X.TPS", "--owner"}, 1, "qv tps: no owner password: no terminal to ask on\n"},
        {{"migrate", "--owner"}, 1, "qv migrate: no owner password: no terminal to ask on\n"},
        {{"config", "set", "Password"}, 1, "qv config: no password: no terminal to ask on\n"},
    };
    for (const auto& [words, status, error] : cases) {
        // Without a controlling terminal, as under a service or a script's scheduler.
        const auto result = run("setsid -w " QV_PROGRAM, words);
        // setsid may start qv in a child process; with -w it waits for it and passes on its exit
        // status, which is what is compared here.
        EXPECT_EQ(result.status, status) << words.front();
        EXPECT_EQ(result.err, error) << words.front();
    }
    // Neither of the two refused add commands has left a record behind.
    EXPECT_EQ(qv({"list", "--format", "csv"}).out.find("a.example"), std::string::npos);
}

// Asked on the terminal, what is typed is never shown; a new start-up password is asked twice.
TEST_F(SecretInputTest, SecretsAskedOnTheTerminalAreNotShown) {
    // The answer is typed as soon as the question shows, so qv has to switch the echo off before
    // it asks; otherwise the terminal would show the secret in the transcript.
    const auto added = onTerminal({"add", "http://b.example/", "--password", "--category", "Sites"},
                                  {{"Password of the site: ", "typed-in-secret"}});
    EXPECT_EQ(added.status, 0) << added.transcript;
    EXPECT_EQ(added.transcript.find("typed-in-secret"), std::string::npos) << added.transcript;
    EXPECT_EQ(storedPassword("http://b.example/"), "typed-in-secret");

    const auto differing = onTerminal({"config", "set", "Password"},
                                      {{"New start-up password: ", "first"}, {"The same again: ", "second"}});
    EXPECT_EQ(differing.status, 1);
    EXPECT_NE(differing.transcript.find("the two entries differ"), std::string::npos) << differing.transcript;
    // A lone line end is an empty value: after two differing entries no password is set.
    EXPECT_EQ(qv({"config", "get", "Password"}).out, "\n");

    const auto set = onTerminal({"config", "set", "Password"},
                                {{"New start-up password: ", "s3cret"}, {"The same again: ", "s3cret"}});
    EXPECT_EQ(set.status, 0) << set.transcript;
    EXPECT_EQ(set.transcript.find("s3cret"), std::string::npos) << set.transcript;
    const auto hash = qv({"config", "get", "Password"}).out;
    EXPECT_TRUE(shell::verifyPassword("s3cret", hash.substr(0, hash.size() - 1))) << hash;
}

// While Secure is 1 and a password is set, the data file is under its key: every command needs it,
// from standard input, QUORVANE_PASSWORD or the terminal, and a wrong one changes nothing.
TEST_F(SecretInputTest, TheStartUpPasswordKeysTheDataFile) {
    ASSERT_EQ(qvWithInput({"add", "https://bank.example/", "--category", "Sites", "--password-stdin"},
                          "site-secret-31337\n")
                  .status,
              0);
    ASSERT_EQ(qv({"config", "set", "Secure", "1"}).status, 0);
    // No password is set yet, so the single line is the new one. Once one is set, the same command
    // reads the present password first.
    const auto set = qvWithInput({"config", "set", "Password", "--password-stdin"}, "start me\n");
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(store::keyKindOf("URLDATA.TPS"), store::KeyKind::Password);

    const auto none = run("setsid -w " QV_PROGRAM, {"list"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "qv: URLDATA.TPS is protected by a start-up password: give it on the terminal, with "
                        "--password-stdin or in QUORVANE_PASSWORD (no terminal to ask on)\n");
    // Kept to compare byte for byte after the wrong password, which differs from the right one
    // only in the case of its first letter.
    const auto before = contents("URLDATA.TPS");
    const auto wrong = qvWithInput({"list", "--password-stdin"}, "Start me\n");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "qv: wrong start-up password\n");
    EXPECT_EQ(contents("URLDATA.TPS"), before);

    const auto listed = qvWithInput({"list", "--format", "csv", "--password-stdin"}, "start me\n");
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("site-secret-31337"), std::string::npos);
    ::setenv("QUORVANE_PASSWORD", "start me", 1);
    // The variable is passed on to qv as part of the test's environment. It is removed afterwards,
    // so that the runs below depend on their own input alone.
    EXPECT_NE(qv({"list", "--format", "csv"}).out.find("site-secret-31337"), std::string::npos);
    ::unsetenv("QUORVANE_PASSWORD");

    // Changing it: the present password first, then the new one.
    const auto changed = qvWithInput({"config", "set", "Password", "--password-stdin"}, "start me\nnew one\n");
    ASSERT_EQ(changed.status, 0) << changed.err;
    // The old password no longer opens the file once it has been changed.
    EXPECT_EQ(qvWithInput({"list", "--password-stdin"}, "start me\n").status, 1);
    const auto asked = onTerminal({"list", "--format", "csv"}, {{"Start-up password: ", "new one"}});
    EXPECT_EQ(asked.status, 0) << asked.transcript;
    EXPECT_NE(asked.transcript.find("site-secret-31337"), std::string::npos) << asked.transcript;
    EXPECT_EQ(asked.transcript.find("new one"), std::string::npos) << asked.transcript;

    const auto cleared = qvWithInput({"config", "clear", "Password", "--password-stdin"}, "new one\n");
    ASSERT_EQ(cleared.status, 0) << cleared.err;
    // Without a password the file goes back to the owner key, and storedPassword can read it again
    // without giving one. The record has survived all the changes of key.
    EXPECT_EQ(store::keyKindOf("URLDATA.TPS"), store::KeyKind::Owner);
    EXPECT_EQ(storedPassword("https://bank.example/"), "site-secret-31337");
}

} // namespace
} // namespace qv::test
