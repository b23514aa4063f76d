#pragma once

#include "gui/reports/ReportProcedures.h"
#include "support/GuiTestContext.h"
#include "support/MdiHost.h"

#include <QCoreApplication>

namespace qv::test {

// A program's services with the report procedures registered and their windows in a
// multi-document area, as the frame has one.
struct ReportsTestContext {
    GuiTestContext test;
    store::Session session{test.store()};
    MdiHost host;

    ReportsTestContext() {
        test.context().setHost(&host);
        gui::registerReportProcedures(test.context().procedures());
    }
    ~ReportsTestContext() {
        host.area().closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test.context().setHost(nullptr);
    }
    ReportsTestContext(const ReportsTestContext&) = delete;
    ReportsTestContext& operator=(const ReportsTestContext&) = delete;
};

} // namespace qv::test
