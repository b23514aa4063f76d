/*
 * Keeps an ordered list of open procedures in step with the error manager's stack, which is
 * changed here by push and pop alone. A change in the middle is made in the list first and then
 * replayed on the stack by rebuildFrom(). Tokens identify the entries, so two windows of the same
 * procedure stay distinct.
 */
#include "gui/shell/ProcedureNames.h"

#include <algorithm>

namespace qv::gui {

ProcedureNames::ProcedureNames(shell::ErrorManager& errors)
    : m_errors(errors) {}

ProcedureNames::Token ProcedureNames::enter(std::string name) {
    const Token token = m_next++;
    m_errors.pushProcedure(name);
    m_entries.emplace_back(token, std::move(name));
    return token;
}

// An unknown token gives the size of the list, which both callers treat as nothing to do.
std::size_t ProcedureNames::indexOf(Token token) const {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [token](const auto& entry) { return entry.first == token; });
    return static_cast<std::size_t>(found - m_entries.begin());
}

// Pops what lay above `index` before the change and pushes the entries from `index` on again.
void ProcedureNames::rebuildFrom(std::size_t index, std::size_t oldSize) {
    // The pops name no entry, so the top of the stack must hold exactly the entries of this list.
    // Leaving B in A, B, C has index 1 and old size 3: two pops remove C and B, then C is pushed
    // again.
    for (std::size_t i = index; i < oldSize; ++i) {
        m_errors.popProcedure();
    }
    for (std::size_t i = index; i < m_entries.size(); ++i) {
        m_errors.pushProcedure(m_entries[i].second);
    }
}

void ProcedureNames::leave(Token token) {
    const auto index = indexOf(token);
    if (index == m_entries.size()) {
        return;
    }
    const auto oldSize = m_entries.size();
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    rebuildFrom(index, oldSize);
}

void ProcedureNames::activate(Token token) {
    const auto index = indexOf(token);
    // Covers both an unknown token and an entry that is already on top.
    if (index + 1 >= m_entries.size()) {
        return;
    }
    const auto oldSize = m_entries.size();
    auto entry = std::move(m_entries[index]);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    m_entries.push_back(std::move(entry));
    rebuildFrom(index, oldSize);
}

std::vector<std::string> ProcedureNames::names() const {
    std::vector<std::string> names;
    for (const auto& entry : m_entries) {
        names.push_back(entry.second);
    }
    return names;
}

} // namespace qv::gui
