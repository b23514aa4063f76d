/*
 * Runs a record form from its request to its response. start either opens the window or, for a
 * delete, goes through runDelete without one; after that OK, Cancel and canClose settle the
 * response. m_decided is the state they share: once save or cancel has set it, canClose lets the
 * window go without a question.
 */
#include "gui/shell/FormWindow.h"

#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtMessagePresenter.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace qv::gui {

FormWindow::FormWindow(ProgramContext& context, std::string procedure, shell::Request request,
                       QWidget* parent)
    : ProcedureWindow(context, std::move(procedure), request, parent)
    , m_required(context.errors())
    , m_ok(new QPushButton(u"&OK"_s, this))
    , m_cancel(new QPushButton(u"Cancel"_s, this)) {
    m_ok->setObjectName(u"okButton"_s);
    m_ok->setDefault(true);
    m_cancel->setObjectName(u"cancelButton"_s);
    setEscapeButton(m_cancel);
    connect(m_ok, &QPushButton::clicked, this, &FormWindow::accept);
    connect(m_cancel, &QPushButton::clicked, this, &FormWindow::cancel);
}

// The caller and the continuation must be set before start, because a delete runs to its end
// inside start and calls the continuation there.
void FormWindow::call(FormWindow* form, QWidget* caller, WindowContinuation done) {
    form->setCaller(caller);
    form->setContinuation(std::move(done));
    form->start();
}

QString FormWindow::titleFor(shell::Request request) const {
    switch (request) {
    case shell::Request::Insert:
        return u"Adding a Record"_s;
    case shell::Request::Change:
        return u"Changing a Record"_s;
    case shell::Request::Delete:
        return u"Deleting a Record"_s;
    default:
        return u"View a Record"_s;
    }
}

bool FormWindow::start() {
    setWindowTitle(titleFor(request()));
    if (request() == shell::Request::Delete) {
        runDelete();
        return false;
    }
    if (!ProcedureWindow::start()) {
        return false;
    }
    m_required.setUp(this);
    return true;
}

// A delete shows nothing but the confirmation; the form then ends as it would have closed.
void FormWindow::runDelete() {
    ProcedureEntry entry(context().procedureNames(), procedure());
    // Cancelled stands unless the user confirms and the store then deletes the record, so a failed
    // delete reports the same response as a declined one.
    setResponse(shell::Response::Cancelled);
    if (context().errors().raise(shell::msg::ConfirmDelete) == shell::Level::Benign &&
        deleteRecord() == store::StoreResult::Ok) {
        setResponse(shell::Response::Completed, recordId());
    }
    auto done = takeContinuation();
    if (done) {
        done(response(), response() == shell::Response::Completed ? recordId() : 0);
    }
    // Deferred, because start is still running on this object.
    deleteLater();
}

void FormWindow::accept() {
    if (save()) {
        closeWindow();
    }
}

bool FormWindow::save() {
    // The order matters: the first failure stops the chain, so saveRecord runs only after both
    // checks have passed, and a failure leaves the response and m_decided as they were.
    if (!m_required.check() || !acceptFields() || saveRecord() != store::StoreResult::Ok) {
        return false;
    }
    setResponse(shell::Response::Completed, recordId());
    m_decided = true;
    return true;
}

void FormWindow::noticeChangedLocations() {
    context().refreshNotice().post();
}

// Cancel (or Escape) with changes on the screen asks before they are lost; No leaves the form open.
void FormWindow::cancel() {
    if (hasChanges() && context().errors().raise(shell::msg::ConfirmCancel) != shell::Level::Benign) {
        return;
    }
    setResponse(shell::Response::Cancelled);
    // Set before closing, since hasChanges can still be true here and canClose would otherwise
    // offer to save what was just given up.
    m_decided = true;
    closeWindow();
}

bool FormWindow::canClose() {
    if (m_decided || !hasChanges()) {
        return true;
    }
    // A Benign answer goes on to save; any other gives up the changes and lets the window close.
    if (context().errors().raise(shell::msg::SaveRecord) != shell::Level::Benign) {
        setResponse(shell::Response::Cancelled);
        return true;
    }
    // When nobody can put the record right (the session is ending), the form goes without it.
    return save() || QtMessagePresenter::isUnattended();
}

QHBoxLayout* FormWindow::okCancelRow() const {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
    return row;
}

} // namespace qv::gui
