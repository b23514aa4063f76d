#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QKeyEvent;
class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace qv::gui {

// The keys of the frame's child windows, as a multi-document program has them:
// - Alt with a letter belongs to the active child window first. A letter that one control of the
//   window underlines presses that control at once; one that several underline moves the focus from
//   one to the next; a letter of a greyed control does nothing; only a letter that the window does
//   not show opens a menu of the menu bar.
// - Ctrl+Tab and Ctrl+Shift+Tab go to the next and the previous child window, passing over the
//   windows that wait for a form they called, so that a caller never comes in front of its form.
// - F10 opens the menu bar's first menu, whatever letters the window uses.
// - Ctrl+Page Down and Ctrl+Page Up turn the pages of a form's sheet, in every window.
// - Alt with a letter that nothing takes types nothing, in the child windows and in the program's
//   other windows (its dialogs) alike.
class FrameKeyboard final : public QObject {
    Q_OBJECT
public:
    // Watches the keys of the whole program; lives as long as `area`.
    explicit FrameKeyboard(QMdiArea* area);
    ~FrameKeyboard() override;

    // The controls of `window` that Alt with `key` would press or focus.
    static std::vector<QWidget*> mnemonicTargets(QWidget* window, int key);
    // The next child window after the active one (backwards with `forward` false) that is shown and
    // not waiting for a form; the active one when there is none.
    QMdiSubWindow* nextWindow(bool forward) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMdiSubWindow* childWithFocus() const;
    bool handleMnemonic(QEvent* event);
    bool handleWindowSwitch(const QKeyEvent* key);
    bool handleMenuKey(const QKeyEvent* key);

    // The area while it is whole; nothing once it is being taken down.
    QMdiArea* area() const;

    QPointer<QObject> m_area;
};

} // namespace qv::gui
