#include "gui/shell/StoreFormatProgress.h"

#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "store/TableDefinition.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QProgressDialog>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace qv::gui {

void bringStoreToCurrentFormat(ProgramContext& context) {
    auto& store = context.store();
    const auto file = store.directory() / store::storeFileDefinition(store::StoreFile::Data).fileName;
    // Without a copy to make there is nothing to wait for, and no events run before the frame shows.
    if (!store::isOlderFormat(store::storedFormatOf(file, store.dataKey()))) {
        (void)store.bringToCurrentFormat(file);
        return;
    }
    // The copy runs on a worker thread; the window is made on this one when the copy says it starts.
    QProgressDialog progress;
    progress.setWindowTitle(u"Copying Data File"_s);
    progress.setCancelButton(nullptr);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setRange(0, 100);
    progress.hide();
    QPointer<QProgressDialog> window(&progress);
    store.setFormatUpgradeHooks(
        {.starting =
             [window](const std::string& name, const std::string& keptAs) {
                 QMetaObject::invokeMethod(window, [window, name, keptAs] {
                     window->setLabelText(
                         u"Copying "_s + toQt(name) +
                         u" into the store library's current format.\nThe old file is kept as "_s +
                         toQt(keptAs) + u" until the next clean start."_s);
                     window->show();
                 });
             },
         .progress =
             [window](std::int64_t done, std::int64_t total) {
                 const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
                 QMetaObject::invokeMethod(window, [window, percent] { window->setValue(percent); });
             }});
    QFutureWatcher<store::FormatUpgradeOutcome> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<store::FormatUpgradeOutcome>::finished, &loop,
                     &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&store, file] { return store.bringToCurrentFormat(file); }));
    loop.exec();
    store.setFormatUpgradeHooks({});
}

} // namespace qv::gui
