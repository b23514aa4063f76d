#pragma once

#include "shell/Clock.h"
#include "shell/ErrorManager.h"
#include "shell/MessageBox.h"
#include "store/Session.h"
#include "store/Store.h"

#include <filesystem>
#include <iostream>
#include <memory>

namespace qv::cli {

// Prints message boxes to standard error with their caption. Questions are not asked: they take
// the answer given on the command line (or the box's default), never waiting for input.
class StderrPresenter final : public shell::MessagePresenter {
public:
    explicit StderrPresenter(std::ostream& err)
        : m_err(err) {}
    shell::MessageAnswer show(const shell::MessageBoxRequest& request) override;
    int shownCount() const { return m_shown; }

private:
    std::ostream& m_err;
    int m_shown = 0;
};

// What every subcommand works with: the data files of the data folder and the streams.
struct CliContext {
    std::ostream& out;
    std::ostream& err;
    std::istream& in = std::cin; // where --owner-stdin and --password-stdin read the secret
    StderrPresenter presenter;
    shell::ErrorManager errors;
    shell::SystemClock clock;
    store::Store store;
    store::Session session;

    CliContext(std::ostream& output, std::ostream& errorOutput, std::filesystem::path dataDirectory = ".");
};

} // namespace qv::cli
