#include "cli/Check.h"

#include "linkcheck/ValidationRun.h"

#include <optional>

namespace qv::cli {
namespace {

std::string lineFor(const linkcheck::LinkVerdict& verdict) {
    return std::to_string(linkcheck::resultNumber(verdict.result)) + "\t" + oneLine(verdict.statusText) +
           "\t" + oneLine(verdict.movedTo) + "\n";
}

} // namespace

// A status text may hold a page's first block: it goes on one line.
std::string oneLine(std::string text) {
    for (auto& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    return text;
}

std::string verboseLines(const linkcheck::LinkVerdict& verdict) {
    std::string lines;
    for (const auto& hop : verdict.hops) {
        lines += "  " + std::to_string(hop.status) + " " + oneLine(hop.address) + "\n";
    }
    if (!verdict.reason.empty()) {
        lines += "  reason: " + oneLine(verdict.reason) + "\n";
    }
    return lines;
}

int runCheck(const std::vector<std::string>& addresses, const linkcheck::ValidationOptions& options,
             std::ostream& out, bool verbose) {
    std::vector<linkcheck::LinkJob> work;
    work.reserve(addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        work.push_back({static_cast<std::int64_t>(i), addresses[i]});
    }

    // Verdicts come as tests end; lines go out in the order of the addresses as soon as they can.
    std::vector<std::optional<std::string>> lines(addresses.size());
    std::size_t printed = 0;
    linkcheck::ValidationRun run(options);
    const auto summary =
        run.run(work, [&](const linkcheck::LinkJob& job, const linkcheck::LinkVerdict& verdict) {
            lines[static_cast<std::size_t>(job.id)] =
                lineFor(verdict) + (verbose ? verboseLines(verdict) : "");
            while (printed < lines.size() && lines[printed]) {
                out << *lines[printed++];
            }
            out.flush();
        });
    return summary.cancelled ? 1 : 0;
}

} // namespace qv::cli
