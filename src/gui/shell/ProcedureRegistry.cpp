#include "gui/shell/ProcedureRegistry.h"

namespace qv::gui {

void ProcedureRegistry::add(std::string name, ProcedureOpener opener) {
    // Registering a name again replaces its earlier opener.
    m_openers.insert_or_assign(std::move(name), std::move(opener));
}

bool ProcedureRegistry::contains(std::string_view name) const {
    return m_openers.find(name) != m_openers.end();
}

const ProcedureOpener* ProcedureRegistry::find(std::string_view name) const {
    const auto found = m_openers.find(name);
    // The pointer leads into the map's own entry, so a later add() under this name changes what it
    // points to.
    return found == m_openers.end() ? nullptr : &found->second;
}

std::vector<std::string> ProcedureRegistry::names() const {
    std::vector<std::string> names;
    for (const auto& [name, opener] : m_openers) {
        names.push_back(name);
    }
    return names;
}

} // namespace qv::gui
