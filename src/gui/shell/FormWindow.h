#pragma once

#include "gui/shell/ProcedureWindow.h"
#include "gui/shell/RequiredFieldCheck.h"
#include "store/StoreResult.h"

#include <QString>

class QHBoxLayout;
class QPushButton;

namespace qv::gui {

// A window that edits one record for a request: insert, change or delete. A delete request shows
// no window, only the confirmation. OK runs the required-field check, then the field checks, then
// the save; a refused save (a duplicate key, a record changed meanwhile) leaves the form open.
class FormWindow : public ProcedureWindow {
    Q_OBJECT
public:
    FormWindow(ProgramContext& context, std::string procedure, shell::Request request,
               QWidget* parent = nullptr);

    // Runs `form` for `caller` (disabled meanwhile); `done` gets the response when the form ends.
    static void call(FormWindow* form, QWidget* caller, WindowContinuation done);

    bool start() override;

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The row of OK and Cancel at the right, as every form lays them out.
    QHBoxLayout* okCancelRow() const;
    RequiredFieldCheck& requiredFields() { return m_required; }

    // OK and Cancel, also for tests.
    void accept();
    void cancel();

protected:
    // The window's title for the request, set before the window opens.
    virtual QString titleFor(shell::Request request) const;
    // The record's fields from the screen, in order, each with its own checks; false stops OK (with
    // the focus on the failing field).
    virtual bool acceptFields() { return true; }
    virtual store::StoreResult saveRecord() = 0;
    // Whether the screen holds changes that OK would store.
    virtual bool hasChanges() { return false; }
    virtual store::StoreResult deleteRecord() = 0;
    virtual std::int64_t recordId() const = 0;
    // Tells the open lists that the locations changed, so that they and their counts are current.
    void noticeChangedLocations();

    // Closed with changes on the screen (the close box, the frame's Exit, the end of the session),
    // the form asks whether to save them first.
    bool canClose() override;

private:
    void runDelete();
    bool save();

    RequiredFieldCheck m_required;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_decided = false; // OK or Cancel ends the form: nothing more to ask
};

} // namespace qv::gui
