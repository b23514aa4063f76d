#pragma once

#include "gui/shell/RecordForm.h"
#include "store/Records.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace qv::gui {

// UpdateQUORVA: one location on three tabs. A new location takes its keyword from its address, the
// category must be a stored one, and deleting a location read from a shortcut file offers to delete
// that file as well.
class LocationForm final : public RecordForm<store::LocationsRecord> {
    Q_OBJECT
public:
    static constexpr const char* Procedure = "UpdateQUORVA";

    // `initial` is the record an insert starts from (a limited list fills in its category).
    LocationForm(ProgramContext& context, shell::Request request, std::int64_t id,
                 const store::LocationsRecord& initial = {}, QWidget* parent = nullptr);

    bool start() override;

    QLineEdit* locationEdit() const { return m_location; }
    QLineEdit* keywordEdit() const { return m_keyword; }
    QComboBox* categoryCombo() const { return m_category; }
    QPushButton* browseButton() const { return m_browse; }
    QSpinBox* ratingSpin() const { return m_rating; }
    QLineEdit* passwordEdit() const { return m_password; }
    QToolButton* revealButton() const { return m_reveal; }
    QTabWidget* sheet() const { return m_sheet; }

    // The category check as on leaving the combo box; false (with the message shown) when the
    // category is not a stored one.
    bool checkCategory();

protected:
    QString titleFor(shell::Request request) const override;
    bool acceptFields() override;
    void recordToScreen() override;
    void screenToRecord() override;
    void opened() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* generalTab();
    QWidget* siteInfoTab();
    QWidget* customTab();
    void setupConnections();
    void fillCategories();
    void applyKeywordDefault();
    void browseCategories();
    void askAboutShortcutFile();
    QString dateText(store::DayNumber day) const;

    QTabWidget* m_sheet;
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
    QPlainTextEdit* m_siteInfo;
    QButtonGroup* m_validated;
    QLineEdit* m_movedTo;
    QLineEdit* m_lastVisit;
    QLineEdit* m_lastValidated;
    QLineEdit* m_custom[3];
    bool m_checking = false;
};

} // namespace qv::gui
