#pragma once

#include "gui/shell/ProcedureWindow.h"

class QTimer;

namespace qv::gui {

// The window that shows while the program starts: the logo and the version, without a title. It
// closes after three seconds, on a click of either button, a double-click, or when it loses the focus.
class Splash final : public ProcedureWindow {
    Q_OBJECT
public:
    static constexpr int displayMilliseconds = 3000;
    static constexpr int widthUnits = 265;
    static constexpr int heightUnits = 123;

    explicit Splash(ProgramContext& context, QWidget* parent = nullptr);
    ~Splash() override;

    void setDisplayTime(int milliseconds);
    bool start() override;

protected:
    void opened() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void watchFocus(QWidget* before, QWidget* now);

    QTimer* m_timer = nullptr;
    bool m_hadFocus = false;
};

} // namespace qv::gui
