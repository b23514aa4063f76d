#include "cli/SecretInput.h"

#include "cli/Subcommands.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <istream>
#include <ostream>

namespace qv::cli {
namespace {

// The terminal's settings while its echo is off, put back by the handler when a signal ends the
// process in the middle of the question, so that the shell is not left without echo.
struct EchoOff {
    int fd = -1;
    termios saved{};
};
EchoOff g_echoOff;
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restoreEchoAndEnd(int signal) {
    if (g_echoOff.fd >= 0) {
        ::tcsetattr(g_echoOff.fd, TCSAFLUSH, &g_echoOff.saved);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::string withoutLineEnd(std::string line) {
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

void writeAll(int fd, const std::string& text) {
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

// One line from the terminal, read a byte at a time so that nothing after it is taken.
std::optional<std::string> readTerminalLine(int fd) {
    std::string line;
    for (char ch = 0;;) {
        const auto got = ::read(fd, &ch, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return line.empty() ? std::nullopt : std::optional<std::string>(withoutLineEnd(line));
        }
        if (ch == '\n') {
            return withoutLineEnd(line);
        }
        line.push_back(ch);
    }
}

} // namespace

SecretInput readSecretLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) {
        return {std::nullopt, "nothing on standard input"};
    }
    return {withoutLineEnd(std::move(line)), {}};
}

SecretInput askSecretOnTerminal(const std::string& prompt) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return {std::nullopt, "no terminal to ask on"};
    }
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        ::close(fd);
        return {std::nullopt, "no terminal to ask on"};
    }
    g_echoOff = {fd, settings};
    struct sigaction previous[std::size(EndingSignals)];
    struct sigaction restoring {};
    restoring.sa_handler = restoreEchoAndEnd;
    sigemptyset(&restoring.sa_mask);
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i) {
        ::sigaction(EndingSignals[i], &restoring, &previous[i]);
    }
    termios quiet = settings;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK));
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    writeAll(fd, prompt);
    auto line = readTerminalLine(fd);
    ::tcsetattr(fd, TCSAFLUSH, &settings);
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i) {
        ::sigaction(EndingSignals[i], &previous[i], nullptr);
    }
    g_echoOff = {};
    ::close(fd);
    if (!line) {
        return {std::nullopt, "nothing was typed"};
    }
    return {std::move(line), {}};
}

SecretInput askNewSecretOnTerminal(const std::string& prompt, const std::string& repeatPrompt) {
    auto first = askSecretOnTerminal(prompt);
    if (!first.secret) {
        return first;
    }
    const auto second = askSecretOnTerminal(repeatPrompt);
    if (!second.secret) {
        return second;
    }
    if (*first.secret != *second.secret) {
        return {std::nullopt, "the two entries differ"};
    }
    return first;
}

SecretInput secretOption(const Arguments& arguments, const std::string& name, const std::string& prompt,
                         std::istream& in) {
    const auto value = arguments.option(name);
    const bool fromInput = arguments.flag(name + "-stdin");
    const bool asked = arguments.givenWithoutValue(name);
    if ((value ? 1 : 0) + (fromInput ? 1 : 0) + (asked ? 1 : 0) > 1) {
        return {std::nullopt, "--" + name + " and --" + name + "-stdin do not go together", true};
    }
    if (value) {
        return {value, {}};
    }
    if (fromInput) {
        return readSecretLine(in);
    }
    if (asked) {
        return askSecretOnTerminal(prompt);
    }
    return {};
}

std::optional<int> secretFailure(std::ostream& err, const std::string& command, const std::string& what,
                                 const SecretInput& input) {
    if (input.badUsage) {
        err << "qv " << command << ": " << input.error << '\n';
        return ExitUsage;
    }
    if (!input.error.empty()) {
        err << "qv " << command << ": no " << what << ": " << input.error << '\n';
        return ExitFailure;
    }
    return std::nullopt;
}

} // namespace qv::cli
