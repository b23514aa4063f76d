#pragma once

#include "shell/IniFile.h"

#include <string>
#include <string_view>

namespace qv::store {

class Session;

// Reads and writes the settings kept in the Configuration table, one record per entry.
class Configuration final {
public:
    // `winIni` stands in for the system's default profile: options of older versions in its section
    // "Settings" come over on the first read of an entry that the table does not hold yet.
    Configuration(Session& session, shell::IniFile winIni);

    // The entry's value; a missing entry takes the WIN.INI value or `defaultValue`, and is added to
    // the table when that is not blank. Errors show the "Error!" box and return what was read.
    std::string read(std::string_view name, std::string_view defaultValue);
    long readNumber(std::string_view name, long defaultValue);
    // Adds or updates the entry; errors show the "Error!" box.
    void write(std::string_view name, std::string_view value);

private:
    void reportError(const std::string& text, std::string_view name);

    Session& m_session;
    shell::IniFile m_winIni;
};

// The user's options, held in memory for the whole run.
struct Options {
    static constexpr const char* StartUrl = "Start URL";
    static constexpr const char* EditRecord = "Edit Record";

    std::string doubleClickAction = StartUrl; // "DoubleClickAction"
    long noTray = 0;                          // "NoTray": 1 leaves the minimised frame out of the tray
    long secure = 0;                          // "Secure": 1 asks for the password at start-up
    std::string password;                     // "Password": blank, or the salted hash of the password
    long testSecureLinks = 0;                 // "TestSecureLinks": Validate All Links also tests https://
};

// The value an option has before it is ever set ("Start URL" for DoubleClickAction, "0" for the
// switches), blank for a name that is no option.
std::string optionDefault(std::string_view name);

// Loads the options in the order DoubleClickAction, NoTray, Secure, Password, TestSecureLinks, each
// with the value in `current` as its default. Opens and closes the Configuration table itself.
Options loadOptions(Session& session, const shell::IniFile& winIni, const Options& current = {});

// Writes the options in the same order, in one transaction.
void saveOptions(Session& session, const shell::IniFile& winIni, const Options& options);

// True when no password is asked (not secure, or no password set) or `entered` is the password.
bool passwordAccepted(const Options& options, std::string_view entered);

} // namespace qv::store
