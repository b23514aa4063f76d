#pragma once

#include "gui/shell/FrameCompanion.h"
#include "platform/HotKeys.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace qv::gui {

// The frame's hot keys: "WinU" (the Windows key with U) brings the frame back from anywhere on the
// desktop. Where the keys cannot be registered (no X11, or another program holds them) they land in
// the failed list and nothing else happens.
class FrameHotKeys final : public QObject, public FrameCompanion {
    Q_OBJECT
public:
    static constexpr const char* RestoreKey = "WinU";

    FrameHotKeys();
    ~FrameHotKeys() override;

    void frameOpened(Main& frame) override;
    void frameStarted(Main&) override {}
    void frameClosing(Main& frame) override;

    const platform::HotKeys& keys() const { return *m_keys; }

signals:
    // After a pressed key was taken, with its name ("" for a key that names no action).
    void keyTaken(const QString& name);

private:
    void takePressedKey();

    std::unique_ptr<platform::HotKeySystem> m_system;
    std::unique_ptr<platform::HotKeys> m_keys;
    QPointer<Main> m_frame;
};

} // namespace qv::gui
