#pragma once

#include "shell/ErrorManager.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv::gui {

// The names of the procedures whose windows are open on the GUI thread, kept on the error manager's
// procedure stack. Windows close in any order, so leaving one takes out exactly its own entry, and
// the window the user works in comes to the top so that messages name it.
class ProcedureNames final {
public:
    using Token = std::uint64_t;

    explicit ProcedureNames(shell::ErrorManager& errors);

    Token enter(std::string name);
    void leave(Token token);
    void activate(Token token);

    std::vector<std::string> names() const;

private:
    std::size_t indexOf(Token token) const;
    void rebuildFrom(std::size_t index, std::size_t oldSize);

    shell::ErrorManager& m_errors;
    std::vector<std::pair<Token, std::string>> m_entries;
    Token m_next = 1;
};

// Keeps a procedure entered for the lifetime of a scope (dialogs that are no framework window).
class ProcedureEntry final {
public:
    ProcedureEntry(ProcedureNames& names, std::string name)
        : m_names(names)
        , m_token(names.enter(std::move(name))) {}
    ~ProcedureEntry() { m_names.leave(m_token); }
    ProcedureEntry(const ProcedureEntry&) = delete;
    ProcedureEntry& operator=(const ProcedureEntry&) = delete;

private:
    ProcedureNames& m_names;
    ProcedureNames::Token m_token;
};

} // namespace qv::gui
