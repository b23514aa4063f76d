/*
 * Pins down the form in which two locations are compared to tell whether they name the same site.
 * A table of pairs states which differences are ignored and which ones count. A second, shorter
 * table fixes the exact text, because pairs alone would also pass if both sides came out equally
 * odd. The form drops the scheme of web addresses, so it serves for comparing and not for opening.
 */
#include "locations/NormalLocation.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qv::locations {
namespace {

// Each row: two addresses that name the same site, or (third column false) two that do not.
struct SameSiteCase {
    // Printed with a failed comparison, since the two forms alone would not tell which row was
    // meant.
    const char* name;
    const char* first;
    const char* second;
    // Rows with three columns expect equal forms; the default supplies the fourth.
    bool same = true;
};

// The rows that expect a difference mark the limits of the rule. Port 8080 counts while 80 and 443
// do not, main.html is no index page, %2F is not a slash, and a fragment such as "#!/inbox" is a
// page of its own while "#top" is dropped. Letter case is ignored in hosts but counts in paths,
// user names and mailboxes. The ftp rows keep www, unlike the web ones.
const std::vector<SameSiteCase>& sameSiteCases() {
    // The literals of the international hosts are split after the escaped bytes because a hex
    // escape runs on as long as hex digits follow: "\xBC" directly before "cher" would take in the
    // c. Parameters are sorted by name, so b=2&a=1 equals a=1&b=2, but the values of a repeated
    // name keep their order. Tracking names are matched in any letter case, as utm_Medium shows.
    static const std::vector<SameSiteCase> cases = {
        {"scheme", "http://example.org/", "https://example.org/"},
        {"scheme letter case", "HTTP://example.org/a", "http://example.org/a"},
        {"host letter case", "http://Example.ORG/a", "http://example.org/a"},
        {"leading www", "https://www.example.org", "http://example.org/"},
        {"trailing dot", "http://example.org./a", "http://example.org/a"},
        {"international host",
         "http://B\xC3\xBC"
         "cher.example/",
         "http://xn--bcher-kva.example/"},
        {"international host in capitals",
         "http://B\xC3\x9C"
         "CHER.example/",
         "http://xn--bcher-kva.example/"},
        {"default port", "http://example.org:80/a", "https://example.org:443/a"},
        {"other port", "http://example.org:8080/a", "http://example.org/a", false},
        {"empty path", "http://example.org", "http://example.org/"},
        {"trailing slash", "http://example.org/docs/", "http://example.org/docs"},
        {"index.html", "http://example.org/docs/index.html", "http://example.org/docs"},
        {"index.htm", "http://example.org/index.htm", "http://example.org"},
        {"index.php", "http://example.org/a/index.php?x=1", "http://example.org/a?x=1"},
        {"default.aspx", "http://example.org/Default.aspx", "http://example.org/"},
        {"default.asp", "http://example.org/shop/default.asp", "http://example.org/shop/"},
        {"other document", "http://example.org/main.html", "http://example.org/", false},
        {"dot segments", "http://example.org/a/./b/../c", "http://example.org/a/c"},
        {"dot dot above the root", "http://example.org/../a", "http://example.org/a"},
        {"dot dot at the end", "http://example.org/a/b/..", "http://example.org/a/"},
        {"escaped unreserved", "http://example.org/%7Euser/%41", "http://example.org/~user/A"},
        {"escape hex case", "http://example.org/a%2fb", "http://example.org/a%2Fb"},
        {"escaped slash stays escaped", "http://example.org/a%2Fb", "http://example.org/a/b", false},
        {"path letter case counts", "http://example.org/Page", "http://example.org/page", false},
        {"fragment", "http://example.org/a#top", "http://example.org/a"},
        {"route fragment", "http://example.org/#!/inbox", "http://example.org/", false},
        {"same route", "http://www.example.org/#!/inbox", "https://example.org/#!/inbox"},
        {"tracking parameters", "https://example.org/?utm_source=x&utm_Medium=y&fbclid=1&gclid=2",
         "https://example.org/"},
        {"more tracking parameters",
         "http://example.org/a?dclid=1&msclkid=2&mc_cid=3&mc_eid=4&igshid=5&_ga=6&yclid=7&ref_src=8&id=9",
         "http://example.org/a?id=9"},
        {"parameters sorted", "http://example.org/?b=2&a=1", "http://example.org/?a=1&b=2"},
        {"repeated parameter keeps its order", "http://example.org/?a=2&a=1", "http://example.org/?a=1&a=2",
         false},
        {"other parameters count", "http://example.org/?id=1", "http://example.org/?id=2", false},
        {"empty query", "http://example.org/?", "http://example.org/"},
        {"blanks around", "  http://example.org/a  ", "http://example.org/a"},
        {"user part kept", "http://Ann@example.org/", "http://ann@example.org/", false},
        {"ftp host case", "FTP://FTP.Example.org/Pub", "ftp://ftp.example.org/Pub"},
        {"ftp path case", "ftp://ftp.example.org/Pub", "ftp://ftp.example.org/pub", false},
        {"ftp keeps www", "ftp://www.example.org/", "ftp://example.org/", false},
        {"mailto domain", "MAILTO:Ann@Example.ORG", "mailto:Ann@example.org"},
        {"mailto mailbox case", "mailto:Ann@example.org", "mailto:ann@example.org", false},
        {"no scheme", "Example Notes", "example notes"},
        {"no scheme is not a web address", "www.example.org", "http://www.example.org/", false},
    };
    return cases;
}

TEST(NormalLocationTest, AddressesOfTheSameSiteHaveOneForm) {
    for (const auto& row : sameSiteCases()) {
        const auto first = normalLocation(row.first);
        const auto second = normalLocation(row.second);
        // Rows of the second kind guard against a form that is too coarse, which would offer
        // different pages as duplicates.
        if (row.same) {
            EXPECT_EQ(first, second) << row.name;
        } else {
            EXPECT_NE(first, second) << row.name;
        }
    }
}

TEST(NormalLocationTest, FormsAsWritten) {
    // The first row combines the steps: the scheme, www and :443 go and the host is lowered, b/..
    // cancels out, and index.html goes with its slash, leaving /a. Then utm_source and #top are
    // dropped, %7e becomes ~, and a moves ahead of z. An IPv6 host keeps its brackets and its port
    // 8080. A host without a path gets the slash of the root. A news address and an empty text
    // come back unchanged.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"https://www.Example.org:443/a/b/../index.html?utm_source=x&z=1&a=%7e#top", "example.org/a?a=~&z=1"},
        {"http://[2001:DB8::1]:8080/", "[2001:db8::1]:8080/"},
        {"HTTP://EXAMPLE.ORG", "example.org/"},
        {"Mailto:Ann@Example.org?subject=Hi", "mailto:Ann@example.org?subject=Hi"},
        {"news:comp.lang.c++", "news:comp.lang.c++"},
        {"", ""},
    };
    for (const auto& [location, form] : cases) {
        EXPECT_EQ(normalLocation(location), form) << location;
    }
}

} // namespace
} // namespace qv::locations
