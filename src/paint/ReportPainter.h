#pragma once

#include "reports/ReportDocument.h"
#include "reports/ReportPaginator.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

class QPagedPaintDevice;
class QPainter;

namespace qv::store {
class Session;
}

namespace qv::paint {

// Draws a laid-out page as text, in device pixels of `dotsPerInch` from the page's top left corner.
// With `clip` each text is kept to its box (for screens, whose hinting may widen text a little).
void paintReportPage(QPainter& painter, const reports::PrintedPage& page, double dotsPerInch,
                     bool clip = false);

struct PrintRange {
    std::size_t first = 0; // 0-based, both included
    std::size_t last = 0;
    int copies = 1;
    bool collate = true;
    bool lastPageFirst = false;
};

// Paints pages of the document onto a paged device (a printer or a PDF writer) whose painting origin
// is the paper's corner, reading the records as it goes. `keepGoing` is asked before each page with
// the pages painted so far; when it says stop, `abort` runs before the painting ends (a printer drops
// the job). False when stopped, or when the store failed (its message shown).
bool paintReportPages(QPagedPaintDevice& device, const reports::ReportDocument& document,
                      store::Session& session, const PrintRange& range,
                      const std::function<bool(std::size_t pages)>& keepGoing = {},
                      const std::function<void()>& abort = {});

// Writes the whole document as a PDF through a temporary file beside `path`, which takes its name only
// when the last page is done, so a failed or stopped write leaves nothing under that name. The error
// text when the file cannot be written; nothing on success or when stopped (see `stopped`).
std::optional<std::string> writeReportPdf(const reports::ReportDocument& document, store::Session& session,
                                          const std::string& path,
                                          const std::function<bool(std::size_t pages)>& keepGoing = {},
                                          bool* stopped = nullptr);

} // namespace qv::paint
