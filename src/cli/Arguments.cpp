/*
 * Sorts the words of a command line into positional words, options with a value, flags, and
 * options left without their value, and then answers lookups on them. parse fills the four
 * containers that the lookups read, so it runs first. It takes a name it does not know as an
 * option with a value; unknownOptions finds these afterwards.
 */
#include "cli/Arguments.h"

namespace qv::cli {

namespace {

bool isOption(const std::string& word) {
    // A bare "--" is too short to be an option and becomes a positional word.
    return word.rfind("--", 0) == 0 && word.size() > 2;
}

} // namespace

bool Arguments::parse(int argc, char** argv, int first, const std::set<std::string>& flags,
                      std::string& error, const std::set<std::string>& valueMayLack) {
    for (int i = first; i < argc; ++i) {
        const std::string word = argv[i];
        // A one-letter flag may be written with one dash: "-v".
        if (word.size() == 2 && word[0] == '-' && word[1] != '-' && flags.count(word.substr(1)) > 0) {
            m_flags.insert(word.substr(1));
            continue;
        }
        if (!isOption(word)) {
            m_positional.push_back(word);
            continue;
        }
        const std::string name = word.substr(2);
        if (flags.count(name) > 0) {
            m_flags.insert(name);
            continue;
        }
        if (valueMayLack.count(name) > 0 && (i + 1 >= argc || isOption(argv[i + 1]))) {
            m_withoutValue.insert(name);
            continue;
        }
        if (i + 1 >= argc) {
            error = "option " + word + " needs a value";
            return false;
        }
        // The next word is taken even when it begins with dashes, and the loop then skips it; an
        // option given twice keeps its last value.
        m_options[name] = argv[++i];
    }
    return true;
}

std::optional<std::string> Arguments::option(const std::string& name) const {
    const auto found = m_options.find(name);
    if (found == m_options.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string Arguments::option(const std::string& name, const std::string& fallback) const {
    return option(name).value_or(fallback);
}

std::vector<std::string> Arguments::unknownOptions(const std::set<std::string>& known) const {
    std::vector<std::string> unknown;
    for (const auto& [name, value] : m_options) {
        if (known.count(name) == 0) {
            unknown.push_back("--" + name);
        }
    }
    // Flags are compared too, so `known` has to hold the declared flags besides the options.
    for (const auto* names : {&m_flags, &m_withoutValue}) {
        for (const auto& name : *names) {
            if (known.count(name) == 0) {
                unknown.push_back("--" + name);
            }
        }
    }
    return unknown;
}

} // namespace qv::cli
