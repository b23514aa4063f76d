/*
 * Builds what a command works with: streams, message presenter, error manager, store and session.
 * The last four are built in that order, each handed to the next, so their order in the struct
 * matters.
 */
#include "cli/CliContext.h"

#include "shell/ConfigPaths.h"
#include "shell/IniFile.h"

#include <cstdlib>

namespace qv::cli {
namespace {

store::StoreOptions storeOptions(std::filesystem::path dataDirectory) {
    store::StoreOptions options;
    options.directory = std::move(dataDirectory);
    options.ownerPassword =
        shell::IniFile(shell::quorvaIniPath()).read("Store", "OwnerPassword", store::defaultOwnerPassword());
    return options;
}

} // namespace

shell::MessageAnswer StderrPresenter::show(const shell::MessageBoxRequest& request) {
    ++m_shown;
    m_err << request.caption << ": " << request.text << '\n';
    m_err.flush();
    return request.defaultAnswer;
}

CliContext::CliContext(std::ostream& output, std::ostream& errorOutput, std::filesystem::path dataDirectory)
    : out(output)
    , err(errorOutput)
    , presenter(errorOutput)
    , errors(presenter,
             [this](const shell::MessageBoxRequest&) {
                 // std::exit runs no destructors of local objects, so pending output is written
                 // first.
                 out.flush();
                 std::exit(1);
             })
    , store(errors, storeOptions(std::move(dataDirectory)))
    , session(store) {}

} // namespace qv::cli
