/*
 * Keeps named settings as rows of one table and gathers five of them into Options. Loading goes
 * through read, which fetches the row by name and, when there is none, takes the profile's value
 * or the caller's default and adds it to the table, so reading can also write. loadOptions and
 * saveOptions pass the entries one by one through read and write, inside a TableUse that spans
 * them all. passwordAccepted works on the loaded options alone.
 */
#include "store/Configuration.h"

#include "shell/PasswordHash.h"
#include "shell/Text.h"
#include "store/Table.h"

#include <charconv>

namespace qv::store {
namespace {

constexpr std::size_t EntryNameWidth = 40;

// The width counts characters, not bytes. Cutting first keeps the subtraction from going below
// zero; "Secure" gets 34 blanks.
std::string paddedName(std::string_view name) {
    std::string padded = shell::cutToWidth(name, EntryNameWidth);
    padded.append(EntryNameWidth - shell::characterCount(padded), ' ');
    return padded;
}

// Text without a leading number gives 0, and so does a number too large for a long, since
// from_chars then leaves the value alone; "12 px" gives 12. loadOptions relies on the 0 for a
// blank TestSecureLinks.
long toNumber(std::string_view text) {
    const auto trimmedText = shell::trimmed(text);
    long value = 0;
    std::from_chars(trimmedText.data(), trimmedText.data() + trimmedText.size(), value);
    return value;
}

} // namespace

Configuration::Configuration(Session& session, shell::IniFile winIni)
    : m_session(session)
    , m_winIni(std::move(winIni)) {}

// The error text is the connection's latest, so this must run before another statement on that
// connection replaces it.
void Configuration::reportError(const std::string& text, std::string_view name) {
    m_session.errors().show({.caption = "Error!",
                             .text = text + paddedName(name) + " - " + errorMessage(m_session.connection()),
                             .icon = shell::MessageIcon::Exclamation});
}

std::string Configuration::read(std::string_view name, std::string_view defaultValue) {
    auto& table = m_session.configuration();
    TableUse use(table);
    ConfigurationRecord wanted;
    wanted.DataType = name;
    ConfigurationRecord record;
    const auto found = table.fetch(ConfigurationKeys::KeyDataType, wanted, record);
    if (found == StoreResult::Ok) {
        return record.DataValue.str();
    }
    // An error other than a missing row must not go on to the defaults below, which would add a
    // row for an entry that may exist.
    if (found != StoreResult::NotFound) {
        reportError("Error retrieving configuration information code ", name);
        return record.DataValue.str();
    }
    record = {};
    record.DataValue = m_winIni.read("Settings", name, defaultValue);
    if (!record.DataValue.empty()) {
        record.DataType = name;
        // Only Error is reported; a Duplicate, as when another program added the entry after the
        // fetch, passes quietly.
        if (table.tryInsert(record) == StoreResult::Error) {
            reportError("Error retrieving configuration information code ", name);
        }
    }
    return record.DataValue.str();
}

long Configuration::readNumber(std::string_view name, long defaultValue) {
    return toNumber(read(name, std::to_string(defaultValue)));
}

void Configuration::write(std::string_view name, std::string_view value) {
    auto& table = m_session.configuration();
    TableUse use(table);
    ConfigurationRecord wanted;
    wanted.DataType = name;
    ConfigurationRecord record;
    const auto found = table.fetch(ConfigurationKeys::KeyDataType, wanted, record);
    // Starts as Error so that a failed fetch, which takes neither branch, is reported too.
    StoreResult written = StoreResult::Error;
    if (found == StoreResult::NotFound) {
        record = {};
        record.DataType = name;
        record.DataValue = value;
        written = table.tryInsert(record);
    } else if (found == StoreResult::Ok) {
        record.DataValue = value;
        written = table.updateRow(record);
    }
    if (written != StoreResult::Ok) {
        reportError("Error writing configuration information.  Code ", name);
    }
}

std::string optionDefault(std::string_view name) {
    const Options defaults;
    const std::pair<const char*, std::string> known[] = {
        {"DoubleClickAction", defaults.doubleClickAction},
        {"NoTray", std::to_string(defaults.noTray)},
        {"Secure", std::to_string(defaults.secure)},
        {"Password", defaults.password},
        {"TestSecureLinks", std::to_string(defaults.testSecureLinks)},
    };
    for (const auto& [option, value] : known) {
        if (shell::equalsIgnoringCase(name, option)) {
            return value;
        }
    }
    return {};
}

Options loadOptions(Session& session, const shell::IniFile& winIni, const Options& current) {
    TableUse use(session.configuration());
    Configuration configuration(session, winIni);
    Options options;
    options.doubleClickAction = configuration.read("DoubleClickAction", current.doubleClickAction);
    options.noTray = configuration.readNumber("NoTray", current.noTray);
    options.secure = configuration.readNumber("Secure", current.secure);
    options.password = configuration.read("Password", current.password);
    // A password that came over from an older installation in the clear is replaced by its hash.
    if (!shell::trimRight(options.password).empty() && !shell::isPasswordHash(options.password)) {
        // The option in memory changes along with the table, so passwordAccepted compares with the
        // hash in this run already.
        if (auto hash = shell::hashPassword(options.password)) {
            options.password = *hash;
            configuration.write("Password", options.password);
        }
    }
    // Our own option: left out of the table until it is set, like a blank password.
    options.testSecureLinks =
        toNumber(configuration.read("TestSecureLinks", current.testSecureLinks ? std::to_string(current.testSecureLinks) : ""));
    return options;
}

void saveOptions(Session& session, const shell::IniFile& winIni, const Options& options) {
    TableUse use(session.configuration());
    Configuration configuration(session, winIni);
    // Declared after the TableUse and so destroyed before it: the transaction ends while the table
    // is still in use.
    Transaction transaction(session, std::chrono::seconds(10), session.configuration().messageName());
    configuration.write("DoubleClickAction", options.doubleClickAction);
    configuration.write("NoTray", std::to_string(options.noTray));
    configuration.write("Secure", std::to_string(options.secure));
    configuration.write("Password", options.password);
    configuration.write("TestSecureLinks", std::to_string(options.testSecureLinks));
    if (transaction.active()) {
        (void)transaction.commit();
    }
}

// Any value of secure but 0 counts as on, and a password of blanks counts as none.
bool passwordAccepted(const Options& options, std::string_view entered) {
    if (options.secure == 0 || shell::trimRight(options.password).empty()) {
        return true;
    }
    return shell::verifyPassword(entered, options.password);
}

} // namespace qv::store
