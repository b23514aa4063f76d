#pragma once

#include "platform/HotKeys.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace qv::gui {

// Hot keys as passive key grabs on the X11 root window: the Windows key is Mod4, and every key is
// grabbed with NumLock and CapsLock on and off as well, so that it works whatever their state. A
// grab that another client holds already is refused (BadAccess) and the key fails.
class X11HotKeySystem final : public platform::HotKeySystem, public QAbstractNativeEventFilter {
public:
    using PressHandler = std::function<void(int id)>;

    // Nothing when the program does not run on X11 (Wayland without XWayland, offscreen).
    static std::unique_ptr<X11HotKeySystem> create(PressHandler pressed);

    X11HotKeySystem(xcb_connection_t* connection, std::uint32_t root, PressHandler pressed);
    ~X11HotKeySystem() override;

    bool registerKey(int id, platform::HotKeyCode code) override;
    bool unregisterKey(int id) override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        int id;
        std::uint8_t keycode;
        std::uint16_t modifiers; // without NumLock and CapsLock
    };

    std::uint16_t numLockMask() const;
    void ungrab(const Grab& grab);

    xcb_connection_t* m_connection;
    std::uint32_t m_root;
    PressHandler m_pressed;
    _XCBKeySymbols* m_symbols;
    std::uint16_t m_numLock;
    std::vector<Grab> m_grabs;
};

} // namespace qv::gui
