/*
 * Collects the required controls of a window and, before a save, finds the first one left empty.
 * Controls have to be marked and labelled before setUp(), because walk() copies the prompt, tips
 * and field name of each marked control into an entry; check() later goes through those entries in
 * the same order. Entries hold guarded pointers, so a control deleted since then is passed over.
 */
#include "gui/shell/RequiredFieldCheck.h"

#include "gui/shell/QtStrings.h"
#include "shell/ErrorManager.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr const char* requiredProperty = "required";

bool isEntryControl(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget);
}

bool isOptionGroup(const QWidget* widget) {
    return qobject_cast<const QGroupBox*>(widget) != nullptr;
}

// Drops the mnemonic and the colon of a label: "&Title:" becomes "Title".
QString promptText(QString text) {
    text.remove(u'&');
    text.remove(u':');
    return text.trimmed();
}

QString fieldNameOf(const QWidget* control) {
    const auto field = control->property("fieldName").toString();
    return field.isEmpty() ? control->objectName() : field;
}

// Pages of a sheet are hidden while another page is selected; that is not the control's own hiding.
bool isHiddenWithin(const QWidget* control, const QWidget* window) {
    // isHidden() tells only of a widget's own hiding, so each ancestor is asked in turn. The
    // window itself is left out; a form that is not shown yet does not make its controls count as
    // hidden.
    for (const QWidget* widget = control; widget != nullptr && widget != window;
         widget = widget->parentWidget()) {
        if (widget->isHidden() && qobject_cast<const QStackedWidget*>(widget->parentWidget()) == nullptr) {
            return true;
        }
    }
    return false;
}

void showPageOf(QWidget* control) {
    // Climbs to the top, so that with nested sheets the right page is selected at every level.
    for (QWidget* widget = control; widget != nullptr; widget = widget->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
        if (stack == nullptr) {
            continue;
        }
        // A QTabWidget keeps its pages in an inner stack; switching through the sheet keeps the
        // tab bar in step.
        if (auto* sheet = qobject_cast<QTabWidget*>(stack->parentWidget())) {
            sheet->setCurrentWidget(widget);
        } else {
            stack->setCurrentWidget(widget);
        }
    }
}

QString replaceAll(QString text, const QString& placeholder, const QString& value) {
    return text.replace(placeholder, value, Qt::CaseInsensitive);
}

} // namespace

RequiredFieldCheck::RequiredFieldCheck(shell::ErrorManager& errors, QString caption, QString message)
    : m_errors(errors)
    , m_caption(std::move(caption))
    , m_message(std::move(message)) {}

void RequiredFieldCheck::markRequired(QWidget* control, bool required) {
    control->setProperty(requiredProperty, required);
}

bool RequiredFieldCheck::isRequired(const QWidget* control) {
    return control->property(requiredProperty).toBool();
}

void RequiredFieldCheck::setUp(QWidget* window) {
    m_window = window;
    m_buddies.clear();
    for (const auto* label : window->findChildren<QLabel*>()) {
        if (label->buddy() != nullptr) {
            m_buddies.insert(label->buddy(), promptText(label->text()));
        }
    }
    QString prompt;
    walk(window, prompt);
}

// The prompt is passed by reference through the recursion, so a label inside one frame still
// serves a control in the next. The children come in the order they were added to their parent,
// not by position, so a label without a buddy has to be added before its control.
void RequiredFieldCheck::walk(QWidget* widget, QString& prompt) {
    for (auto* child : widget->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control == nullptr) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(control)) {
            prompt = promptText(label->text());
            continue;
        }
        // A group that is not required is walked like a plain container, so the entry controls
        // inside it are still found.
        if (isEntryControl(control) || (isOptionGroup(control) && isRequired(control))) {
            if (isOptionGroup(control)) {
                if (const auto title = promptText(static_cast<QGroupBox*>(control)->title());
                    !title.isEmpty()) {
                    // The title also stays the running prompt for controls after the group, until
                    // another label or title replaces it.
                    prompt = title;
                }
            }
            if (isRequired(control)) {
                add(control, m_buddies.value(control, prompt), control->statusTip(), control->toolTip(),
                    fieldNameOf(control));
            }
            // Not descended into: the line edit inside a combo or spin box is no field of its own,
            // and a required group is checked as one.
            continue;
        }
        walk(control, prompt);
    }
}

void RequiredFieldCheck::add(QWidget* control, QString prompt, QString status, QString tip, QString field) {
    m_entries.push_back({control, prompt.left(80), status.left(80), tip.left(80), field.left(40)});
}

bool RequiredFieldCheck::isEmpty(const QWidget* control) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        return edit->text().trimmed().isEmpty();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
        return combo->currentText().trimmed().isEmpty();
    }
    // Zero counts as not entered. QSpinBox is tested before its base class, whose rule looks at
    // the text: a QDoubleSpinBox showing "0.00" counts as filled.
    if (const auto* spin = qobject_cast<const QSpinBox*>(control)) {
        return spin->value() == 0;
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(control)) {
        return spin->text().trimmed().isEmpty();
    }
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(control)) {
        return text->toPlainText().trimmed().isEmpty();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(control)) {
        return text->toPlainText().trimmed().isEmpty();
    }
    // One checked button anywhere inside is enough, check boxes included; a group without buttons
    // counts as empty.
    if (isOptionGroup(control)) {
        const auto radios = control->findChildren<QAbstractButton*>();
        return std::none_of(radios.begin(), radios.end(),
                            [](const QAbstractButton* radio) { return radio->isChecked(); });
    }
    return false;
}

bool RequiredFieldCheck::isSkipped(const QWidget* control, bool visibleOnly) const {
    if (!control->isEnabled()) {
        return true;
    }
    // isVisible() is also false for a control on an unselected page, while the other test lets
    // such a control be checked.
    return visibleOnly ? !control->isVisible() : isHiddenWithin(control, m_window);
}

// With the default message and the prompt Title this gives: "Title" must be entered.
QString RequiredFieldCheck::messageFor(const Entry& entry) const {
    QString text = m_message;
    text = replaceAll(text, u"@PROMPT"_s, u'"' + entry.prompt + u'"');
    text = replaceAll(text, u"@MSG"_s, entry.status);
    text = replaceAll(text, u"@TIP"_s, entry.tip);
    text = replaceAll(text, u"@FIELD"_s, u'"' + entry.field + u'"');
    return text;
}

bool RequiredFieldCheck::check(bool visibleOnly) const {
    for (const auto& entry : m_entries) {
        QWidget* control = entry.control.data();
        if (control == nullptr || isSkipped(control, visibleOnly) || !isEmpty(control)) {
            continue;
        }
        // The page is selected first, so that the control is on screen when it takes the focus.
        showPageOf(control);
        control->setFocus(Qt::OtherFocusReason);
        m_errors.show({.caption = toStd(m_caption),
                       .text = toStd(messageFor(entry)),
                       .icon = shell::MessageIcon::Information,
                       .buttons = shell::MessageButtons::Ok,
                       .defaultAnswer = shell::MessageAnswer::Ok});
        return false;
    }
    return true;
}

} // namespace qv::gui
