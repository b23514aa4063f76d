#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace qv::test {

struct Run {
    int status;
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& word) {
    std::string text = "'";
    for (const char ch : word) {
        text += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return text + "'";
}

inline std::string contents(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a program with its words in the current (test) directory, standard input closed.
inline Run run(const std::string& program, const std::vector<std::string>& words) {
    std::string command = program;
    for (const auto& word : words) {
        command += " " + quoted(word);
    }
    const int raw = std::system((command + " </dev/null >out.txt 2>err.txt").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, contents("out.txt"), contents("err.txt")};
}

// Runs qv in the current (test) directory with standard input closed.
inline Run qv(const std::vector<std::string>& words) {
    return run(QV_PROGRAM, words);
}

// Runs qv in the current (test) directory with `input` as its standard input.
inline Run qvWithInput(const std::vector<std::string>& words, const std::string& input) {
    std::ofstream("in.txt", std::ios::binary) << input;
    std::string command = QV_PROGRAM;
    for (const auto& word : words) {
        command += " " + quoted(word);
    }
    const int raw = std::system((command + " <in.txt >out.txt 2>err.txt").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, contents("out.txt"), contents("err.txt")};
}

} // namespace qv::test
