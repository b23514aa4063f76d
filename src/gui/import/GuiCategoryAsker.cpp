/*
 * Opens the category dialog on the GUI thread and holds the asking thread until its answer arrives
 * through a promise. The same call works from a worker and from the GUI thread, but the two wait
 * differently.
 */
#include "gui/import/GuiCategoryAsker.h"

#include "gui/import/AskCategory.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <future>
#include <memory>

namespace qv::gui {

GuiCategoryAsker::GuiCategoryAsker(ProgramContext& context, QWidget* caller)
    : m_context(context)
    , m_caller(caller) {}

std::optional<std::string> GuiCategoryAsker::askCategory(const std::string& bestGuess,
                                                         const store::LocationsRecord& location) {
    // Shared because the answer callback is copied around and a promise cannot be; each copy
    // fulfils the same one.
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = answer->get_future();
    const auto open = [this, answer, bestGuess, location] {
        AskCategory::ask(
            m_context, m_caller, bestGuess, location,
            [answer](std::optional<std::string> category) { answer->set_value(std::move(category)); });
    };
    auto* application = QCoreApplication::instance();
    if (QThread::currentThread() == application->thread()) {
        // Asked on the GUI thread itself: wait with the events flowing, or the dialog could never answer.
        open();
        QEventLoop loop;
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        }
        return future.get();
    }
    // Queued to the thread of the application object, so m_caller is looked at there and the
    // worker merely blocks on the future.
    QMetaObject::invokeMethod(application, open, Qt::QueuedConnection);
    return future.get();
}

} // namespace qv::gui
