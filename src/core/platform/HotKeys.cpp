/*
 * Keeps the hot keys in code order and registers each with the system under its position. Nothing
 * reaches the system before enable; from then on add takes all keys back, changes the list and
 * registers them anew. pressed turns a reported id back into its key and queues it, and
 * takePressed empties the queue from the front.
 */
#include "platform/HotKeys.h"

#include "shell/Text.h"

#include <algorithm>

namespace qv::platform {
namespace {

constexpr std::size_t NameWidth = 32;

} // namespace

HotKeys::HotKeys(HotKeySystem& system)
    : m_system(system) {}

HotKeys::~HotKeys() {
    // This still calls the HotKeySystem, which must therefore outlive this object.
    stop();
}

bool HotKeys::add(std::string_view name) {
    const HotKeyCode code = parseHotKeyName(name);
    if (code == 0) {
        return false;
    }
    // Must come before the insertion, while the ids still fit: with codes 65 and 67 under ids 1
    // and 2, adding 66 moves 67 to id 3.
    unregisterAll();
    const auto at = std::lower_bound(m_registered.begin(), m_registered.end(), code,
                                     [](const HotKey& key, HotKeyCode wanted) { return key.code < wanted; });
    // A code already listed keeps the name it was first added with.
    if (at == m_registered.end() || at->code != code) {
        m_registered.insert(at, HotKey{code, shell::cutToWidth(name, NameWidth)});
    }
    registerAll();
    return true;
}

void HotKeys::enable() {
    m_enabled = true;
    registerAll();
}

void HotKeys::stop() {
    // Comes first because the ids to release are counted from the list cleared below.
    unregisterAll();
    m_enabled = false;
    m_registered.clear();
    m_pressed.clear();
}

void HotKeys::registerAll() {
    if (!m_enabled || m_registered.empty()) {
        return;
    }
    m_failed.clear();
    for (std::size_t i = 0; i < m_registered.size(); ++i) {
        if (!m_system.registerKey(static_cast<int>(i + 1), m_registered[i].code)) {
            m_failed.push_back(m_registered[i]);
        }
    }
    m_isRegistered = true;
}

void HotKeys::unregisterAll() {
    if (!m_isRegistered || m_registered.empty()) {
        return;
    }
    m_failed.clear();
    for (std::size_t i = 0; i < m_registered.size(); ++i) {
        if (!m_system.unregisterKey(static_cast<int>(i + 1))) {
            m_failed.push_back(m_registered[i]);
        }
    }
    m_isRegistered = false;
}

void HotKeys::pressed(int id, std::int64_t detail) {
    if (id >= 1 && static_cast<std::size_t>(id) <= m_registered.size()) {
        m_pressed.push_back(m_registered[static_cast<std::size_t>(id - 1)]);
    } else {
        // Code 0 marks a press that matches no listed key; its name is then the detail in digits.
        m_pressed.push_back(HotKey{0, std::to_string(detail)});
    }
    if (m_pressedHook) {
        m_pressedHook();
    }
}

std::optional<HotKey> HotKeys::takePressed() {
    if (m_pressed.empty()) {
        return std::nullopt;
    }
    HotKey key = std::move(m_pressed.front());
    m_pressed.pop_front();
    return key;
}

} // namespace qv::platform
