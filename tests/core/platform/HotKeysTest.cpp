/*
 * Checks how hot key names turn into codes and how HotKeys registers those codes. RecordingSystem
 * stands in for the system's hot key calls, keeping what is held and refusing chosen codes, so no
 * real key is taken. The HotKeys tests add names, enable the keys and compare the held ids with
 * the lists kept; presses are fed in by id and taken back out in order.
 */
#include "platform/HotKeys.h"
#include "platform/HotKeyNames.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace qv::platform {
namespace {

TEST(HotKeyNames, ParsesPrefixesWordsAndNames) {
    // A code is the modifier bits plus the key's number: "^+F5" gives CtrlBit + ShiftBit + 0x74. A
    // modifier may stand alone, as "ALT" does, while a name that is not recognised gives 0.
    const std::vector<std::pair<std::string, HotKeyCode>> cases = {
        {"WinU", WindowsBit + 0x55},
        {"winu", WindowsBit + 0x55},
        {"*U", WindowsBit + 0x55},
        {"^+F5", CtrlBit + ShiftBit + 0x74},
        {"CTRL-ALT-DEL", CtrlBit + AltBit + 0x2E},
        {"ALT", AltBit},
        {"%Tab", AltBit + 0x09},
        {"ShiftEnter", ShiftBit + 0x0D},
        {"WinKeyU", WindowsBit + 0x55},
        {"PadKey7", 0x67},
        {"F12", 0x7B},
        {"9", 0x39},
        {"PgDn", 0x22},
        {"MouseCenter2", 0x07},
        {"Backspace", 0x08},
        {"Bs", 0x08},
        // A modifier given twice is still that one modifier.
        {"++A", ShiftBit + 0x41},
        // "SHI" skips the whole word "SHIFT", so the next letters are lost with it.
        {"ShiX", ShiftBit},
        {"Nonsense", 0},
        {"F13", 0},
        {"", 0},
        {"-", 0},
    };
    for (const auto& [name, code] : cases) {
        EXPECT_EQ(parseHotKeyName(name), code) << name;
    }
}

TEST(HotKeyNames, TableHoldsEveryNameOnce) {
    const auto& names = hotKeyNames();
    EXPECT_EQ(names.size(), 92u);
    std::set<std::string> seen;
    for (const auto& entry : names) {
        EXPECT_TRUE(seen.insert(entry.name).second) << entry.name;
        // Parsing each name must give its bare key number, so no table name may have its beginning
        // taken for a modifier.
        EXPECT_EQ(parseHotKeyName(entry.name), entry.virtualKey) << entry.name;
    }
}

// Records what the hot keys ask of the system; keys in `refused` are not granted.
class RecordingSystem final : public HotKeySystem {
public:
    std::set<HotKeyCode> refused;
    std::map<int, HotKeyCode> held;
    // Counts refused attempts as well as granted ones.
    int registerCalls = 0;

    bool registerKey(int id, HotKeyCode code) override {
        ++registerCalls;
        if (refused.count(code) != 0) {
            return false;
        }
        held[id] = code;
        return true;
    }
    bool unregisterKey(int id) override {
        held.erase(id);
        return true;
    }
};

TEST(HotKeys, RegistersInCodeOrderOnceEnabled) {
    RecordingSystem system;
    HotKeys keys(system);
    EXPECT_TRUE(keys.add("WinU"));
    EXPECT_EQ(system.registerCalls, 0) << "nothing is registered before the keys are enabled";
    keys.enable();
    EXPECT_TRUE(keys.add("^+F5"));
    // Accepted, yet it adds no second entry: the list below still has two keys, and the first
    // name, "WinU", stays.
    EXPECT_TRUE(keys.add("*u")) << "the same key under another name";
    EXPECT_FALSE(keys.add("NoSuchKey"));

    const std::vector<HotKey> expected = {{CtrlBit + ShiftBit + 0x74, "^+F5"}, {WindowsBit + 0x55, "WinU"}};
    EXPECT_EQ(keys.registered(), expected);
    // Ids follow the order of the codes, not of adding. "^+F5" came second but has the smaller
    // code, so it holds id 1 and "WinU" id 2.
    EXPECT_EQ(system.held, (std::map<int, HotKeyCode>{{1, expected[0].code}, {2, expected[1].code}}));
    EXPECT_TRUE(keys.isRegistered());
    EXPECT_TRUE(keys.failed().empty());

    keys.stop();
    EXPECT_TRUE(system.held.empty());
    EXPECT_FALSE(keys.isEnabled());
    EXPECT_TRUE(keys.registered().empty());
}

TEST(HotKeys, RefusedKeyLandsInTheFailedListAndTheOthersWork) {
    RecordingSystem system;
    // Refusal goes by code, so the key would be refused under its other names too.
    system.refused.insert(parseHotKeyName("WinU"));
    HotKeys keys(system);
    keys.enable();
    keys.add("WinU");
    keys.add("^F1");
    ASSERT_EQ(keys.failed().size(), 1u);
    EXPECT_EQ(keys.failed()[0].name, "WinU");
    EXPECT_EQ(system.held.size(), 1u);
    EXPECT_EQ(system.held.begin()->second, parseHotKeyName("^F1"));
}

TEST(HotKeys, PressesAreTakenOldestFirst) {
    RecordingSystem system;
    HotKeys keys(system);
    int hooks = 0;
    keys.setPressedHook([&hooks] { ++hooks; });
    keys.enable();
    keys.add("WinU");
    keys.add("^F1");
    // "^F1" has the smaller code and so id 1, which makes id 2 "WinU". Pressing 2 before 1 shows
    // that keys are taken in order of pressing, not of id.
    keys.pressed(2, 0);
    keys.pressed(1, 0);
    // An unknown id is still queued and still calls the hook. It comes out with code 0 and the
    // second argument, 12345, as its name.
    keys.pressed(7, 12345); // an id nobody registered
    EXPECT_EQ(hooks, 3);
    EXPECT_EQ(keys.takePressed()->name, "WinU");
    EXPECT_EQ(keys.takePressed()->name, "^F1");
    const auto unknown = keys.takePressed();
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->code, 0);
    EXPECT_EQ(unknown->name, "12345");
    // An empty queue gives nothing, which tells it apart from an unknown key.
    EXPECT_FALSE(keys.takePressed().has_value());
}

} // namespace
} // namespace qv::platform
