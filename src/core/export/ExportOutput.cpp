#include "export/ExportOutput.h"

namespace qv::exporting {

void ExportOutput::keep(std::filesystem::path path, std::string reason) {
    m_kept.emplace_back(std::move(path), std::move(reason));
}

// Replacing a file removes it first: a name that leads to a kept file must not get that far.
bool ExportOutput::kept(const std::string& name, bool offerToCarryOn) {
    for (const auto& [path, reason] : m_kept) {
        std::error_code unknown;
        if (std::filesystem::equivalent(name, path, unknown)) {
            report("Error opening " + name + ": " + reason, offerToCarryOn);
            return true;
        }
    }
    return false;
}

bool ExportOutput::createMain(const std::string& name) {
    m_mainName = name;
    if (kept(name, false)) {
        return false;
    }
    if (const auto error = m_main.create(name)) {
        report("Error opening " + name + ": " + errorText(error), false);
        return false;
    }
    m_files.push_back(name);
    // A frame page named like the main file would take its place.
    keep(name, "it is the export file itself");
    return true;
}

bool ExportOutput::openPage(const std::string& name) {
    closePage();
    m_pageName = name;
    if (m_ended || kept(name, true)) {
        return false;
    }
    if (const auto error = m_page.create(name)) {
        report("Error opening " + name + ": " + errorText(error), true);
        return false;
    }
    m_files.push_back(name);
    return true;
}

void ExportOutput::closePage() {
    close(m_page, m_pageName);
}

void ExportOutput::closeAll() {
    closePage();
    close(m_main, m_mainName);
}

void ExportOutput::write(OutputFile& file, const std::string& name, std::string_view line) {
    if (m_ended || !file.isOpen()) {
        return;
    }
    if (const auto error = file.writeLine(line)) {
        report("Error adding to " + name + ": " + errorText(error), true);
    }
}

void ExportOutput::close(OutputFile& file, const std::string& name) {
    if (const auto error = file.close(); error && !m_ended) {
        report("Error adding to " + name + ": " + errorText(error), true);
    }
}

void ExportOutput::report(const std::string& text, bool offerToCarryOn) {
    ++m_errorCount;
    const auto answer = m_errors.show(
        {.caption = ErrorCaption,
         .text = text,
         .icon = shell::MessageIcon::Exclamation,
         .buttons = offerToCarryOn ? shell::MessageButtons::OkCancel : shell::MessageButtons::Ok,
         .defaultAnswer = shell::MessageAnswer::Ok});
    if (offerToCarryOn && answer == shell::MessageAnswer::Cancel) {
        m_ended = true;
        closeAll();
    }
}

} // namespace qv::exporting
