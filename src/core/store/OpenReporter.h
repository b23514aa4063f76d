#pragma once

#include "shell/ErrorManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::store {

// What a repair saved of a file whose own pages were damaged.
struct SalvageReport {
    std::int64_t saved = 0;
    std::int64_t lost = 0; // as far as the keys could still count them
    std::string keptAs;    // the damaged file's new name
};

// Says what happens when a store file or table cannot simply be opened. Tables report through the
// framework's messages; the report wizard opens with a routine and messages of its own.
class OpenReporter {
public:
    virtual ~OpenReporter() = default;
    // A file exists but may not be written: true to go on read-only. When another open of this
    // run was told so already, accessDeniedAgain() is asked instead.
    virtual bool accessDenied(const std::string& file) = 0;
    virtual bool accessDeniedAgain(const std::string& file) { return accessDenied(file); }
    // A missing file or table: true to create it.
    virtual bool mayCreate(const std::string& file) = 0;
    virtual void creationFailed(const shell::MessageArgs& args) = 0;
    // What the damage check found, before keysDamaged() is asked.
    virtual void damageFound(const std::string& /*file*/, const std::vector<std::string>& /*findings*/) {}
    // The keys are damaged: true to rebuild them from the records.
    virtual bool keysDamaged(const std::string& file) = 0;
    virtual void rebuildFailed(const shell::MessageArgs& args) = 0;
    // Some records cannot be read any more: true to go on with those that can.
    virtual bool saveWhatCanBeRead(const std::string& /*file*/) { return false; }
    virtual void salvaged(const std::string& /*file*/, const SalvageReport& /*report*/) {}
    // The answer to saveWhatCanBeRead() was no: the file is left as it is and not opened.
    virtual void salvageDeclined(const shell::MessageArgs& args) { rebuildFailed(args); }
    virtual void layoutDiffers(const shell::MessageArgs& args) = 0;
    virtual void openFailed(const shell::MessageArgs& args) = 0;
    // The file is a data file of an older version: it is not opened, and nothing is made in its place.
    virtual void olderFormat(const std::string& file) = 0;
};

// What a data file of an older version is refused with.
shell::MessageBoxRequest olderFormatMessage(const std::string& file);

// The question and the report of a repair that saves what can still be read.
shell::MessageBoxRequest saveWhatCanBeReadQuestion(const std::string& file);
shell::MessageBoxRequest salvagedMessage(const std::string& file, const SalvageReport& report);
// What a user who would not have it saved is told: the file is damaged still, and how to save it.
shell::MessageBoxRequest salvageDeclinedMessage(const std::string& file);

// The table-access objects' messages: 2, 10, 27, 26 and 23. Whether what can still be read of a
// damaged file is saved is asked, or decided beforehand (the command line asks nothing).
class FrameworkOpenReporter final : public OpenReporter {
public:
    enum class Salvage { Ask, Refuse, Agree };
    explicit FrameworkOpenReporter(shell::ErrorManager& errors, Salvage salvage = Salvage::Ask)
        : m_errors(errors)
        , m_salvage(salvage) {}
    bool saveWhatCanBeRead(const std::string& file) override;
    void salvaged(const std::string& file, const SalvageReport& report) override;
    // Asked and answered no: said, and the program goes on without the file; decided beforehand: the
    // failed rebuild.
    void salvageDeclined(const shell::MessageArgs& args) override;
    bool accessDenied(const std::string& file) override;
    bool accessDeniedAgain(const std::string&) override { return true; }
    bool mayCreate(const std::string&) override { return true; }
    void creationFailed(const shell::MessageArgs& args) override;
    bool keysDamaged(const std::string& file) override;
    void rebuildFailed(const shell::MessageArgs& args) override;
    void layoutDiffers(const shell::MessageArgs& args) override;
    void openFailed(const shell::MessageArgs& args) override;
    void olderFormat(const std::string& file) override;

private:
    shell::ErrorManager& m_errors;
    Salvage m_salvage;
};

// The report wizard's open routine: the create flag (1 = create when missing) and the never-create
// flag; its own messages, after which the program ends with an exit text. Write access is asked for
// (the override flag), so a file that may not be written is not opened.
struct ReportOpenFlags {
    int create = 1;
    bool neverCreate = false;
};

class ReportOpenReporter final : public OpenReporter {
public:
    ReportOpenReporter(shell::ErrorManager& errors, ReportOpenFlags flags)
        : m_errors(errors)
        , m_flags(flags) {}
    bool accessDenied(const std::string& file) override;
    bool mayCreate(const std::string& file) override;
    void creationFailed(const shell::MessageArgs& args) override;
    bool keysDamaged(const std::string& file) override;
    void rebuildFailed(const shell::MessageArgs& args) override;
    void layoutDiffers(const shell::MessageArgs& args) override;
    void openFailed(const shell::MessageArgs& args) override;
    void olderFormat(const std::string& file) override;

private:
    void endWith(const std::string& caption, const std::string& text, const std::string& exitText);

    shell::ErrorManager& m_errors;
    ReportOpenFlags m_flags;
    bool m_reported = false;
};

} // namespace qv::store
