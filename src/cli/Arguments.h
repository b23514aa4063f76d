#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv::cli {

// A subcommand's arguments: positional words and "--name value" options ("--flag" alone for the
// flags a subcommand declares, "-f" for a flag of one letter).
class Arguments final {
public:
    // Parses argv from `first`; `flags` are the options that take no value, `valueMayLack` those
    // that may be given without one (at the end, or before another option): a secret that qv then
    // asks for. False on bad usage, with `error` saying why.
    bool parse(int argc, char** argv, int first, const std::set<std::string>& flags, std::string& error,
               const std::set<std::string>& valueMayLack = {});

    const std::vector<std::string>& positional() const { return m_positional; }
    std::optional<std::string> option(const std::string& name) const;
    std::string option(const std::string& name, const std::string& fallback) const;
    bool flag(const std::string& name) const { return m_flags.count(name) > 0; }
    bool givenWithoutValue(const std::string& name) const { return m_withoutValue.count(name) > 0; }
    // Options given that are not in `known` (for a clear usage error).
    std::vector<std::string> unknownOptions(const std::set<std::string>& known) const;

private:
    std::vector<std::string> m_positional;
    std::map<std::string, std::string> m_options;
    std::set<std::string> m_flags;
    std::set<std::string> m_withoutValue;
};

} // namespace qv::cli
