#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace qv::shell {

// An INI file with the private-profile semantics of the original platform: section and entry names
// compare without regard to letter case, values are the text after "=" with the blanks around it
// removed, every write goes to disk at once and keeps all other lines (comments included) as they
// were. Each call reads the file afresh, so several objects and processes may share one file.
// Lines of any ending are read; lines are written with LF. Calls are serialised within the process.
class IniFile final {
public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return m_path; }

    // The value of `entry` in `section`, or `defaultValue` when the file, section or entry is absent.
    std::string read(std::string_view section, std::string_view entry,
                     std::string_view defaultValue = {}) const;

    // The value read as a whole number (leading digits after an optional sign; other text is 0),
    // or `defaultValue` when the entry is absent.
    long readNumber(std::string_view section, std::string_view entry, long defaultValue) const;

    // Sets `entry` of `section` to `value`, creating the file (and its folder), the section or the
    // entry as needed. Names and values holding a line break are refused (invalid_argument).
    [[nodiscard]] std::error_code write(std::string_view section, std::string_view entry,
                                        std::string_view value) const;
    // Several entries of one section in one rewrite of the file: all of them or none.
    [[nodiscard]] std::error_code write(std::string_view section,
                                        const std::vector<std::pair<std::string, std::string>>& values) const;

    // Removes one entry, or a whole section with its lines; removing what is absent is no error.
    [[nodiscard]] std::error_code removeEntry(std::string_view section, std::string_view entry) const;
    [[nodiscard]] std::error_code removeSection(std::string_view section) const;

    // Entry names of `section` in file order (as spelled in the file), and the section names.
    std::vector<std::string> entries(std::string_view section) const;
    std::vector<std::string> sections() const;

private:
    std::filesystem::path m_path;
};

} // namespace qv::shell
