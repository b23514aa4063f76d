/*
 * Takes the files of an export run from creation to the moment they replace the previous ones.
 * Failures go through report(), which counts them, shows them and, on Cancel, sets m_ended; from
 * then on write() and openPage() do nothing. Closed pages wait in m_pages until publish() commits
 * or discards them. Files to be protected must be named with keep() before createMain() and
 * openPage(), because names are checked when a file is opened, and publish() comes last.
 */
#include "export/ExportOutput.h"

namespace qv::exporting {
namespace {

// The same file, also when neither exists yet (a new file is written beside its place until the end).
bool samePlace(const std::filesystem::path& a, const std::filesystem::path& b) {
    // The error_code overloads do not throw. equivalent() sees through links but needs existing
    // files; otherwise the normalised paths decide, so "out/../a.htm" and "a.htm" are the same
    // place.
    std::error_code unknown;
    return std::filesystem::equivalent(a, b, unknown) ||
           std::filesystem::absolute(a, unknown).lexically_normal() ==
               std::filesystem::absolute(b, unknown).lexically_normal();
}

} // namespace

void ExportOutput::keep(std::filesystem::path path, std::string reason) {
    m_kept.emplace_back(std::move(path), std::move(reason));
}

// A name that leads to a kept file must not be replaced; a read-only file is not replaced either.
bool ExportOutput::refused(const std::string& name, bool offerToCarryOn) {
    // A refusal is reported here, so the callers just return false.
    for (const auto& [path, reason] : m_kept) {
        if (samePlace(name, path)) {
            report("Error opening " + name + ": " + reason, offerToCarryOn);
            return true;
        }
    }
    if (isReadOnlyFile(name)) {
        report("Error opening " + name + ": the file is read-only", offerToCarryOn);
        return true;
    }
    return false;
}

bool ExportOutput::createMain(const std::string& name) {
    m_mainName = name;
    if (refused(name, false)) {
        return false;
    }
    // The pages lie beside the main file: one look at its folder finds what killed runs left of both.
    removeLeftovers(std::filesystem::path(name).parent_path());
    if (const auto error = m_main.create(name)) {
        report("Error opening " + name + ": " + errorText(error), false);
        return false;
    }
    // Noted after a successful create, so a file that could not be opened is never listed in
    // files().
    m_begun.push_back(name);
    // A frame page named like the main file would take its place.
    keep(name, "it is the export file itself");
    return true;
}

bool ExportOutput::openPage(const std::string& name) {
    // Comes first for two reasons: the old page is filed under m_pageName, which the next line
    // overwrites, and finishing it may end the export, which the test of m_ended must see.
    closePage();
    m_pageName = name;
    if (m_ended || refused(name, true)) {
        return false;
    }
    // Held locally until it is created, so that after a failure m_page stays null and page()
    // passes its lines over.
    auto page = std::make_unique<OutputFile>();
    if (const auto error = page->create(name)) {
        report("Error opening " + name + ": " + errorText(error), true);
        return false;
    }
    m_page = std::move(page);
    m_begun.push_back(name);
    return true;
}

void ExportOutput::closePage() {
    if (m_page) {
        finish(*m_page, m_pageName);
        m_pages.emplace_back(m_pageName, std::move(m_page));
    }
}

void ExportOutput::closeAll() {
    closePage();
    finish(m_main, m_mainName);
}

void ExportOutput::publish(bool keep) {
    // Moves a page still open into m_pages; the loops below would otherwise miss it.
    closeAll();
    if (!keep) {
        for (auto& [name, page] : m_pages) {
            page->discard();
        }
        m_main.discard();
        m_pages.clear();
        // Leaves before m_files is set, so files() stays empty for a dropped run.
        return;
    }
    for (auto& [name, page] : m_pages) {
        // A failed commit is reported without a choice to cancel, and the remaining files are
        // still put in place.
        if (const auto error = page->commit()) {
            report("Error adding to " + name + ": " + errorText(error), false);
        }
    }
    if (const auto error = m_main.commit()) {
        report("Error adding to " + m_mainName + ": " + errorText(error), false);
    }
    m_pages.clear();
    m_files = m_begun;
}

void ExportOutput::write(OutputFile& file, const std::string& name, std::string_view line) {
    if (m_ended || !file.isOpen()) {
        return;
    }
    if (const auto error = file.writeLine(line)) {
        report("Error adding to " + name + ": " + errorText(error), true);
    }
}

void ExportOutput::finish(OutputFile& file, const std::string& name) {
    // Once the export has ended, a failure to finish is no longer reported.
    if (const auto error = file.finish(); error && !m_ended) {
        report("Error adding to " + name + ": " + errorText(error), true);
    }
}

void ExportOutput::report(const std::string& text, bool offerToCarryOn) {
    // Counted whatever the answer is, so a run carried on after an error still shows it in
    // errorCount().
    ++m_errorCount;
    const auto answer = m_errors.show(
        {.caption = ErrorCaption,
         .text = text,
         .icon = shell::MessageIcon::Exclamation,
         .buttons = offerToCarryOn ? shell::MessageButtons::OkCancel : shell::MessageButtons::Ok,
         .defaultAnswer = shell::MessageAnswer::Ok});
    if (offerToCarryOn && answer == shell::MessageAnswer::Cancel) {
        // Set before closing, because closeAll() calls finish(), which would otherwise report
        // again from within this report.
        m_ended = true;
        closeAll();
    }
}

} // namespace qv::exporting
