#pragma once

#include "shell/Clock.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::store {

class Session;

// The file names that the import and export windows used before, kept in History by type
// ("Import" or "Export").
class FileHistory final {
public:
    static constexpr const char* Import = "Import";
    static constexpr const char* Export = "Export";

    explicit FileHistory(Session& session);

    // The names of one type, newest first.
    std::vector<std::string> names(std::string_view type);

    // Upkeep, then the new entry: when History holds more than 9 entries of all types together, the
    // oldest entry of `type` is deleted first (none when the type has no entry). A failure to add the
    // entry, such as the same name within the same hundredth of a second, is ignored.
    void recordUse(std::string_view type, std::string_view fileName, const shell::Clock& clock);

private:
    Session& m_session;
};

} // namespace qv::store
