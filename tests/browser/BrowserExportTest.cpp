/*
 * Runs the HTML export and checks its pages in a real headless Chromium, by the links, titles and
 * frames the browser ends up with. SetUp adds locations whose names and addresses hold quotes,
 * ampersands and script markup, and writes the probe page. After a test has run the export, open()
 * starts Chromium on the probe page with the exported file's name behind the hash. The probe
 * writes an encoded list into its pre element, runChromium returns the dumped document, and open()
 * decodes the list into a PageView.
 */
#include "ExportFixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

extern char** environ;

namespace qv::exporting {
namespace {

namespace fs = std::filesystem;

constexpr const char* ChromiumPath = "/usr/bin/chromium";

// Loads the export into a frame of its own and lists what a reader would meet: every frame with its
// address and document title, and every link with its text, each field encoded so that nothing in it
// can be mistaken for the markup around the list.
constexpr const char* ProbePage = R"(<html><body><iframe id="page" width="1000" height="700"></iframe>
<pre id="out"></pre>
<script>
var errors = [];
window.onerror = function (message) { errors.push(message); };
function describe(name, win, out) {
  var doc = win.document;
  out.push(['DOCUMENT', name, win.location.href, doc.title].map(encodeURIComponent).join(' '));
  out.push(['TEXT', name, doc.body ? doc.body.innerText.trim() : ''].map(encodeURIComponent).join(' '));
  var links = doc.getElementsByTagName('a');
  for (var i = 0; i < links.length; ++i) {
    var href = links[i].getAttribute('href');
    if (href !== null) {
      out.push(['LINK', name, href, links[i].textContent].map(encodeURIComponent).join(' '));
    }
  }
  for (var j = 0; j < win.frames.length; ++j) {
    describe(win.frames[j].name, win.frames[j], out);
  }
}
var frame = document.getElementById('page');
frame.addEventListener('load', function () {
  var out = [];
  describe('top', frame.contentWindow, out);
  errors.forEach(function (e) { out.push('ERROR ' + encodeURIComponent(e)); });
  document.getElementById('out').textContent = out.join('\n');
});
frame.src = location.hash.substring(1);
</script></body></html>)";

// Undoes the probe's encodeURIComponent: "a%20b" becomes "a b", and a character of several UTF-8
// bytes comes back byte by byte. A percent sign must be followed by two hex digits, as that
// function guarantees, since stoi throws on anything else.
std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

struct Link {
    std::string frame;
    std::string href;
    std::string text;
    // The order std::set needs. Links equal in all three fields count as one, so the size of a set
    // tells how many different links there are.
    friend bool operator<(const Link& a, const Link& b) {
        return std::tie(a.frame, a.href, a.text) < std::tie(b.frame, b.href, b.text);
    }
};

// What the browser made of one exported file. The maps are keyed by frame name, with "top" for the
// page itself; errors keeps whole lines, still encoded.
struct PageView {
    std::map<std::string, std::string> documents; // frame name -> address
    std::map<std::string, std::string> titles;
    std::map<std::string, std::string> texts;
    std::set<Link> links;
    std::vector<std::string> errors;
};

// Runs Chromium without a shell and returns what it writes to standard output.
std::string runChromium(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, and it gives up the read end,
    // which only the parent uses.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // Chromium's messages on standard error are dropped, so that they do not clutter the test's
    // own output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        // posix_spawn wants pointers to non-const characters. They point into the strings of the
        // caller's vector, which outlives the call, and the list has to end with a null pointer.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, ChromiumPath, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to close its write end before it reads; otherwise the pipe never reports its
    // end and the loop below would wait forever.
    close(pipeEnds[1]);
    std::string output;
    char buffer[65536];
    // Reads until the pipe ends, in pieces of up to 64 KiB. When the start failed there is nothing
    // to read and the result stays empty.
    for (ssize_t got; started == 0 && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    if (started == 0) {
        int status = 0;
        // Collects the ended child so that it does not remain a zombie. Its exit status is not
        // used: a run that brought no list is noticed in open().
        waitpid(pid, &status, 0);
    }
    return output;
}

class BrowserExportTest : public ExportFixture {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so machines without Chromium
        // report skipped tests, not failures.
        if (!fs::exists(ChromiumPath)) {
            GTEST_SKIP() << "no " << ChromiumPath;
        }
        for (const auto* name : {"_Before All", "_After All", "Books", "News"}) {
            addCategory(name);
        }
        // Fragments of the two underscore categories and of single categories are mixed, so that
        // the pages are checked with replaced titles and inserted markup in them.
        addFragment("_Before All", "Replace Title", "Our Links");
        addFragment("_Before All", "Before Category", "<!-- generated list -->");
        addFragment("_After All", "After Category", "<p>That is all.</p>");
        addFragment("Books", "Replace Title", "Good Reads");
        addFragment("News", "Before Category Title", "<em>");
        addFragment("News", "After Category Title", "</em>");
        addLocation("Books", "http://books.example/a", "Alpha Books", 5, "A big shop");
        // A location without a name: its address is expected as the link text.
        addLocation("Books", "http://books.example/b?x=1&y=\"2\"", "", 0);
        // The address tries to close its attribute and start a script. If it were written
        // unescaped, the link would be cut short and the number of links or errors would change.
        addLocation("Books", "http://books.example/c\"><script>alert(1)</script>", "Tricky address");
        addLocation("News", "http://news.example/", "Daily news", 3);
        addLocation("News", "https://news.example/sport", "Sport, \"live\"", 2);
        // The address and link text expected for each location, in plain form, because the probe
        // reports what the browser has already unescaped.
        m_locations = {{"http://books.example/a", "Alpha Books"},
                       {"http://books.example/b?x=1&y=\"2\"", "http://books.example/b?x=1&y=\"2\""},
                       {"http://books.example/c\"><script>alert(1)</script>", "Tricky address"},
                       {"http://news.example/", "Daily news"},
                       {"https://news.example/sport", "Sport, \"live\""}};
        // The relative names have to land in the test directory, since open() refers to both by
        // their full path there.
        fs::create_directory("profile");
        std::ofstream("probe.html") << ProbePage;
    }

    // Loads `file`, a name relative to the probe page, and returns what the probe listed. Access
    // between files must be allowed explicitly, because Chromium otherwise treats two file
    // addresses as different origins and the probe could not look into the frame.
    PageView open(const std::string& file) {
        std::vector<std::string> arguments = {"chromium",
                                              "--headless",
                                              "--disable-gpu",
                                              "--disable-quic",
                                              "--no-first-run",
                                              "--disable-background-networking",
                                              "--disable-component-update",
                                              "--disable-sync",
                                              "--user-data-dir=" + (directory.path() / "profile").string(),
                                              "--allow-file-access-from-files",
                                              "--dump-dom",
                                              "file://" + (directory.path() / "probe.html").string() + "#" +
                                                  file};
        // Chromium refuses to start as root with its sandbox on. The switch goes behind the first
        // element, which is the program name.
        if (geteuid() == 0) {
            arguments.insert(arguments.begin() + 1, "--no-sandbox");
        }
        const auto dom = runChromium(arguments);
        const auto begin = dom.find("<pre id=\"out\">");
        const auto end = dom.find("</pre>");
        EXPECT_NE(begin, std::string::npos) << dom;
        PageView view;
        // Without the list the failure is already recorded for a missing start, and the view stays
        // empty.
        if (begin == std::string::npos || end == std::string::npos) {
            return view;
        }
        // The opening tag is 14 characters long, so the text between the tags starts at begin +
        // 14. Encoding leaves no angle bracket or ampersand in it that the dump would have to
        // escape.
        for (const auto& line : linesOf(dom.substr(begin + 14, end - begin - 14))) {
            std::vector<std::string> fields;
            std::istringstream words(line);
            // Fields are split at blanks, which is possible because a blank inside a field is
            // written as %20.
            for (std::string word; words >> word;) {
                fields.push_back(percentDecoded(word));
            }
            if (fields.size() >= 3 && fields[0] == "DOCUMENT") {
                view.documents[fields[1]] = fields[2];
                // An empty last field leaves no word behind: a document without a title gives
                // three fields instead of four. Texts and link texts are treated alike.
                view.titles[fields[1]] = fields.size() > 3 ? fields[3] : "";
            } else if (fields.size() >= 2 && fields[0] == "TEXT") {
                view.texts[fields[1]] = fields.size() > 2 ? fields[2] : "";
            } else if (fields.size() >= 3 && fields[0] == "LINK") {
                view.links.insert({fields[1], fields[2], fields.size() > 3 ? fields[3] : ""});
            } else if (!fields.empty() && fields[0] == "ERROR") {
                view.errors.push_back(line);
            }
        }
        return view;
    }

    // Address and text must both match, in the given frame, for each location that SetUp added.
    void expectEveryLocation(const PageView& view, const std::string& frame) {
        for (const auto& [href, text] : m_locations) {
            EXPECT_EQ(view.links.count({frame, href, text}), 1u) << frame << ": " << href;
        }
    }

    std::vector<std::pair<std::string, std::string>> m_locations;
};

TEST_F(BrowserExportTest, TableAndSimpleListsShowEveryLocationAsALink) {
    for (const auto* type : {HtmlTable, HtmlSimple}) {
        auto chosen = settings(type);
        chosen.siteInfo = chosen.rating = true;
        ASSERT_EQ(run(chosen).status, ExportOutcome::Status::Finished);
        const auto view = open("sites.htm");
        EXPECT_TRUE(view.errors.empty()) << type;
        // One document means that the list is a single page without frames.
        EXPECT_EQ(view.documents.size(), 1u) << type;
        EXPECT_EQ(view.titles.at("top"), "Our Links") << type;
        expectEveryLocation(view, "top");
        EXPECT_EQ(view.links.count({"top", "#URLIndex", "Jump to Index"}), 1u) << type;
        EXPECT_EQ(view.links.count({"top", "#URL1", "Books"}), 1u) << type;
        EXPECT_EQ(view.links.count({"top", "#URL2", "News"}), 1u) << type;
        // The five locations, the jump to the index and the two category links make eight.
        EXPECT_EQ(view.links.size(), m_locations.size() + 3) << type; // nothing broke out of an attribute
    }
}

TEST_F(BrowserExportTest, FrameSetShowsContentsMainAndBanner) {
    ASSERT_EQ(run(settings(HtmlFrame)).status, ExportOutcome::Status::Finished);
    const auto view = open("sites.htm");
    EXPECT_TRUE(view.errors.empty());
    const auto url = [this](const char* file) { return "file://" + (directory.path() / file).string(); };
    // Comparing the whole map also proves that there are no frames beyond these four.
    EXPECT_EQ(view.documents, (std::map<std::string, std::string>{{"top", url("sites.htm")},
                                                                  {"contents", url("sites_c.htm")},
                                                                  {"main", url("sites_m.htm")},
                                                                  {"banner", url("sites_b.htm")}}));
    // The contents page opens its title before its head, so the title reads "<head>…"; a frame's title
    // is not shown, and the base target after it still sends the links to the main frame.
    EXPECT_EQ(view.titles.at("contents"), "<head>Table of Contents");
    // The title joins the replacement from "_Before All" with the category's name; the replacement
    // that Books has of its own does not appear here.
    EXPECT_EQ(view.titles.at("main"), "Our Links - Books");
    // The first category's page is also the one the main frame starts with; the second category
    // has a numbered page.
    EXPECT_EQ(view.links.count({"contents", "sites_m.htm", "Books"}), 1u);
    EXPECT_EQ(view.links.count({"contents", "sites_1.htm", "News"}), 1u);
    EXPECT_EQ(view.links.count({"main", "http://books.example/a", "Alpha Books"}), 1u);
    EXPECT_EQ(view.texts.at("banner"), "Quorvane Pro");

    // Every location is on the category page that the contents link leads to.
    PageView pages;
    for (const auto* page : {"sites_m.htm", "sites_1.htm"}) {
        const auto pageView = open(page);
        EXPECT_TRUE(pageView.errors.empty()) << page;
        for (const auto& link : pageView.links) {
            // Opened alone, each page calls its frame "top". One common name merges the links of
            // both pages into a set that can be checked as a whole.
            pages.links.insert({"pages", link.href, link.text});
        }
    }
    expectEveryLocation(pages, "pages");
    // Together the category pages hold the five locations and no other link.
    EXPECT_EQ(pages.links.size(), m_locations.size());
}

} // namespace
} // namespace qv::exporting
