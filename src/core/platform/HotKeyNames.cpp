/*
 * Translates the written form of a hot key into one number and holds the table of key names.
 * parseHotKeyName puts the text into upper case, takes modifiers off its front until something
 * else comes, and hands the remainder to keyCode, which looks it up in the table that hotKeyNames
 * builds at its first call. Modifiers and key code occupy separate bits, so a plain "or" joins
 * them.
 */
#include "platform/HotKeyNames.h"

#include "shell/Text.h"

#include <algorithm>
#include <string>

namespace qv::platform {
namespace {

std::vector<KeyName> buildNames() {
    static const char* const letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                          "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    static const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const functions[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                            "F7", "F8", "F9", "F10", "F11", "F12"};
    static const char* const pad[] = {"Pad0", "Pad1", "Pad2", "Pad3", "Pad4",
                                      "Pad5", "Pad6", "Pad7", "Pad8", "Pad9"};
    std::vector<KeyName> names;
    for (int i = 0; i < 26; ++i) {
        // The codes follow the order of the array, which must not change: "U" stands at 20 and
        // gets 0x41 + 20 = 0x55. The three loops below work the same way.
        names.push_back({letters[i], 0x41 + i});
    }
    for (int i = 0; i < 10; ++i) {
        names.push_back({digits[i], 0x30 + i});
    }
    for (int i = 0; i < 12; ++i) {
        names.push_back({functions[i], 0x70 + i});
    }
    for (int i = 0; i < 10; ++i) {
        names.push_back({pad[i], 0x60 + i});
    }
    // Several codes have two names, such as "Del" and "Delete" for 0x2E. Either name finds the
    // code, but a search by code meets both entries.
    const std::vector<KeyName> named = {
        {"Ast", 0x6A},       {"Bs", 0x08},          {"Backspace", 0x08},    {"CapsLock", 0x14},
        {"Caps", 0x14},      {"Decimal", 0x6E},     {"Del", 0x2E},          {"Delete", 0x2E},
        {"Down", 0x28},      {"End", 0x23},         {"Enter", 0x0D},        {"Esc", 0x1B},
        {"Home", 0x24},      {"Ins", 0x2D},         {"Insert", 0x2D},       {"Left", 0x25},
        {"Minus", 0x6D},     {"MouseCenter", 0x03}, {"MouseCenter2", 0x07}, {"Mouse", 0x01},
        {"MouseLeft", 0x01}, {"MouseLeft2", 0x05},  {"MouseRight", 0x02},   {"MouseRight2", 0x06},
        {"Pause", 0x13},     {"PgDn", 0x22},        {"PgUp", 0x21},         {"Plus", 0x6B},
        {"Print", 0x2C},     {"Right", 0x27},       {"Slash", 0x6F},        {"Space", 0x20},
        {"Tab", 0x09},       {"Up", 0x26},
    };
    names.insert(names.end(), named.begin(), named.end());
    return names;
}

// The named key, searched from the last entry of the table to the first.
HotKeyCode keyCode(std::string text) {
    // The text is in upper case already. Only the first "KEY" goes, wherever it stands, so "UKEY"
    // becomes "U".
    if (const auto key = text.find("KEY"); key != std::string::npos) {
        text.erase(key, 3);
    }
    const auto& names = hotKeyNames();
    for (auto entry = names.rbegin(); entry != names.rend(); ++entry) {
        // The whole name must match; a part of one, such as "PAD", finds nothing.
        if (shell::toUpper(entry->name) == text) {
            return entry->virtualKey;
        }
    }
    // No entry of the table has the code 0, so 0 can stand for an unknown name.
    return 0;
}

} // namespace

const std::vector<KeyName>& hotKeyNames() {
    static const std::vector<KeyName> names = buildNames();
    return names;
}

HotKeyCode parseHotKeyName(std::string_view name) {
    const std::string text = shell::toUpper(name);
    // A view into `text`, which must stay alive and unchanged while the loop shortens it.
    std::string_view rest = text;
    HotKeyCode modifiers = 0;
    while (!rest.empty()) {
        const char first = rest.front();
        // Signs and words may be mixed and repeated. "-" sets no bit and is merely passed over.
        if (first == '+' || first == '^' || first == '%' || first == '*' || first == '-') {
            modifiers |= first == '+'   ? ShiftBit
                         : first == '^' ? CtrlBit
                         : first == '%' ? AltBit
                         : first == '*' ? WindowsBit
                                        : 0;
            rest.remove_prefix(1);
            continue;
        }
        // Three letters decide the word, so "CTRLU" loses four characters and leaves "U".
        // "CTRL-ALT-DEL" collects 512 and 256, and with 0x2E for "DEL" gives 814.
        const auto word = rest.substr(0, 3);
        // Each word is skipped whole, however much of it is written.
        const auto skip = [&rest](std::size_t length) { rest.remove_prefix(std::min(length, rest.size())); };
        if (word == "SHI") {
            modifiers |= ShiftBit;
            skip(5);
        } else if (word == "CTR") {
            modifiers |= CtrlBit;
            skip(4);
        } else if (word == "ALT") {
            modifiers |= AltBit;
            skip(3);
        } else if (word == "WIN") {
            modifiers |= WindowsBit;
            skip(3);
        } else {
            break;
        }
    }
    // An unknown name after a modifier leaves the modifier bits: "^XYZ" gives 512, while "XYZ"
    // alone gives 0.
    return modifiers | keyCode(std::string(rest));
}

} // namespace qv::platform
