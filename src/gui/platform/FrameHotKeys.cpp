#include "gui/platform/FrameHotKeys.h"

#include "gui/platform/FrameRestore.h"
#include "gui/platform/X11HotKeySystem.h"
#include "gui/shell/Main.h"
#include "gui/shell/QtStrings.h"

namespace qv::gui {
namespace {

// Where there is no X11 every key is refused, as a key another program holds.
class NoHotKeySystem final : public platform::HotKeySystem {
public:
    bool registerKey(int, platform::HotKeyCode) override { return false; }
    bool unregisterKey(int) override { return true; }
};

} // namespace

FrameHotKeys::FrameHotKeys() {
    auto pressed = [this](int id) { m_keys->pressed(id, 0); };
    if (auto x11 = X11HotKeySystem::create(pressed)) {
        m_system = std::move(x11);
    } else {
        m_system = std::make_unique<NoHotKeySystem>();
    }
    m_keys = std::make_unique<platform::HotKeys>(*m_system);
    // The press is taken when the frame gets to it, not inside the window system's event.
    m_keys->setPressedHook(
        [this] { QMetaObject::invokeMethod(this, &FrameHotKeys::takePressedKey, Qt::QueuedConnection); });
}

FrameHotKeys::~FrameHotKeys() {
    m_keys.reset();
}

void FrameHotKeys::frameOpened(Main& frame) {
    m_frame = &frame;
    m_keys->enable();
    (void)m_keys->add(RestoreKey);
}

void FrameHotKeys::frameClosing(Main&) {
    m_keys->stop();
    m_frame = nullptr;
}

void FrameHotKeys::takePressedKey() {
    const auto key = m_keys->takePressed();
    if (!key) {
        return;
    }
    const bool restores = key->code == platform::parseHotKeyName(RestoreKey);
    if (restores && m_frame) {
        restoreFrame(m_frame);
    }
    Q_EMIT keyTaken(restores ? toQt(key->name) : QString());
}

} // namespace qv::gui
