/*
 * Builds the search index on a pool thread while the GUI thread runs a local event loop behind a
 * modal progress window. The worker reports through two atomic counters, a timer copies them into
 * the progress bar, and the watcher's finished signal ends the loop.
 */
#include "gui/shell/SearchIndexBuild.h"

#include "gui/shell/ProgramContext.h"
#include "store/SearchIndex.h"
#include "store/Session.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

constexpr int RedrawMilliseconds = 100;
constexpr int ShownAfterMilliseconds = 1000;

} // namespace

void buildSearchIndexWhenDue(ProgramContext& context) {
    {
        // This session ends with the block, before the worker opens its own on the same store.
        store::Session session(context.store());
        if (session.attachFile(store::StoreFile::Data) != store::Session::FileState::Open ||
            !store::SearchIndex::isDue(session)) {
            return;
        }
    }
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> total{0};
    // The build cannot be stopped half-way: it is one transaction, and the locations open with it.
    QProgressDialog progress(u"Building the search index of the locations..."_s, {}, 0, 100, context.frame());
    progress.setWindowTitle(u"Search Index"_s);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(ShownAfterMilliseconds);
    // Reaching 100 must not hide the window: the worker may still be busy after its last report.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    QTimer redraw;
    QObject::connect(&redraw, &QTimer::timeout, &progress, [&] {
        const auto all = total.load();
        // With 450 done of 1800 this gives 45000 / 1800 = 25. Until the first report total is 0,
        // and the check avoids dividing by it.
        progress.setValue(all > 0 ? static_cast<int>(done.load() * 100 / all) : 0);
    });
    QFutureWatcher<bool> watcher;
    QEventLoop loop;
    // Connected before the future is set, so that a build ending at once is not missed.
    QObject::connect(&watcher, &QFutureWatcher<bool>::finished, &loop, &QEventLoop::quit);
    auto& store = context.store();
    watcher.setFuture(QtConcurrent::run([&store, &done, &total] {
        store::Session session(store);
        return session.attachFile(store::StoreFile::Data) == store::Session::FileState::Open &&
               store::SearchIndex::prepare(session, [&](std::int64_t indexed, std::int64_t of) {
                   done = indexed;
                   total = of;
               });
    }));
    redraw.start(RedrawMilliseconds);
    loop.exec();
}

} // namespace qv::gui
