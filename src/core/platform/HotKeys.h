#pragma once

#include "platform/HotKeyNames.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

struct HotKey {
    HotKeyCode code = 0;
    std::string name; // as it was added, at most 32 characters

    friend bool operator==(const HotKey&, const HotKey&) = default;
};

// Where hot keys are registered with the system: the X11 key grab, or nothing where there is no X11.
class HotKeySystem {
public:
    virtual ~HotKeySystem() = default;
    // Registers `code` under `id`; false when the system refuses (another program holds the key).
    virtual bool registerKey(int id, HotKeyCode code) = 0;
    // False when the system refuses to let the key go.
    virtual bool unregisterKey(int id) = 0;
};

// The program's hot keys: the registered keys in code order, each registered under its position
// (from 1); the pressed keys the frame has not taken yet, oldest first; and the keys the system
// refused. A refused key is not an error: it stays in the failed list and simply does not work.
class HotKeys final {
public:
    explicit HotKeys(HotKeySystem& system);
    ~HotKeys();
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    // Adds the key that `name` names and registers the keys again; false (and nothing changes) for a
    // name that parses to 0.
    bool add(std::string_view name);
    // Registers the keys with the system from now on.
    void enable();
    // Unregisters every key and stops registering them.
    void stop();

    // The system reports a press of the key registered under `id`; `detail` names an unknown one.
    void pressed(int id, std::int64_t detail);
    // The oldest pressed key, taken off the list.
    std::optional<HotKey> takePressed();
    // Runs after each press has been listed.
    void setPressedHook(std::function<void()> hook) { m_pressedHook = std::move(hook); }

    const std::vector<HotKey>& registered() const { return m_registered; }
    const std::vector<HotKey>& failed() const { return m_failed; }
    const std::deque<HotKey>& pressedKeys() const { return m_pressed; }
    bool isEnabled() const { return m_enabled; }
    bool isRegistered() const { return m_isRegistered; }

private:
    void registerAll();
    void unregisterAll();

    HotKeySystem& m_system;
    std::vector<HotKey> m_registered;
    std::deque<HotKey> m_pressed;
    std::vector<HotKey> m_failed;
    std::function<void()> m_pressedHook;
    bool m_enabled = false;
    bool m_isRegistered = false;
};

} // namespace qv::platform
