#pragma once

#include "gui/shell/FileDialogs.h"
#include "gui/shell/FileWindowParts.h"
#include "gui/shell/ProcedureWindow.h"
#include "paint/QtTextMeasure.h"
#include "reports/ReportDocument.h"

#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace qv::gui {

class ProcessControl;
class ReportPageView;

// The print preview of a report: one page at a time at the chosen zoom, laid out from the records
// when it is shown. From here the user prints (printer, pages and copies in the print dialog) or
// saves the report as a PDF; both run behind a progress window with Cancel.
class ReportPreview final : public ProcedureWindow {
    Q_OBJECT
public:
    ReportPreview(ProgramContext& context, std::string procedure,
                  std::shared_ptr<const reports::ReportDocument> document);
    ~ReportPreview() override;

    // Where "Save as PDF" gets its file name: the file dialog, or a test's answer ("" cancels).
    static void setFileChooser(FileChooser chooser);
    // Sets the printer up for a print, as the print dialog does; false cancels the print. Pages are
    // counted from 1.
    using PrintSetup = std::function<bool(QPrinter& printer, QWidget* parent, int pages, int currentPage)>;
    static void setPrintSetup(PrintSetup setup);

    std::size_t pageCount() const { return m_document->pageCount(); }
    std::size_t currentPage() const { return m_current; } // 0-based
    const reports::PrintedPage& shownPage() const { return m_page; }
    const reports::ReportDocument& document() const { return *m_document; }
    // The zoom in percent; 0 for the page width, -1 for the whole page.
    int zoom() const;

    void showPage(std::size_t page);
    void setZoom(int zoom);
    void print();
    void saveAsPdf();

    QSize sizeHint() const override;

signals:
    void pageShown(int page);
    // A print or a PDF has been written (true), or was stopped or failed (false).
    void outputEnded(bool written);

protected:
    void opened() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupControls();
    void setupKeys();
    QPushButton* addButton(const QString& text, const QString& name);
    void stepZoom(int steps);
    void render();
    double zoomFactor() const;
    void updatePageControls();
    using Output = std::function<bool(ProcessControl& control, std::string& error)>;
    void runOutput(const QString& title, const char* errorCaption, Output output);

    WorkingDirectory m_directory;
    std::shared_ptr<const reports::ReportDocument> m_document;
    paint::QtTextMeasure m_measure;
    reports::PrintedPage m_page;
    std::size_t m_current = 0;
    ReportPageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QSpinBox* m_pageNumber = nullptr;
    QLabel* m_pageTotal = nullptr;
    QComboBox* m_zoom = nullptr;
};

} // namespace qv::gui
