/*
 * Reads and edits INI text as a list of lines, so that lines an edit does not concern pass through
 * the rewrite. Lookups load the file, find the section and then the entry, and copy the value out.
 * Edits load and search in the same way under one mutex shared by all objects, change the list and
 * hand it to storeLines. Lookups take no lock; they rely on the rename in storeLines to see either
 * the old file or the new one. A load error counts as an absent file for lookups, whereas edits
 * return it before storing anything.
 */
#include "shell/IniFile.h"

#include "shell/FileAccess.h"
#include "shell/Text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

// Read-modify-write cycles of one process must not interleave.
std::mutex writeMutex;

// The result is a view into `text`, so the text must outlive it. Text of blanks only gives an
// empty view.
std::string_view trimBlanks(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    const auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// The first ']' ends the name and the rest of the line is ignored: "[ Main ] x" gives "Main". A
// line with '[' but no ']' is no header, and entryLine passes over it too, so it stays an inert
// line of the section above.
std::optional<std::string> sectionName(std::string_view line) {
    const auto text = trimBlanks(line);
    if (!text.starts_with('[')) {
        return std::nullopt;
    }
    const auto close = text.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(trimBlanks(text.substr(1, close - 1)));
}

// Both views point into the line given to entryLine and are invalid once that line is changed or
// destroyed.
struct EntryLine {
    std::string_view name;
    std::string_view value;
};

// Only the first '=' splits the line: "path = a=b" gives the name "path" and the value "a=b".
// Comment marks count only at the start of the line, so a later ';' is part of the value.
std::optional<EntryLine> entryLine(std::string_view line) {
    const auto text = trimBlanks(line);
    if (text.empty() || text.front() == ';' || text.front() == '#' || text.front() == '[') {
        return std::nullopt;
    }
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const auto name = trimBlanks(text.substr(0, equals));
    if (name.empty()) {
        return std::nullopt;
    }
    return EntryLine{name, trimBlanks(text.substr(equals + 1))};
}

bool sameName(std::string_view a, std::string_view b) {
    return foldCase(a) == foldCase(b);
}

// A break ends a line and does not start another, so "a\r\n\r\nb\r\n" gives "a", "" and "b". An
// extra empty line at the end would make the file grow with each rewrite.
std::vector<std::string> splitLines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < content.size()) {
        const auto end = content.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(content.substr(pos));
            break;
        }
        lines.push_back(content.substr(pos, end - pos));
        pos = end + 1;
        if (content[end] == '\r' && pos < content.size() && content[pos] == '\n') {
            ++pos;
        }
    }
    return lines;
}

// The lines of the file; an absent file is empty, an unreadable one an error.
std::error_code loadLines(const fs::path& path, std::vector<std::string>& lines) {
    lines.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code status;
        // Only a path known to be absent counts as an empty file; if its state cannot be
        // determined, that is an error too.
        return fs::exists(path, status) || status ? std::make_error_code(std::errc::permission_denied)
                                                  : std::error_code{};
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        return std::make_error_code(std::errc::io_error);
    }
    auto content = std::move(buffer).str();
    // Left in place, the byte order mark would stick to the first line and hide a section header
    // there. It is not put back when the lines are stored.
    if (content.starts_with("\xEF\xBB\xBF")) {
        content.erase(0, 3);
    }
    // Text that is not valid UTF-8 is taken as Windows-1252. The lines are UTF-8 from here on, and
    // a rewrite stores them that way.
    if (!isValidUtf8(content)) {
        content = windows1252ToUtf8(content);
    }
    lines = splitLines(content);
    return {};
}

// write() may accept only part of the data, so the loop resumes at `done`: if the first call takes
// 4 of 10 bytes, the next starts at offset 4. A call interrupted by a signal is simply repeated.
std::error_code writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const auto written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {errno, std::generic_category()};
        }
        done += static_cast<std::size_t>(written);
    }
    return {};
}

// Writes the lines to a temporary file beside the target and renames it over the target, so a
// reader never sees half a file.
std::error_code storeLines(const fs::path& path, const std::vector<std::string>& lines) {
    std::error_code status;
    auto target = path;
    // rename() would replace a symbolic link itself and not the file behind it, so the link is
    // resolved first. canonical() needs an existing target, so a dangling link ends here with an
    // error.
    if (fs::is_symlink(fs::symlink_status(path, status))) {
        target = fs::canonical(path, status);
        if (status) {
            return status;
        }
    }
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), status);
        if (status) {
            return status;
        }
    }
    std::string content;
    for (const auto& line : lines) {
        content += line;
        content += '\n';
    }
    // mkstemp() creates its file for the owner alone, so the wanted mode is worked out here and
    // set with fchmod(), which the umask does not affect.
    const auto mode = replacementMode(target);
    // The temporary file shares the target's folder because rename() cannot cross file systems.
    std::string temporary = target.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return {errno, std::generic_category()};
    }
    auto result = writeAll(fd, content);
    if (!result && ::fchmod(fd, mode) != 0) {
        result = {errno, std::generic_category()};
    }
    // The descriptor is closed even after a failure. close() can itself report a write error, but
    // an earlier error takes precedence.
    if (::close(fd) != 0 && !result) {
        result = {errno, std::generic_category()};
    }
    if (!result && ::rename(temporary.c_str(), target.c_str()) != 0) {
        result = {errno, std::generic_category()};
    }
    if (result) {
        ::unlink(temporary.c_str());
    }
    return result;
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

struct SectionRange {
    std::size_t header;
    std::size_t end; // one past the section's last line
};

std::optional<SectionRange> findSection(const std::vector<std::string>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (!name || !sameName(*name, section)) {
            continue;
        }
        std::size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end])) {
            ++end;
        }
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> findEntry(const std::vector<std::string>& lines, const SectionRange& range,
                                     std::string_view entry) {
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const auto line = entryLine(lines[i]);
        if (line && sameName(line->name, entry)) {
            return i;
        }
    }
    return std::nullopt;
}

void setEntry(std::vector<std::string>& lines, std::string_view section, std::string_view entry,
              std::string_view value) {
    const auto range = findSection(lines, section);
    if (!range) {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(std::string(entry) + "=" + std::string(value));
        return;
    }
    if (const auto index = findEntry(lines, *range, entry)) {
        // The file's own spelling of the name is kept, but the blanks around it and the '=' are
        // not: "Key = 1" set to 2 becomes "Key=2". The name is copied into a new string before the
        // assignment replaces the line it points into.
        lines[*index] = std::string(entryLine(lines[*index])->name) + "=" + std::string(value);
        return;
    }
    // After the section's last line that is not blank, so blank separators stay between sections.
    auto at = range->end;
    // The lower bound keeps the new entry below the header even when the section holds nothing but
    // blank lines.
    while (at > range->header + 1 && trimBlanks(lines[at - 1]).empty()) {
        --at;
    }
    // With the header at 0, an entry at 1, a blank line at 2 and the next header at 3, `at` goes
    // from 3 to 2 and the new entry lands before the blank line.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                 std::string(entry) + "=" + std::string(value));
}

std::vector<std::string> readLines(const fs::path& path) {
    std::vector<std::string> lines;
    (void)loadLines(path, lines); // an unreadable file reads as absent
    return lines;
}

std::optional<std::string> lookup(const fs::path& path, std::string_view section, std::string_view entry) {
    const auto lines = readLines(path);
    const auto range = findSection(lines, section);
    const auto index = range ? findEntry(lines, *range, entry) : std::nullopt;
    // The value is a view into the local `lines`, so it must be copied into a string before they
    // go out of scope.
    return index ? std::optional<std::string>(entryLine(lines[*index])->value) : std::nullopt;
}

} // namespace

IniFile::IniFile(std::filesystem::path path)
    : m_path(std::move(path)) {}

std::string IniFile::read(std::string_view section, std::string_view entry,
                          std::string_view defaultValue) const {
    auto value = lookup(m_path, section, entry);
    return value ? std::move(*value) : std::string(defaultValue);
}

long IniFile::readNumber(std::string_view section, std::string_view entry, long defaultValue) const {
    const auto value = lookup(m_path, section, entry);
    if (!value) {
        return defaultValue;
    }
    // from_chars() understands '-' but not '+', so a leading plus is stepped over.
    const auto* begin = value->data() + (value->starts_with('+') ? 1 : 0);
    long number = 0;
    const auto [end, error] = std::from_chars(begin, value->data() + value->size(), number);
    // `end` need not reach the end of the value, so "12px" gives 12. Text without leading digits,
    // or a number that does not fit a long, gives 0 and not the default.
    return error == std::errc{} && end != begin ? number : 0;
}

std::error_code IniFile::write(std::string_view section, std::string_view entry,
                               std::string_view value) const {
    return write(section, {{std::string(entry), std::string(value)}});
}

std::error_code IniFile::write(std::string_view section,
                               const std::vector<std::pair<std::string, std::string>>& values) const {
    // A ']' in the section or a '=' in an entry name would cut the name short when read back, and
    // a line break would split one line into two. The whole list is checked before the file is
    // loaded, so one refused pair leaves the file as it was.
    const bool refused = hasLineBreak(section) || section.find(']') != std::string_view::npos ||
                         std::any_of(values.begin(), values.end(), [](const auto& value) {
                             return hasLineBreak(value.first) || value.first.find('=') != std::string::npos ||
                                    trimBlanks(value.first).empty() || hasLineBreak(value.second);
                         });
    if (refused) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    std::lock_guard lock(writeMutex);
    std::vector<std::string> lines;
    if (const auto status = loadLines(m_path, lines)) {
        return status;
    }
    // Each call sees the lines left by the one before, so the first pair may add the section and
    // the others join it. For a name given twice the later value stays.
    for (const auto& [entry, value] : values) {
        setEntry(lines, section, entry, value);
    }
    return storeLines(m_path, lines);
}

std::error_code IniFile::removeEntry(std::string_view section, std::string_view entry) const {
    std::lock_guard lock(writeMutex);
    std::vector<std::string> lines;
    if (const auto status = loadLines(m_path, lines)) {
        return status;
    }
    const auto range = findSection(lines, section);
    const auto index = range ? findEntry(lines, *range, entry) : std::nullopt;
    // With nothing to remove the file is not rewritten, so an absent file is not created either.
    if (!index) {
        return {};
    }
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*index));
    return storeLines(m_path, lines);
}

std::error_code IniFile::removeSection(std::string_view section) const {
    std::lock_guard lock(writeMutex);
    std::vector<std::string> lines;
    if (const auto status = loadLines(m_path, lines)) {
        return status;
    }
    const auto range = findSection(lines, section);
    if (!range) {
        return {};
    }
    // The range covers the header and everything up to the next header, comments and blank lines
    // included.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    return storeLines(m_path, lines);
}

std::vector<std::string> IniFile::entries(std::string_view section) const {
    const auto lines = readLines(m_path);
    std::vector<std::string> names;
    const auto range = findSection(lines, section);
    if (!range) {
        return names;
    }
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
        const auto line = entryLine(lines[i]);
        // Of names that differ only in letter case the first is kept, which is also the one
        // findEntry would read.
        if (line && std::none_of(names.begin(), names.end(),
                                 [&line](const std::string& name) { return sameName(name, line->name); })) {
            names.emplace_back(line->name);
        }
    }
    return names;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> names;
    for (const auto& line : readLines(m_path)) {
        const auto name = sectionName(line);
        if (name && std::none_of(names.begin(), names.end(),
                                 [&name](const std::string& known) { return sameName(known, *name); })) {
            names.push_back(*name);
        }
    }
    return names;
}

} // namespace qv::shell
