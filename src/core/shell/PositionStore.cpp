/*
 * Keeps window places and free-form entries in an INI file, one section per procedure. The
 * constructor fixes the file's path and reads the bookkeeping entry; release() or the destructor
 * writes that entry back once. In between, save() and restore() translate between window state and
 * the text entries.
 */
#include "shell/PositionStore.h"

#include "shell/Text.h"

#include <charconv>

namespace qv::shell {
namespace {

// Takes the whole text or nothing: "-8" is -8, while "12px" or a number too large for an int
// counts as absent.
std::optional<int> numberEntry(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() ? std::optional<int>(value)
                                                                    : std::nullopt;
}

// Bound once, so that a later change of the current directory does not move the store.
std::filesystem::path absolutePath(const std::filesystem::path& path) {
    std::error_code ignored;
    auto absolute = std::filesystem::absolute(path, ignored);
    // If the absolute path cannot be worked out, the path is used as given.
    return absolute.empty() ? path : absolute;
}

} // namespace

PositionStore::PositionStore(std::filesystem::path path)
    : m_file(absolutePath(path))
    , m_sectors(m_file.read(bookkeepingSection, bookkeepingEntry)) {
    if (m_sectors.empty()) {
        m_sectors = "1";
    }
}

// A write error is lost here; a caller that wants to see it calls release() first.
PositionStore::~PositionStore() {
    (void)release();
}

std::error_code PositionStore::release() {
    if (m_released) {
        return {};
    }
    // Set before the write, so a failed write is reported once and not tried again by the
    // destructor.
    m_released = true;
    return m_file.write(bookkeepingSection, bookkeepingEntry, m_sectors);
}

std::optional<StoredPosition> PositionStore::restore(std::string_view procedure) const {
    StoredPosition position;
    const auto maximize = m_file.read(procedure, "Maximize");
    position.maximized = equalsIgnoringCase(maximize, "Yes");
    position.x = numberEntry(m_file.read(procedure, "XPos"));
    position.y = numberEntry(m_file.read(procedure, "YPos"));
    position.width = numberEntry(m_file.read(procedure, "Width"));
    position.height = numberEntry(m_file.read(procedure, "Height"));
    // One usable entry is enough for a result; a section with just "Maximize" = "No" gives a
    // position without coordinates.
    if (maximize.empty() && !position.x && !position.y && !position.width && !position.height) {
        return std::nullopt;
    }
    return position;
}

std::error_code PositionStore::save(std::string_view procedure, const WindowGeometry& geometry) {
    // Skipping counts as success and leaves the last normal place in the file, so the size of a
    // maximized window never replaces it.
    if (geometry.maximized || geometry.minimized || geometry.hidden) {
        return {};
    }
    std::vector<std::pair<std::string, std::string>> values = {
        {"Maximize", "No"}, {"XPos", std::to_string(geometry.x)}, {"YPos", std::to_string(geometry.y)}};
    if (geometry.resizable) {
        values.emplace_back("Height", std::to_string(geometry.height));
        values.emplace_back("Width", std::to_string(geometry.width));
    }
    return m_file.write(procedure, values);
}

std::string PositionStore::readEntry(std::string_view procedure, std::string_view entry,
                                     std::string_view defaultValue) const {
    return m_file.read(procedure, entry, defaultValue);
}

std::error_code PositionStore::writeEntry(std::string_view procedure, std::string_view entry,
                                          std::string_view value) {
    return m_file.write(procedure, entry, value);
}

} // namespace qv::shell
