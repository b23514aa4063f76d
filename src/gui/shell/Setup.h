#pragma once

#include "gui/shell/ProcedureNames.h"
#include "store/Configuration.h"
#include "store/Session.h"
#include "store/Table.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace qv::gui {

class ProgramContext;

// The "Options" window. It works on the options in memory: the double-click action takes effect at
// once, OK stores all four, Cancel reads them back from the table. The password is never shown;
// a blank entry keeps it, "Clear password" removes it, and a new one must be typed twice alike
// (a typing slip would otherwise lock the user out at the next start).
class Setup final : public QDialog {
    Q_OBJECT
public:
    explicit Setup(ProgramContext& context, QWidget* parent = nullptr);
    ~Setup() override;

    void accept() override;
    void reject() override;

private:
    void setupControls();
    void setupConnections();
    void optionsToScreen();
    bool passwordsAgree();

    ProgramContext& m_context;
    ProcedureEntry m_procedure;
    store::Session m_session;
    store::TableUse m_configuration;
    store::Options m_before;
    QCheckBox* m_noTray = nullptr;
    QCheckBox* m_testSecureLinks = nullptr;
    QCheckBox* m_secure = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_retyped = nullptr;
    QCheckBox* m_clearPassword = nullptr;
    QRadioButton* m_startUrl = nullptr;
    QRadioButton* m_editRecord = nullptr;
};

} // namespace qv::gui
