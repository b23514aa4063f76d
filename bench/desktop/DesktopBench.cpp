// The desktop program at start-up and with many windows open, over a large collection, offscreen.
//
//   bench_desktop fill DIR N     makes a collection of N synthetic locations in DIR
//   bench_desktop startup DIR    times the program from its start until its frame is on screen
//   bench_desktop windows DIR    opens ten windows (the locations browse through its five tabs and a
//                                query, two forms, the categories, export, import, the report wizard
//                                and three more) and prints the memory used
//
// Both of the last two run the program as it runs for a user (its procedures, its start-up), in
// DIR, with the configuration folder there too.

#include "gui/export/ExportProcedures.h"
#include "gui/import/ImportProcedures.h"
#include "gui/linkcheck/ValidateAllLinksWindow.h"
#include "gui/locations/CategoriesBrowse.h"
#include "gui/locations/LocationForm.h"
#include "gui/locations/LocationsBrowse.h"
#include "gui/locations/LocationsProcedures.h"
#include "gui/reports/ReportProcedures.h"
#include "gui/shell/FormWindow.h"
#include "gui/shell/FrameCompanion.h"
#include "gui/shell/Main.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/Startup.h"
#include "shell/ErrorManager.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/PrintingPresenter.h"
#include "support/SyntheticCollection.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

const Clock::time_point programStart = Clock::now();

double secondsSinceStart() {
    return std::chrono::duration<double>(Clock::now() - programStart).count();
}

// VmRSS and VmHWM of this process, in megabytes.
double statusMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::atof(line.c_str() + std::string(field).size()) / 1024.0;
        }
    }
    return 0;
}

void processEventsFor(std::chrono::milliseconds span) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

int fill(const std::filesystem::path& directory, std::int64_t size) {
    std::filesystem::create_directories(directory);
    bench::PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::Store store(errors, {.directory = directory});
    store::Session session(store);
    const auto started = Clock::now();
    const bool filled = bench::fillStore(session, bench::SyntheticCollection{size});
    std::printf("N=%lld  collection built in %.1f s\n", static_cast<long long>(size),
                std::chrono::duration<double>(Clock::now() - started).count());
    return filled ? 0 : 1;
}

template <class W> std::vector<W*> windowsOf(gui::Main& frame) {
    std::vector<W*> found;
    for (auto* child : frame.mdiArea()->subWindowList()) {
        if (auto* window = qobject_cast<W*>(child->widget())) {
            found.push_back(window);
        }
    }
    return found;
}

// What the benchmark does once the frame is on screen.
class Driver final : public gui::FrameCompanion {
public:
    explicit Driver(bool openWindows)
        : m_openWindows(openWindows) {}
    void frameOpened(gui::Main&) override {}
    void frameClosing(gui::Main&) override {}
    void frameStarted(gui::Main& frame) override {
        std::printf("frame ready after %.3f s\n", secondsSinceStart());
        std::fflush(stdout);
        QTimer::singleShot(0, &frame, [this, &frame] {
            frame.closeSplash();
            if (m_openWindows) {
                openWindows(frame);
            }
            frame.close();
        });
    }

private:
    // The program keeps one locations browse (choosing it again brings it forward): it goes through
    // its five tabs and then takes a query, and nine other windows open beside it.
    void openWindows(gui::Main& frame) {
        auto& context = frame.context();
        processEventsFor(std::chrono::milliseconds(200)); // the browse the splash leaves behind
        auto browses = windowsOf<gui::LocationsBrowse>(frame);
        if (browses.empty()) {
            std::printf("the locations browse did not open\n");
            return;
        }
        auto* browse = browses.front();
        for (int tab = 0; tab < browse->sheet()->count(); ++tab) {
            browse->sheet()->setCurrentIndex(tab);
            processEventsFor(std::chrono::milliseconds(100));
        }
        browse->sheet()->setCurrentIndex(0);
        (void)browse->applyQuery("URL:Rating > 5");
        for (const std::int64_t id : {1, 2}) {
            auto* form = new gui::LocationForm(context, shell::Request::Change, id);
            gui::FormWindow::call(form, nullptr, [](shell::Response, std::int64_t) {});
        }
        for (const char* procedure : {gui::CategoriesBrowse::Procedure, "ExportMain", "ImportMain",
                                      "ReportWizard", "About", "MonitorClipboard", "Wizard:NewURL"}) {
            context.openProcedure(procedure);
            processEventsFor(std::chrono::milliseconds(100));
        }
        processEventsFor(std::chrono::milliseconds(500));
        std::printf("windows open: %lld (%zu browses) after %.1f s\n",
                    static_cast<long long>(frame.mdiArea()->subWindowList().size()),
                    windowsOf<gui::LocationsBrowse>(frame).size(), secondsSinceStart());
        for (auto* child : frame.mdiArea()->subWindowList()) {
            std::printf("  %s %s\n", child->widget()->metaObject()->className(),
                        child->windowTitle().toUtf8().constData());
        }
        std::printf("resident memory: %.1f MB now, %.1f MB at the peak\n", statusMegabytes("VmRSS:"),
                    statusMegabytes("VmHWM:"));
        std::fflush(stdout);
    }

    bool m_openWindows;
};

int runDesktop(const std::filesystem::path& directory, bool openWindows) {
    std::filesystem::current_path(directory);
    setenv("XDG_CONFIG_HOME", std::filesystem::absolute(directory).c_str(), 1);
    gui::StartupOptions options;
    options.registerProcedures = [](gui::ProgramContext& context) {
        gui::registerLocationsProcedures(context);
        gui::registerLinkcheckProcedures(context);
        gui::registerImportProcedures(context.procedures());
        gui::registerExportProcedures(context.procedures());
        gui::registerReportProcedures(context.procedures());
    };
    options.addCompanions = [openWindows](gui::Main& frame) {
        frame.addCompanion(std::make_unique<Driver>(openWindows));
    };
    // The start-up password, when the collection has one, as the user would type it.
    options.passwordPrompt = [](gui::ProgramContext&) {
        const char* password = std::getenv("QUORVANE_PASSWORD");
        return std::string(password != nullptr ? password : "");
    };
    return gui::runProgram(options);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "fill") {
        return fill(argv[2], std::atoll(argv[3]));
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_desktop fill DIR N | startup DIR | windows DIR\n");
        return 2;
    }
    QApplication application(argc, argv);
    return runDesktop(argv[2], std::string(argv[1]) == "windows");
}
