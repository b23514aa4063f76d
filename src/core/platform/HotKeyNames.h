#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::platform {

// A hot key: bits 0 to 7 hold the virtual-key code, the bits above the modifiers, so that the code
// divided by 256 is the modifier set (Alt 1, Ctrl 2, Shift 4, Windows key 8).
using HotKeyCode = std::int32_t;

inline constexpr HotKeyCode AltBit = 256;
inline constexpr HotKeyCode CtrlBit = 512;
inline constexpr HotKeyCode ShiftBit = 1024;
inline constexpr HotKeyCode WindowsBit = 2048;

inline constexpr int virtualKeyOf(HotKeyCode code) {
    return code & 0xFF;
}
inline constexpr int modifiersOf(HotKeyCode code) {
    return code / 256;
}

struct KeyName {
    const char* name;
    int virtualKey;
};

// The names a hot key may be given: letters, digits, F1 to F12, Pad0 to Pad9 and the named keys.
const std::vector<KeyName>& hotKeyNames();

// Parses a key name such as "WinU", "^+F5" or "CTRL-ALT-DEL": the prefixes "+" (Shift), "^" (Ctrl),
// "%" (Alt) and "*" (Windows key), the words SHIFT, CTRL, ALT and WIN, "-" as a separator, and the
// key's name, from which "KEY" is dropped. 0 when the key's name is unknown and no modifier was given.
HotKeyCode parseHotKeyName(std::string_view name);

} // namespace qv::platform
