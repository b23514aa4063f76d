#pragma once

#include "gui/shell/RecordForm.h"
#include "locations/WindowCapture.h"
#include "store/Records.h"

#include <array>
#include <vector>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace qv::gui {

class LocationGeneralPage;

// Wizard:NewURL: adds one location in steps. It opens on the addresses shown in the desktop's
// windows ("PickURL", skipped when there are fewer than two), then the location's "General" fields
// and its "Site Info". A category that is not stored keeps it from going on.
class NewLocationWizard final : public RecordForm<store::LocationsRecord> {
    Q_OBJECT
public:
    static constexpr const char* Procedure = "Wizard:NewURL";
    enum Page { PickUrl, General, SiteInfo, PageCount };
    // On a row of the pick list: true when its address is stored already.
    static constexpr int StoredRole = Qt::UserRole + 1;

    explicit NewLocationWizard(ProgramContext& context, QWidget* parent = nullptr);

    // Reads the desktop's windows, then opens on the first page that is not hidden.
    bool start() override;

    void next();
    void back();

    int currentPage() const { return m_current; }
    bool isHidden(Page page) const { return m_hidden[page]; }
    const std::vector<locations::CaptureCandidate>& candidates() const { return m_candidates; }
    QTabWidget* sheet() const { return m_sheet; }
    QTreeWidget* candidateList() const { return m_list; }
    LocationGeneralPage* generalPage() const { return m_general; }
    QPlainTextEdit* siteInfoEdit() const { return m_siteInfo; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* finishButton() const { return okButton(); }

protected:
    QString titleFor(shell::Request request) const override;
    bool acceptFields() override;
    void recordToScreen() override;
    void screenToRecord() override;
    void opened() override;

private:
    QWidget* pickPage();
    QWidget* siteInfoPage();
    QHBoxLayout* buttonRow();
    void setupConnections();
    void capture();
    void fillCandidates();
    void takeHighlightedCandidate();
    int visibleFrom(int page, int step) const;
    void showPage(int page);
    void updateButtons();

    QTabWidget* m_sheet;
    QTreeWidget* m_list = nullptr;
    LocationGeneralPage* m_general;
    QPlainTextEdit* m_siteInfo = nullptr;
    QPushButton* m_back;
    QPushButton* m_next;
    std::vector<locations::CaptureCandidate> m_candidates;
    std::array<bool, PageCount> m_hidden{};
    int m_current = PickUrl;
    int m_first = PickUrl;
    int m_last = SiteInfo;
};

} // namespace qv::gui
