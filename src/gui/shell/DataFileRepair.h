#pragma once

#include "store/Session.h"
#include "store/TableDefinition.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <set>

namespace qv::gui {

class ProgramContext;

// The repair of damaged data files while the program runs. Damage that a window meets is repaired at
// once when the user agrees: a repair puts a fresh file in the damaged one's place, which nobody may
// have open, so the windows close first (each asking what it asks when closed) and the start window
// opens again afterwards. At the start, the files owed a check (by a run that did not end cleanly,
// or by damage seen) are checked before any window opens them.
class DataFileRepair final : public QObject {
    Q_OBJECT
public:
    struct Frame {
        // Closes every window and lets go of `file`; false when a window stayed open.
        std::function<bool(store::StoreFile file)> letGoOf;
        std::function<void()> reopen;
    };
    DataFileRepair(ProgramContext& context, Frame frame);
    ~DataFileRepair() override;
    DataFileRepair(const DataFileRepair&) = delete;
    DataFileRepair& operator=(const DataFileRepair&) = delete;

    // Checks each present file that is owed a check, repairing it as its open does (asking first
    // whether to save what can be read), and offers the categories that locations still name back.
    void checkOwedFiles();

    // After damage was seen on `file`: once the program is at rest (no message waiting for an
    // answer), what the check finds is told and the repair offered.
    void damageSeen(store::StoreFile file);

private:
    void offerWhenIdle(store::StoreFile file);
    void offer(store::StoreFile file);
    void repair(store::StoreFile file);

    ProgramContext& m_context;
    Frame m_frame;
    std::set<store::StoreFile> m_waiting;
};

// Locations whose category is not stored (a repair that could not read every category): their
// categories are offered back with an empty description. `caption` is the asking window's.
void offerToRestoreCategories(store::Session& session, shell::ErrorManager& errors,
                              const std::string& caption);

} // namespace qv::gui
