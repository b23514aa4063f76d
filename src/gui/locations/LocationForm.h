#pragma once

#include "gui/locations/LocationGeneralPage.h"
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

    QLineEdit* locationEdit() const { return m_general->locationEdit(); }
    QLineEdit* keywordEdit() const { return m_general->keywordEdit(); }
    QComboBox* categoryCombo() const { return m_general->categoryCombo(); }
    QPushButton* browseButton() const { return m_general->browseButton(); }
    QSpinBox* ratingSpin() const { return m_general->ratingSpin(); }
    QLineEdit* passwordEdit() const { return m_general->passwordEdit(); }
    QToolButton* revealButton() const { return m_general->revealButton(); }
    QTabWidget* sheet() const { return m_sheet; }

    // The category check as on leaving the combo box; false (with the message shown) when the
    // category is not a stored one.
    bool checkCategory();

protected:
    QString titleFor(shell::Request request) const override;
    bool acceptFields() override;
    void recordToScreen() override;
    void screenToRecord() override;
    store::StoreResult saveRecord() override;
    void opened() override;

private:
    QWidget* siteInfoTab();
    QWidget* customTab();
    void askAboutShortcutFile();
    QString dateText(store::DayNumber day) const;

    QTabWidget* m_sheet;
    LocationGeneralPage* m_general;
    QPlainTextEdit* m_siteInfo;
    QButtonGroup* m_validated;
    QLineEdit* m_movedTo;
    QLineEdit* m_lastVisit;
    QLineEdit* m_lastValidated;
    QLineEdit* m_custom[3];
};

} // namespace qv::gui
