/*
 * Registers desktop-wide hot keys by grabbing them on the X11 root window, and reports a press by
 * the id it was registered under. registerKey() turns a key code into keycodes and a modifier
 * mask, grabs them for each state of the lock keys and remembers them in m_grabs.
 * nativeEventFilter() strips the lock keys from an incoming press and looks it up in that list.
 * Grabbing, releasing and matching all rely on the same m_numLock.
 */
#include "gui/platform/X11HotKeySystem.h"

#include <QGuiApplication>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

// The X11 key symbol of a virtual-key code; 0 for the mouse buttons and codes without a key.
xcb_keysym_t keySymOf(int virtualKey) {
    // In the four ranges the codes and the key symbols run in the same order, so an offset is
    // enough: 0x55 is 0x14 past 0x41 and gives XK_a + 0x14, which is XK_u. Letters use the
    // lower-case symbol; Shift is part of the modifier mask.
    if (virtualKey >= 0x41 && virtualKey <= 0x5A) {
        return XK_a + static_cast<xcb_keysym_t>(virtualKey - 0x41);
    }
    if (virtualKey >= 0x30 && virtualKey <= 0x39) {
        return XK_0 + static_cast<xcb_keysym_t>(virtualKey - 0x30);
    }
    if (virtualKey >= 0x70 && virtualKey <= 0x7B) {
        return XK_F1 + static_cast<xcb_keysym_t>(virtualKey - 0x70);
    }
    if (virtualKey >= 0x60 && virtualKey <= 0x69) {
        return XK_KP_0 + static_cast<xcb_keysym_t>(virtualKey - 0x60);
    }
    switch (virtualKey) {
    case 0x08:
        return XK_BackSpace;
    case 0x09:
        return XK_Tab;
    case 0x0D:
        return XK_Return;
    case 0x13:
        return XK_Pause;
    case 0x14:
        return XK_Caps_Lock;
    case 0x1B:
        return XK_Escape;
    case 0x20:
        return XK_space;
    case 0x21:
        return XK_Prior;
    case 0x22:
        return XK_Next;
    case 0x23:
        return XK_End;
    case 0x24:
        return XK_Home;
    case 0x25:
        return XK_Left;
    case 0x26:
        return XK_Up;
    case 0x27:
        return XK_Right;
    case 0x28:
        return XK_Down;
    case 0x2C:
        return XK_Print;
    case 0x2D:
        return XK_Insert;
    case 0x2E:
        return XK_Delete;
    case 0x6A:
        return XK_KP_Multiply;
    case 0x6B:
        return XK_KP_Add;
    case 0x6D:
        return XK_KP_Subtract;
    case 0x6E:
        return XK_KP_Decimal;
    case 0x6F:
        return XK_KP_Divide;
    default:
        // Zero makes registerKey() refuse the key before it asks the server.
        return 0;
    }
}

// Translates the modifier bits 1, 2, 4 and 8 to Mod1, Control, Shift and Mod4. For example, 10 (2
// + 8) gives 0x04 | 0x40 = 0x44.
std::uint16_t modifierMask(platform::HotKeyCode code) {
    const int modifiers = platform::modifiersOf(code);
    std::uint16_t mask = 0;
    if (modifiers & 1) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers & 2) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & 4) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & 8) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

// The low eight bits of an event's state are the modifiers; the bits above include the mouse
// buttons, which must not spoil a match.
constexpr std::uint16_t ModifierBits = 0xFF;

} // namespace

std::unique_ptr<X11HotKeySystem> X11HotKeySystem::create(PressHandler pressed) {
    // The offscreen platform has an X11 interface too, but without a connection.
    if (QGuiApplication::platformName() != u"xcb"_s) {
        return nullptr;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    auto* connection = x11->connection();
    const auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The keys are grabbed on the root window of the first screen; without a screen there is
    // nothing to grab on.
    if (screen.rem == 0) {
        return nullptr;
    }
    return std::make_unique<X11HotKeySystem>(connection, screen.data->root, std::move(pressed));
}

// numLockMask() reads m_connection and m_symbols, so the class must declare both before m_numLock:
// members are initialised in the order of declaration, not of this list.
X11HotKeySystem::X11HotKeySystem(xcb_connection_t* connection, std::uint32_t root, PressHandler pressed)
    : m_connection(connection)
    , m_root(root)
    , m_pressed(std::move(pressed))
    , m_symbols(xcb_key_symbols_alloc(connection))
    , m_numLock(numLockMask()) {
    qGuiApp->installNativeEventFilter(this);
}

X11HotKeySystem::~X11HotKeySystem() {
    for (const auto& grab : m_grabs) {
        ungrab(grab);
    }
    // xcb buffers requests, so the releases are flushed out here. The connection belongs to Qt and
    // stays open.
    xcb_flush(m_connection);
    xcb_key_symbols_free(m_symbols);
}

// The modifier that NumLock sets differs between keyboard maps (it is usually Mod2).
std::uint16_t X11HotKeySystem::numLockMask() const {
    // Mod2 stays the answer if the keyboard has no NumLock key or the server sends no mapping.
    std::uint16_t mask = XCB_MOD_MASK_2;
    xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(m_symbols, XK_Num_Lock);
    auto* reply =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (numLock != nullptr && reply != nullptr) {
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                for (auto* code = numLock; *code != XCB_NO_SYMBOL; ++code) {
                    // The reply is a table of eight rows, one for each modifier, with perModifier
                    // keycodes in a row. With 4 in a row, a match at index 17 is in row 4, and 1
                    // << 4 = 0x10 is Mod2.
                    if (keycodes[modifier * perModifier + i] == *code) {
                        mask = static_cast<std::uint16_t>(1u << modifier);
                    }
                }
            }
        }
    }
    // xcb allocates both with malloc and leaves them to the caller; free() accepts null.
    std::free(reply);
    std::free(numLock);
    return mask;
}

bool X11HotKeySystem::registerKey(int id, platform::HotKeyCode code) {
    const auto keySym = keySymOf(platform::virtualKeyOf(code));
    xcb_keycode_t* keycodes = keySym == 0 ? nullptr : xcb_key_symbols_get_keycode(m_symbols, keySym);
    if (keycodes == nullptr) {
        return false;
    }
    std::vector<Grab> grabs;
    // One symbol can be on several keys of the keyboard; each gets its own grab under the same id.
    // XCB_NO_SYMBOL ends the list.
    for (auto* keycode = keycodes; *keycode != XCB_NO_SYMBOL; ++keycode) {
        grabs.push_back({id, *keycode, modifierMask(code)});
    }
    std::free(keycodes);
    // A grab matches the modifiers exactly, so CapsLock or NumLock would otherwise stop the key
    // from working. With NumLock on 0x10 the four masks are 0, 0x02, 0x10 and 0x12, and two
    // keycodes make eight requests.
    const std::array<std::uint16_t, 4> locks = {0, XCB_MOD_MASK_LOCK, m_numLock,
                                                static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | m_numLock)};
    std::vector<xcb_void_cookie_t> cookies;
    for (const auto& grab : grabs) {
        for (const auto lock : locks) {
            cookies.push_back(xcb_grab_key_checked(m_connection, 1, m_root, grab.modifiers | lock,
                                                   grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool granted = !grabs.empty();
    // All requests are sent before the first answer is awaited. The loop goes on after a refusal,
    // so that every error is collected and freed.
    for (const auto cookie : cookies) {
        if (auto* error = xcb_request_check(m_connection, cookie)) {
            granted = false;
            std::free(error);
        }
    }
    // A key that works only with some lock states would be a puzzle: it is all or nothing.
    if (!granted) {
        // Combinations that were refused are released too, which has no effect where this client
        // holds no grab.
        for (const auto& grab : grabs) {
            ungrab(grab);
        }
        xcb_flush(m_connection);
        return false;
    }
    m_grabs.insert(m_grabs.end(), grabs.begin(), grabs.end());
    return true;
}

// Releases all keycodes held under the id. An unknown id changes nothing and still returns true.
bool X11HotKeySystem::unregisterKey(int id) {
    for (auto grab = m_grabs.begin(); grab != m_grabs.end();) {
        if (grab->id == id) {
            ungrab(*grab);
            grab = m_grabs.erase(grab);
        } else {
            ++grab;
        }
    }
    xcb_flush(m_connection);
    return true;
}

// The four lock masks must stay the same as in registerKey(), or some grabs would remain. The
// caller does the flush.
void X11HotKeySystem::ungrab(const Grab& grab) {
    for (const std::uint16_t lock : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), m_numLock,
                                     static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | m_numLock)}) {
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers | lock);
    }
}

// The press goes on to Qt as well, which takes the key's time as the user's last action: the frame
// may then come to the front.
bool X11HotKeySystem::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of the type marks an event sent by another client, so it is masked out before
    // the comparison.
    if ((event->response_type & 0x7F) != XCB_KEY_PRESS) {
        return false;
    }
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    if (press->event != m_root) {
        return false;
    }
    // With NumLock on 0x10, a state of 0x52 (Mod4, NumLock and CapsLock) becomes 0x40 and matches
    // a grab stored with Mod4 alone.
    const auto state =
        static_cast<std::uint16_t>(press->state & ModifierBits & ~(XCB_MOD_MASK_LOCK | m_numLock));
    for (const auto& grab : m_grabs) {
        if (grab.keycode == press->detail && grab.modifiers == state) {
            if (m_pressed) {
                m_pressed(grab.id);
            }
            break;
        }
    }
    return false;
}

} // namespace qv::gui
