// Times the "URLs by Category" report on a large synthetic collection: written as a PDF (time, peak
// memory and the memory along the way), laid out without painting (the floor under the PDF), and
// opened in its print preview up to the first page drawn.
//
//   bench_reports fill DIR N      DIR gets N synthetic locations (when it has none yet)
//   bench_reports pdf DIR         "URLs by Category" of DIR's locations to DIR/report.pdf
//   bench_reports layout DIR      the same pages laid out and dropped
//   bench_reports preview DIR     the report opened from its procedure as the desktop program does

#include "gui/reports/ReportPreview.h"
#include "gui/reports/ReportProcedures.h"
#include "gui/shell/ProgramContext.h"
#include "paint/QtTextMeasure.h"
#include "paint/ReportPainter.h"
#include "reports/FixedReports.h"
#include "reports/ReportDocument.h"
#include "shell/Clock.h"
#include "shell/ErrorManager.h"
#include "shell/IniFile.h"
#include "shell/PositionStore.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/PrintingPresenter.h"
#include "support/SyntheticCollection.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

// All modes use this one report, which keeps their times comparable.
const reports::FixedReport Report = reports::FixedReport::Category;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The second field of statm is the resident size in pages; the first is read only to get past it.
// 25600 pages of 4096 bytes give 100 MB. If the file cannot be read, the result is 0.
double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A folder that already holds locations is left as it is, whatever size is asked for: one with
// 1000 is not topped up to 5000. Another size needs another folder.
int fill(store::Session& session, std::int64_t size) {
    store::TableUse use(session.locations());
    if (const auto stored = session.locations().count({}); stored > 0) {
        std::printf("already filled: %lld locations\n", static_cast<long long>(stored));
        return 0;
    }
    const auto started = Clock::now();
    const bool filled = bench::fillStore(session, bench::SyntheticCollection{size});
    std::printf("filled %lld locations in %.1f s\n", static_cast<long long>(size), secondsSince(started));
    return filled ? 0 : 1;
}

// Builds the report and hands the time this took back through `seconds`. Anything but a complete
// build ends the program with exit code 1, so writePdf() and layOut() can use the document without
// checking it.
reports::ReportDocument built(store::Session& session, const reports::TextMeasure& measure, double& seconds) {
    const auto started = Clock::now();
    reports::ReportDocument document(reports::fixedReportLayout(Report), reports::fixedReportSource(Report));
    if (document.build(session, measure) != reports::ReportDocument::Outcome::Complete) {
        std::fprintf(stderr, "the report could not be read\n");
        std::exit(1);
    }
    seconds = secondsSince(started);
    return document;
}

// The clock starts before the build, so the printed total includes the order time, and their
// difference is what painting and writing cost.
int writePdf(store::Session& session, const std::filesystem::path& directory) {
    const paint::QtTextMeasure measure;
    const auto started = Clock::now();
    double orderSeconds = 0;
    const auto document = built(session, measure, orderSeconds);
    const std::size_t pages = document.pageCount();
    std::string samples;
    const auto error =
        paint::writeReportPdf(document, session, (directory / "report.pdf").string(), [&](std::size_t done) {
            // `done` counts from 0. Memory is sampled at the first page, at each quarter and at
            // the last page: for 1000 pages at 0, 250, 500, 750 and 999, printed as 1, 251, 501,
            // 751 and 1000. In a very short report several of these fall on the same page, which
            // is then sampled once.
            if (done == 0 || done == pages / 4 || done == pages / 2 || done == pages * 3 / 4 ||
                done + 1 == pages) {
                char sample[48];
                std::snprintf(sample, sizeof sample, " %zu:%.0f", done + 1, residentMegabytes());
                samples += sample;
            }
            return true;
        });
    // `error` holds a message only when writing failed; the size of the file is therefore read
    // only after a success.
    if (error) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    std::printf("pdf     rows %zu  pages %zu  order %.2f s  total %.2f s  peak %.0f MB  file %.0f MB\n"
                "        resident MB at page:%s\n",
                document.rowCount(), pages, orderSeconds, secondsSince(started), bench::peakMemoryMegabytes(),
                static_cast<double>(std::filesystem::file_size(directory / "report.pdf")) / (1024.0 * 1024.0),
                samples.c_str());
    return 0;
}

// Takes the same steps as writePdf() up to the finished document, then has the pages laid out
// without writing them. Its time compared with that of the PDF shows the share of painting.
int layOut(store::Session& session) {
    const paint::QtTextMeasure measure;
    const auto started = Clock::now();
    double orderSeconds = 0;
    const auto document = built(session, measure, orderSeconds);
    // The callback keeps nothing of a page but the number of its texts, so the peak memory is not
    // raised by collected pages.
    std::size_t texts = 0;
    (void)document.printPages(session, measure, 0, document.pageCount() - 1,
                              [&texts](reports::PrintedPage&& page) {
                                  texts += page.texts.size();
                                  return true;
                              });
    std::printf("layout  rows %zu  pages %zu  texts %zu  order %.2f s  total %.2f s  peak %.0f MB\n",
                document.rowCount(), document.pageCount(), texts, orderSeconds, secondsSince(started),
                bench::peakMemoryMegabytes());
    return 0;
}

// Finds the preview among the program's top-level windows, since openProcedure() is not used here
// to get a pointer to it. The cast gives null for other kinds of window, and that is tested before
// isRunning() is called. The caller does not own the result.
gui::ReportPreview* openPreview() {
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* preview = qobject_cast<gui::ReportPreview*>(widget);
            preview != nullptr && preview->isRunning()) {
            return preview;
        }
    }
    return nullptr;
}

// The desktop program has the data files open and checked once before any report runs (its locations
// browse opens at start): that check is timed apart.
int preview(shell::ErrorManager& errors, store::Store& store, store::Session& session) {
    // Timed and printed apart, so that the first-page time below does not include opening the
    // store. The TableUse lives to the end of the function, past the closing of the preview.
    const auto opening = Clock::now();
    store::TableUse use(session.locations());
    (void)session.locations().ensureOpen();
    std::printf("store   opened and checked once in %.2f s\n", secondsSince(opening));
    shell::PositionStore positions("POSITION.INI");
    shell::SystemClock clock;
    gui::ProgramContext context(errors, positions, store, clock, shell::IniFile("QUORVA.INI"),
                                shell::IniFile("WIN.INI"));
    // Has to come before openProcedure(), which is given the report's procedure by name.
    gui::registerReportProcedures(context.procedures());
    const auto started = Clock::now();
    context.openProcedure(reports::fixedReportInfo(Report).procedure);
    gui::ReportPreview* window = nullptr;
    // No event loop is running here, so the waiting loop handles events itself, in turns of up to
    // 10 ms, and looks for the window after each. After 120 s it gives up with `window` still
    // null.
    while ((window = openPreview()) == nullptr && secondsSince(started) < 120) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The null test comes first, so shownPage() is only called on a real window. A preview whose
    // page has no texts counts as a failure too.
    if (window == nullptr || window->shownPage().texts.empty()) {
        std::fprintf(stderr, "no preview\n");
        return 1;
    }
    const double first = secondsSince(started);
    // The second time covers only the jump to the last page, with the preview already open.
    const auto next = Clock::now();
    window->showPage(window->pageCount() - 1);
    std::printf("preview first page %.2f s  last page %.3f s  pages %zu  peak %.0f MB\n", first,
                secondsSince(next), window->pageCount(), bench::peakMemoryMegabytes());
    window->closeWindow();
    // Lets events left by the closing be handled while `context` and the other locals still exist.
    QCoreApplication::processEvents();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_reports fill|pdf|layout|preview DIR [N]\n");
        return 2;
    }
    const std::string mode = argv[1];
    // Made absolute before the working directory changes; a relative DIR would otherwise be
    // resolved a second time, from inside itself.
    const std::filesystem::path directory = std::filesystem::absolute(argv[2]);
    std::filesystem::create_directories(directory);
    std::filesystem::current_path(directory);
    // Both variables have to be set before QApplication is constructed, which chooses its platform
    // then. "offscreen" lets the windows of the preview open without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((directory / "config").string()));
    QApplication application(argc, argv);
    bench::PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    // Each of these objects uses the one before it, so the order of the declarations matters; they
    // are destroyed in reverse.
    store::Store store(errors);
    store::Session session(store);
    // "fill" without N does not match here and ends at the message about an unknown mode.
    if (mode == "fill" && argc > 3) {
        return fill(session, std::atoll(argv[3]));
    }
    if (mode == "pdf") {
        return writePdf(session, directory);
    }
    if (mode == "layout") {
        return layOut(session);
    }
    if (mode == "preview") {
        return preview(errors, store, session);
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
