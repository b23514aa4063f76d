#pragma once

#include "store/Records.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace qv::gui {

class ProcedureWindow;

// The "General" fields of a location, as the location form and the new-location wizard show them:
// a new location takes its keyword from its address, the category must be a stored one (picked from
// a list without the two special categories, or looked up with "&Browse"), and the password is
// masked until revealed.
class LocationGeneralPage final : public QWidget {
    Q_OBJECT
public:
    // `inserting`: the keyword default applies. `withHints`: the wizard's hints beside rating and keyword.
    LocationGeneralPage(ProcedureWindow& window, bool inserting, bool withHints = false);

    // The stored categories for the drop-down list, once the window's tables are open.
    void fillCategories();
    void toScreen(const store::LocationsRecord& location);
    void toRecord(store::LocationsRecord& location) const;

    // The keyword of a new location, while the user has typed none.
    void applyKeywordDefault();
    // The category check as on leaving the combo box; false (with the message shown and the focus
    // on the combo box) when the category is not a stored one.
    bool checkCategory();
    // The same question without a message.
    bool holdsStoredCategory() const;
    // Leaving the combo box for `control` is no leaving: it settles the category itself.
    void settlesCategory(QWidget* control) { m_settling.push_back(control); }

    QLineEdit* locationEdit() const { return m_location; }
    QLineEdit* descriptionEdit() const { return m_description; }
    QLineEdit* keywordEdit() const { return m_keyword; }
    QComboBox* categoryCombo() const { return m_category; }
    QPushButton* browseButton() const { return m_browse; }
    QSpinBox* ratingSpin() const { return m_rating; }
    QLineEdit* passwordEdit() const { return m_password; }
    QToolButton* revealButton() const { return m_reveal; }

signals:
    // The check refused the category: the window shows this page.
    void categoryRefused();
    // The category's text changed (typed, picked or looked up).
    void categoryEdited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void layOut(bool withHints);
    void setupConnections();
    void browseCategories();

    ProcedureWindow& m_window;
    bool m_inserting;
    QLineEdit* m_location;
    QLineEdit* m_description;
    QComboBox* m_category;
    QPushButton* m_browse;
    QSpinBox* m_rating;
    QLineEdit* m_keyword;
    QLineEdit* m_comments;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QToolButton* m_reveal;
    QList<QPointer<QWidget>> m_settling;
    bool m_checking = false;
};

} // namespace qv::gui
