#include "gui/shell/FrameKeyboard.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>

namespace qv::gui {
namespace {

bool hasMnemonic(const QString& text, int key) {
    // "&Browse" yields Alt+B and matches Key_B. A text without a mnemonic yields an empty
    // sequence, which matches no letter.
    return QKeySequence::mnemonic(text) == QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(key)));
}

bool usable(const QWidget* widget) {
    return widget != nullptr && widget->isVisible() && widget->isEnabled();
}

// A control the window shows but has greyed still owns its letter: Alt+T in a list with nothing to
// test is no way into the Tools menu one moment and a test the next.
bool shownWithLetter(const QWidget* window, int key) {
    for (const auto* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->window() == window->window() && hasMnemonic(button->text(), key)) {
            return true;
        }
    }
    for (const auto* label : window->findChildren<QLabel*>()) {
        if (label->isVisible() && label->buddy() != nullptr && label->buddy()->isVisible() &&
            hasMnemonic(label->text(), key)) {
            return true;
        }
    }
    return false;
}

// The letter or digit of a plain Alt chord, 0 for any other key.
int mnemonicKey(const QKeyEvent* key) {
    // Digits on the keypad carry an extra modifier; without removing it, Alt with such a digit
    // would not count as plain Alt.
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool letterOrDigit = (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) ||
                               (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9);
    return modifiers == Qt::AltModifier && letterOrDigit ? key->key() : 0;
}

// A label hands its letter to its buddy, a group to its chosen button or else its first control.
QWidget* focusTarget(QWidget* target) {
    if (auto* label = qobject_cast<QLabel*>(target); label != nullptr && label->buddy() != nullptr) {
        return label->buddy();
    }
    if (auto* group = qobject_cast<QGroupBox*>(target)) {
        // Check boxes are abstract buttons too, so the first checked button of any kind takes the
        // focus. With none checked and no child that can take it, the group itself is returned.
        const auto buttons = group->findChildren<QAbstractButton*>();
        const auto checked = std::find_if(buttons.begin(), buttons.end(),
                                          [](const QAbstractButton* button) { return button->isChecked(); });
        if (checked != buttons.end()) {
            return *checked;
        }
        for (auto* child : group->findChildren<QWidget*>()) {
            if (usable(child) && (child->focusPolicy() & Qt::TabFocus)) {
                return child;
            }
        }
    }
    return target;
}

void press(QWidget* target) {
    if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        // Moving the focus first makes the field being edited handle its loss of focus before the
        // click acts. A button outside the tab order leaves the focus where it was.
        if (button->focusPolicy() & Qt::TabFocus) {
            button->setFocus(Qt::ShortcutFocusReason);
        }
        button->click();
        return;
    }
    focusTarget(target)->setFocus(Qt::ShortcutFocusReason);
}

// Several controls with the letter: the focus goes to the one after the control that has it.
void focusNext(const std::vector<QWidget*>& targets) {
    const auto* focused = QApplication::focusWidget();
    // The focus sits in a label's buddy or a group's button, not in the target itself, so the
    // resolved widgets are compared. With targets A, B and C, focus on C wraps to A, and focus
    // elsewhere also starts at A. The list must not be empty.
    const auto current = std::find_if(targets.begin(), targets.end(),
                                      [focused](QWidget* target) { return focusTarget(target) == focused; });
    auto* next = current == targets.end() || current + 1 == targets.end() ? targets.front() : *(current + 1);
    focusTarget(next)->setFocus(Qt::ShortcutFocusReason);
}

// An editable combo box and a spin box have the focus themselves and hand the keys to their entry.
bool takesText(const QWidget* widget) {
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return (combo != nullptr && combo->isEditable()) ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr;
}

bool waitsForForm(const QMdiSubWindow* child) {
    // A caller is disabled while its form runs, and that state is what is tested here.
    return child->widget() != nullptr && !child->widget()->isEnabled();
}

// The sheet that the focus is on, else the one sheet of the window (or child window) it is in.
QTabWidget* sheetOfFocus() {
    auto* focused = QApplication::focusWidget();
    QWidget* scope = focused;
    for (auto* widget = focused; widget != nullptr; widget = widget->parentWidget()) {
        if (auto* sheet = qobject_cast<QTabWidget*>(widget)) {
            return sheet;
        }
        scope = widget;
        if (qobject_cast<QMdiSubWindow*>(widget) != nullptr) {
            break;
        }
    }
    QTabWidget* only = nullptr;
    for (auto* sheet : scope != nullptr ? scope->findChildren<QTabWidget*>() : QList<QTabWidget*>{}) {
        if (sheet->isVisible()) {
            if (only != nullptr) {
                return nullptr;
            }
            only = sheet;
        }
    }
    return only;
}

// Ctrl+Page Down and Ctrl+Page Up turn to the next and the previous tab of a form's sheet, round
// from the last to the first, and put the focus on the first control of the tab: Ctrl+Tab goes to
// the next child window instead.
bool turnSheetPage(const QKeyEvent* key) {
    const bool next = key->key() == Qt::Key_PageDown;
    if ((!next && key->key() != Qt::Key_PageUp) || key->modifiers() != Qt::ControlModifier) {
        return false;
    }
    auto* sheet = sheetOfFocus();
    if (sheet == nullptr || sheet->property("wizard").toBool() || sheet->count() < 2) {
        return false;
    }
    const int count = sheet->count();
    for (int step = 1; step < count; ++step) {
        const int index = (sheet->currentIndex() + (next ? step : count - step)) % count;
        if (sheet->isTabEnabled(index) && sheet->isTabVisible(index)) {
            sheet->setCurrentIndex(index);
            break;
        }
    }
    auto* page = sheet->currentWidget();
    auto* widget = page;
    do {
        if ((widget == page || page->isAncestorOf(widget)) && usable(widget) &&
            (widget->focusPolicy() & Qt::TabFocus)) {
            widget->setFocus(Qt::TabFocusReason);
            break;
        }
        widget = widget->nextInFocusChain();
    } while (widget != page);
    return true;
}

} // namespace

FrameKeyboard::FrameKeyboard(QMdiArea* area)
    : QObject(area)
    , m_area(area) {
    // After the area's own filter, so that this one sees the keys first.
    qApp->installEventFilter(this);
}

FrameKeyboard::~FrameKeyboard() {
    // The application object may already be gone when the area is destroyed.
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

// Buttons come first, then labels, then groups. focusNext() walks this order, which need not be
// the order on screen. Hidden and disabled controls are left out, so their letters stay free for
// the menus.
std::vector<QWidget*> FrameKeyboard::mnemonicTargets(QWidget* window, int key) {
    std::vector<QWidget*> targets;
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        // The window comparison leaves out buttons of separate top-level windows, such as a
        // dialog, that are children of this one.
        if (usable(button) && button->window() == window->window() && hasMnemonic(button->text(), key)) {
            targets.push_back(button);
        }
    }
    for (auto* label : window->findChildren<QLabel*>()) {
        if (usable(label) && usable(label->buddy()) && hasMnemonic(label->text(), key)) {
            targets.push_back(label);
        }
    }
    for (auto* group : window->findChildren<QGroupBox*>()) {
        if (usable(group) && hasMnemonic(group->title(), key)) {
            targets.push_back(group);
        }
    }
    return targets;
}

QMdiArea* FrameKeyboard::area() const {
    // QPointer is cleared late, in the QObject destructor. By then the object is no longer a
    // QMdiArea, so the cast already gives null while the area is being torn down.
    return qobject_cast<QMdiArea*>(m_area.data());
}

QMdiSubWindow* FrameKeyboard::childWithFocus() const {
    for (auto* widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
        // A subwindow of another area nested inside this one is passed over, and the climb goes on
        // to the outer child.
        if (auto* child = qobject_cast<QMdiSubWindow*>(widget);
            child != nullptr && child->mdiArea() == area()) {
            return child;
        }
    }
    return nullptr;
}

// The letter is claimed when the shortcut is looked for (so that the menu bar does not take it) and
// acted on when its key press arrives.
bool FrameKeyboard::handleMnemonic(QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    const int letter = mnemonicKey(key);
    auto* child = letter != 0 ? childWithFocus() : nullptr;
    if (child == nullptr || child->widget() == nullptr) {
        return false;
    }
    const auto targets = mnemonicTargets(child->widget(), letter);
    if (targets.empty() && shownWithLetter(child->widget(), letter)) {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
        }
        return true;
    }
    if (targets.empty()) {
        // A letter that no control and no menu took is no text to type.
        return event->type() == QEvent::KeyPress && takesText(QApplication::focusWidget());
    }
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (targets.size() == 1) {
        press(targets.front());
    } else {
        focusNext(targets);
    }
    return true;
}

QMdiSubWindow* FrameKeyboard::nextWindow(bool forward) const {
    const auto windows = area()->subWindowList(QMdiArea::CreationOrder);
    auto* active = area()->activeSubWindow();
    const auto count = static_cast<int>(windows.size());
    const int start = std::max<int>(0, static_cast<int>(windows.indexOf(active)));
    for (int step = 1; step <= count; ++step) {
        // Going back adds count - step, so the index never turns negative: with 4 windows and
        // start 0, step 1 gives 3. Forward from 3, step 1 gives 0. The last step comes back to the
        // start itself. Without an active window the start is 0, so a forward search looks at
        // window 1 first.
        auto* candidate = windows.at((start + (forward ? step : count - step)) % count);
        if (!candidate->isHidden() && !waitsForForm(candidate)) {
            return candidate;
        }
    }
    return active;
}

bool FrameKeyboard::handleWindowSwitch(const QKeyEvent* key) {
    const bool next = key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier;
    // Qt reports Tab with Shift as Key_Backtab, so testing for Key_Tab with both modifiers would
    // not match.
    const bool previous =
        key->key() == Qt::Key_Backtab && key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    if (!next && !previous) {
        return false;
    }
    if (auto* target = nextWindow(next); target != nullptr && target != area()->activeSubWindow()) {
        area()->setActiveSubWindow(target);
    }
    // The chord is consumed even when there is no other window to go to, so the area's own
    // handling cannot pick a waiting caller.
    return true;
}

// F10 opens the first menu, so that the menus stay at hand when the window uses all their letters.
bool FrameKeyboard::handleMenuKey(const QKeyEvent* key) {
    auto* frame = qobject_cast<QMainWindow*>(area()->window());
    if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::NoModifier || frame == nullptr ||
        frame->menuBar()->actions().isEmpty()) {
        return false;
    }
    frame->menuBar()->setActiveAction(frame->menuBar()->actions().first());
    return true;
}

bool FrameKeyboard::eventFilter(QObject* watched, QEvent* event) {
    const auto* frameArea = area();
    if (frameArea == nullptr || !watched->isWidgetType()) {
        return QObject::eventFilter(watched, event);
    }
    if (static_cast<QWidget*>(watched)->window() != frameArea->window()) {
        // In the program's other windows too, a letter that no control took is no text to type.
        if (event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        return (mnemonicKey(key) != 0 && takesText(QApplication::focusWidget())) || turnSheetPage(key);
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        return handleMnemonic(event);
    case QEvent::KeyPress:
        return handleMnemonic(event) || handleWindowSwitch(static_cast<QKeyEvent*>(event)) ||
               handleMenuKey(static_cast<QKeyEvent*>(event)) || turnSheetPage(static_cast<QKeyEvent*>(event));
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace qv::gui
