/*
 * Runs the check command against the loopback server and compares its whole output: one
 * tab-separated line per address with result digit, status text and moved-to address. Up to two
 * addresses are tested at once, yet the lines keep the order given.
 */
#include "cli/Check.h"

#include "LinkFixture.h"

#include <sstream>

namespace qv::linkcheck {
namespace {

class CheckTest : public LinkFixture {};

ValidationOptions jobs(std::size_t count) {
    ValidationOptions options;
    options.maxParallel = count;
    return options;
}

TEST_F(CheckTest, PrintsOneLinePerAddressInTheOrderGiven) {
    m_server.route("/broken-lines", {.body = "Error\t404\r\nnot found"});
    std::ostringstream out;
    const int status = cli::runCheck({m_server.url("/moved"), m_server.url("/page"),
                                      m_server.url("/nothing-here"), m_server.url("/broken-lines")},
                                     jobs(2), out);
    EXPECT_EQ(status, 0) << "failed links are results, not a failure of the run";
    // The last page's own text becomes its status text, with the tab and both line-end characters
    // each turned into a blank, hence the two blanks after 404. Left raw, they would break the
    // columns.
    EXPECT_EQ(out.str(), "1\t\t" + m_server.url("/page") + "\n" +
                             "1\t\t\n"
                             "2\tHTTP/1.1 404 Not Found\t\n"
                             "2\tError 404  not found\t\n");
}

TEST_F(CheckTest, PassingAndEmptyRunsSucceed) {
    std::ostringstream out;
    EXPECT_EQ(cli::runCheck({m_server.url("/page")}, {}, out), 0);
    EXPECT_EQ(out.str(), "1\t\t\n");
    std::ostringstream none;
    EXPECT_EQ(cli::runCheck({}, jobs(4), none), 0);
    EXPECT_EQ(none.str(), "");
}

} // namespace
} // namespace qv::linkcheck
