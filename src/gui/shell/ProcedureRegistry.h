#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv::gui {

class ProgramContext;

// Opens a procedure's window. Each subsystem registers its procedures under their names; the frame's
// menus, the toolbar and other windows start them by name.
using ProcedureOpener = std::function<void(ProgramContext&)>;

class ProcedureRegistry final {
public:
    void add(std::string name, ProcedureOpener opener);
    bool contains(std::string_view name) const;
    // Nothing when no opener is registered under `name`.
    const ProcedureOpener* find(std::string_view name) const;
    // Every registered name, in alphabetical order.
    std::vector<std::string> names() const;

private:
    std::map<std::string, ProcedureOpener, std::less<>> m_openers;
};

} // namespace qv::gui
