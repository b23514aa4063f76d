#pragma once

#include "export/OutputFile.h"
#include "shell/ErrorManager.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace qv::exporting {

// The files of one export run: the main file and the one frame page open at a time. A line that
// cannot be written, or a page that cannot be opened, is reported with the choice to carry on or to
// end the export; after ending, nothing more is written. Every file is written beside the one it
// replaces and takes its place only when the run is published, the pages first and the main file
// last: a run that fails, is ended or is killed before leaves the previous export as it was. What
// killed runs left beside the main file is removed when the next run begins.
class ExportOutput final {
public:
    static constexpr const char* ErrorCaption = "Export Error";

    explicit ExportOutput(shell::ErrorManager& errors)
        : m_errors(errors) {}

    // A file that the run must not replace (the program's data), with the reason it gives.
    void keep(std::filesystem::path path, std::string reason);

    // The main file, always replaced. Without it nothing can be written: its failure only informs.
    [[nodiscard]] bool createMain(const std::string& name);
    // A frame page, replaced; false when it could not be opened (its lines are then passed over).
    bool openPage(const std::string& name);
    void closePage();
    void closeAll();
    // Puts every file written in the place of the one before it (the pages first, the main file
    // last), or, when `keep` is false, drops them all and leaves the previous files.
    void publish(bool keep);

    void main(std::string_view line) { write(m_main, m_mainName, line); }
    void page(std::string_view line) {
        if (m_page) {
            write(*m_page, m_pageName, line);
        }
    }
    // Both files, as the frame set writes its category sections.
    void both(std::string_view line, bool toPage) {
        main(line);
        if (toPage) {
            page(line);
        }
    }

    bool ended() const { return m_ended; }
    int errorCount() const { return m_errorCount; }
    // Every file published, in the order they were begun.
    const std::vector<std::string>& files() const { return m_files; }

private:
    void write(OutputFile& file, const std::string& name, std::string_view line);
    void finish(OutputFile& file, const std::string& name);
    void report(const std::string& text, bool offerToCarryOn);
    bool refused(const std::string& name, bool offerToCarryOn);

    shell::ErrorManager& m_errors;
    OutputFile m_main;
    std::unique_ptr<OutputFile> m_page;
    std::vector<std::pair<std::string, std::unique_ptr<OutputFile>>> m_pages; // written, not yet published
    std::string m_mainName;
    std::string m_pageName;
    std::vector<std::string> m_begun;
    std::vector<std::string> m_files;
    std::vector<std::pair<std::filesystem::path, std::string>> m_kept;
    bool m_ended = false;
    int m_errorCount = 0;
};

} // namespace qv::exporting
