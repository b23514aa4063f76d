// The desktop program as it starts, with its boxes answered and printed: TestStartup runs it where
// the data cannot be opened and watches the process end.
#include "gui/shell/Main.h"
#include "gui/shell/QtMessagePresenter.h"
#include "gui/shell/Startup.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    qv::gui::QtMessagePresenter::setResponder([](const qv::shell::MessageBoxRequest& request) {
        std::printf("%s: %s\n", request.caption.c_str(), request.text.c_str());
        std::fflush(stdout);
        return request.defaultAnswer;
    });
    // Should the start get as far as the frame, the frame closes again at once.
    QTimer::singleShot(0, &application, [] {
        for (auto* window : QApplication::topLevelWidgets()) {
            if (auto* frame = qobject_cast<qv::gui::Main*>(window)) {
                frame->close();
            }
        }
    });
    qv::gui::StartupOptions options;
    options.passwordPrompt = [](qv::gui::ProgramContext&) { return std::string(); };
    return qv::gui::runProgram(options);
}
