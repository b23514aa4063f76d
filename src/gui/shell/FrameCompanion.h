#pragma once

namespace qv::gui {

class Main;

// A part of the frame that another subsystem brings along (the tray icon, the hot key). The frame
// calls it at fixed points of its start and of its close.
class FrameCompanion {
public:
    virtual ~FrameCompanion() = default;
    // After the options are loaded, before the start-up password check.
    virtual void frameOpened(Main& frame) = 0;
    // After the frame is on screen at its remembered place.
    virtual void frameStarted(Main& frame) = 0;
    // When the frame closes, before it saves its place.
    virtual void frameClosing(Main& frame) = 0;
};

} // namespace qv::gui
