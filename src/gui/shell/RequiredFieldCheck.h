#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace qv::shell {
class ErrorManager;
}

namespace qv::gui {

// The check that every required control of a form holds something before the form saves. Controls
// are marked required with markRequired(); set-up walks the window in order and notes for each its
// prompt: the label whose buddy it is, else the last label before it. The first empty one gets the
// focus and a message names its prompt.
class RequiredFieldCheck final {
public:
    static constexpr const char* defaultCaption = "Missing Information";
    static constexpr const char* defaultMessage = "@PROMPT must be entered.";

    struct Entry {
        QPointer<QWidget> control;
        QString prompt;
        QString status;
        QString tip;
        QString field;
    };

    explicit RequiredFieldCheck(shell::ErrorManager& errors,
                                QString caption = QString::fromLatin1(defaultCaption),
                                QString message = QString::fromLatin1(defaultMessage));

    static void markRequired(QWidget* control, bool required = true);
    static bool isRequired(const QWidget* control);

    void setUp(QWidget* window);
    void add(QWidget* control, QString prompt, QString status, QString tip, QString field);
    const std::vector<Entry>& entries() const { return m_entries; }

    // True when every required control that is enabled and not hidden holds something; with
    // `visibleOnly` controls that are not on screen (another page) are passed over too.
    bool check(bool visibleOnly = false) const;

    QString messageFor(const Entry& entry) const;
    static bool isEmpty(const QWidget* control);

private:
    void walk(QWidget* widget, QString& prompt);
    bool isSkipped(const QWidget* control, bool visibleOnly) const;

    shell::ErrorManager& m_errors;
    QString m_caption;
    QString m_message;
    QPointer<QWidget> m_window;
    std::vector<Entry> m_entries;
    QHash<const QWidget*, QString> m_buddies;
};

} // namespace qv::gui
