#pragma once

#include <Qt>

class QWidget;

namespace qv::gui {

// Where procedure windows live: the frame puts them into its multi-document area; without a frame
// (tests, the backup program) they are windows of their own.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Gives `content` a window and returns that window, not yet shown. The window deletes itself and
    // its content when it closes.
    virtual QWidget* adopt(QWidget* content, Qt::WindowFlags flags = {}) = 0;
};

class TopLevelHost final : public WindowHost {
public:
    QWidget* adopt(QWidget* content, Qt::WindowFlags flags = {}) override;
};

} // namespace qv::gui
