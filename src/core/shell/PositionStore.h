#pragma once

#include "shell/IniFile.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qv::shell {

// A window's place as stored, in dialog units; absent entries stay empty.
struct StoredPosition {
    bool maximized = false;
    std::optional<int> x;
    std::optional<int> y;
    std::optional<int> width;
    std::optional<int> height;
    friend bool operator==(const StoredPosition&, const StoredPosition&) = default;
};

// A window's state when it is saved; positions and sizes in dialog units.
struct WindowGeometry {
    bool maximized = false;
    bool minimized = false;
    bool hidden = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool resizable = false;
};

// The window-position store: one section per procedure name in an INI file (the program uses
// "./POSITION.INI"). The store's bookkeeping entry is read when it starts and written back when it
// is released, so the file exists after every run.
class PositionStore final {
public:
    static constexpr const char* bookkeepingSection = "__Dont_Touch_Me__";
    static constexpr const char* bookkeepingEntry = "Sectors";

    explicit PositionStore(std::filesystem::path path = "POSITION.INI");
    ~PositionStore();
    PositionStore(const PositionStore&) = delete;
    PositionStore& operator=(const PositionStore&) = delete;

    // Writes the bookkeeping entry back; later calls do nothing. The destructor releases too.
    [[nodiscard]] std::error_code release();

    // Nothing when the procedure's section holds no position at all. The coordinates are filled
    // for a maximized window too, as the normal place it returns to.
    std::optional<StoredPosition> restore(std::string_view procedure) const;

    // Writes "Maximize" = "No", "XPos", "YPos" and, for a resizable window, "Height" and "Width";
    // nothing at all while the window is maximized, minimized or hidden.
    [[nodiscard]] std::error_code save(std::string_view procedure, const WindowGeometry& geometry);

    // Free-form entries of a procedure's section (list layouts and the like).
    std::string readEntry(std::string_view procedure, std::string_view entry,
                          std::string_view defaultValue = {}) const;
    [[nodiscard]] std::error_code writeEntry(std::string_view procedure, std::string_view entry,
                                             std::string_view value);

    const std::string& sectors() const { return m_sectors; }
    const IniFile& file() const { return m_file; }

private:
    IniFile m_file;
    std::string m_sectors;
    bool m_released = false;
};

} // namespace qv::shell
