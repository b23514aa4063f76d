#include "cli/CliContext.h"

#include "shell/ConfigPaths.h"
#include "shell/IniFile.h"

#include <cstdlib>

namespace qv::cli {
namespace {

store::StoreOptions storeOptions() {
    store::StoreOptions options;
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

CliContext::CliContext(std::ostream& output, std::ostream& errorOutput)
    : out(output)
    , err(errorOutput)
    , presenter(errorOutput)
    , errors(presenter,
             [this](const shell::MessageBoxRequest&) {
                 out.flush();
                 std::exit(1);
             })
    , store(errors, storeOptions())
    , openReporter(errors, store::FrameworkOpenReporter::Salvage::Refuse)
    , session(store) {
    session.setOpenReporter(&openReporter);
}

} // namespace qv::cli
