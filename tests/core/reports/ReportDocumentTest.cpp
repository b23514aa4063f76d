/*
 * Runs reports against a store in a temporary directory and checks what ends up on the printed
 * pages. The fixture fills the locations and categories tables, builds a document from a layout
 * and a source, and then asks for pages, which are put together from the session at that moment
 * and not at build time. Texts are found by their position on the page, so the numbers in the
 * expectations follow the report layouts. The later tests need no store: they cover the parsing of
 * sort orders, the wizard's choices kept in an INI file, the list of offered fields and the
 * preview texts.
 */
#include "reports/ReportDocument.h"
#include "FixedPitchMeasure.h"
#include "reports/FixedReports.h"
#include "reports/WizardReport.h"
#include "shell/Dates.h"
#include "shell/IniFile.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/RecordingPresenter.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv::reports {
namespace {

// The pointers are borrowed, so the strings behind them must outlive the call of add. Rating and
// comments have defaults, so a test can leave them out when they play no part.
struct Location {
    const char* location;
    const char* description;
    const char* category;
    int rating = 0;
    const char* comments = "";
};

// The members depend on their order of declaration: the store reports to recorded.errors and the
// session works on the store, so each must be constructed after the one it uses and is destroyed
// before it.
class ReportDocumentTest : public ::testing::Test {
protected:
    test::TestDirectory directory;
    test::RecordingErrors recorded;
    store::Store storeObject{recorded.errors};
    store::Session session{storeObject};
    // Each character is 10 wide, narrow enough that the short texts of these tests are neither cut
    // nor wrapped.
    FixedPitchMeasure measure{10};

    // Printed dates would otherwise follow the locale of the machine, and the wizard test looks
    // for 01.12.2026. The override outlives the fixture object, so TearDown has to take it back
    // for the tests that follow.
    void SetUp() override { shell::overrideShortDateFormat("%d.%m.%Y"); }
    void TearDown() override { shell::overrideShortDateFormat(""); }

    // Stores the locations and their categories in one transaction. It returns void because the
    // ASSERT macros can only be used in a function without a result; a failed one leaves add
    // before the commit.
    void add(const std::vector<Location>& locations) {
        store::TableUse useLocations(session.locations());
        store::TableUse useCategories(session.categories());
        store::Transaction transaction(session);
        for (const auto& location : locations) {
            store::CategoriesRecord category;
            // Several locations may name the same category, so a refused second insert is expected
            // and the result is dropped on purpose.
            category.Category = location.category;
            (void)session.categories().tryInsert(category);
            store::LocationsRecord record;
            record.Location = location.location;
            record.Description = location.description;
            record.Category = location.category;
            record.Rating = location.rating;
            record.Comments = location.comments;
            // The same day for every record; the dereference is fine because 1 December 2026 is a
            // real date and dayNumber gives an empty result only for others.
            record.LastVisit = *shell::dayNumber(2026, 12, 1);
            ASSERT_EQ(session.locations().insert(record), store::StoreResult::Ok) << location.location;
        }
        ASSERT_TRUE(transaction.commit());
    }

    // Adds locations whose text order is also their order of creation: starting at 10000 keeps the
    // numbers at five digits, so site10003 is the fourth record in a report by location.
    void addMany(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back("https://site" + std::to_string(10000 + i) + ".example/");
        }
        // A second loop, because the c_str() pointers may only be taken once names has stopped
        // growing; a reallocation could leave earlier ones dangling.
        std::vector<Location> locations;
        for (const auto& name : names) {
            locations.push_back({name.c_str(), "Site", "News"});
        }
        add(locations);
    }

    // The detail texts at `left` (from the page edge), page by page; with `line`, only those that many
    // thousandths below the top of their detail band, for reports of fixed detail height.
    std::vector<std::string> printed(const ReportDocument& document, int left, int line = -1) {
        const auto& detail = document.layout().detail;
        std::vector<std::string> values;
        for (std::size_t i = 0; i < document.pageCount(); ++i) {
            // Each page is composed anew here, so a change made to the store after the build shows
            // in the result.
            for (const auto& text : document.page(session, measure, i).texts) {
                // The remainder removes the whole records above this one. With bands 510 high, a
                // text 729 below the top of the first band is at 729 % 510 = 219 in its own, the
                // second line of the second record.
                const bool onLine = line < 0 || (text.top - detail.top) % detail.height == line;
                // The two limits on top keep out column headings, which can share a left edge with
                // the details, and the footer below 9000.
                if (text.left == left && text.top >= detail.top && text.top < 9000 && onLine) {
                    // Only the first line of a wrapped text is taken, and a blank field counts as
                    // an empty string, so the number of values still matches the number of
                    // records.
                    values.push_back(text.lines.empty() ? "" : text.lines.front());
                }
            }
        }
        return values;
    }

    // Builds one of the fixed reports to its end. It uses EXPECT because a function that returns a
    // value cannot contain ASSERT, so after a failed build the caller still receives the document.
    ReportDocument built(FixedReport report) {
        ReportDocument document(fixedReportLayout(report), fixedReportSource(report));
        EXPECT_EQ(document.build(session, measure), ReportDocument::Outcome::Complete);
        return document;
    }
};

TEST_F(ReportDocumentTest, FixedReportsFollowTheirKeys) {
    // The records are chosen for their ties: three descriptions differ at most in letter case, and
    // so do three categories. By rating, c leads with 9, then a, e and b share 5; a and e also
    // share "alpha", so the location puts a before e, and b follows with "Beta".
    add({{"https://b.example/", "Beta", "News", 5},
         {"https://a.example/", "alpha", "Tools", 5},
         {"https://c.example/", "Alpha", "news", 9},
         {"https://d.example/", "", "Tools", 1},
         {"https://e.example/", "alpha", "News", 5}});
    // Band left 1000 + the location's 52.
    EXPECT_EQ(printed(built(FixedReport::Location), 1052),
              (std::vector<std::string>{"https://a.example/", "https://b.example/", "https://c.example/",
                                        "https://d.example/", "https://e.example/"}));
    // Highest rating first, then description, then location.
    EXPECT_EQ(printed(built(FixedReport::Rating), 1052),
              (std::vector<std::string>{"https://c.example/", "https://a.example/", "https://e.example/",
                                        "https://b.example/", "https://d.example/"}));
    // Category, then description (not location): letter case ignored in both.
    EXPECT_EQ(printed(built(FixedReport::Category), 1052),
              (std::vector<std::string>{"https://c.example/", "https://e.example/", "https://b.example/",
                                        "https://d.example/", "https://a.example/"}));
    // A blank description is printed too, first; the location is on the second line.
    EXPECT_EQ(printed(built(FixedReport::Description), 1052, 219),
              (std::vector<std::string>{"https://d.example/", "https://a.example/", "https://c.example/",
                                        "https://e.example/", "https://b.example/"}));
}

TEST_F(ReportDocumentTest, CategoriesReportWrapsItsDescriptions) {
    add({{"https://a.example/", "A", "Zebra"}, {"https://b.example/", "B", "apple"}});
    {
        // The inner block ends the use of the table before the report is built. The update needs
        // the stored record, so it is fetched by its key first; only the key field of wanted is
        // filled in.
        store::TableUse use(session.categories());
        store::CategoriesRecord record;
        store::CategoriesRecord wanted;
        wanted.Category = "Zebra";
        ASSERT_EQ(session.categories().fetch(store::CategoriesKeys::K_Category, wanted, record),
                  store::StoreResult::Ok);
        record.Description = std::string(600, 'x'); // 351 characters of 10 to a line
        ASSERT_EQ(session.categories().update(record), store::StoreResult::Ok);
    }
    const auto document = built(FixedReport::Categories);
    // Letter case is ignored here as well: in plain byte order "Zebra" would come before "apple".
    EXPECT_EQ(printed(document, 1052), (std::vector<std::string>{"apple", "Zebra"}));
    const auto page = document.page(session, measure, 0);
    // 3427 is the band's left 1000 plus the description's 2427. The category "apple" comes first
    // and has no description, so its empty block has to be skipped to reach the one for "Zebra",
    // whose 600 characters make lines of 351 and 249.
    const auto block = std::find_if(page.texts.begin(), page.texts.end(), [](const PrintedText& text) {
        return text.left == 3427 && !text.lines.empty();
    });
    ASSERT_NE(block, page.texts.end());
    EXPECT_EQ(block->lines.size(), 2u);
}

TEST_F(ReportDocumentTest, StoppedRunKeepsThePagesItMade) {
    // More than 512 records, so that there is still something left to read when the run is
    // stopped.
    addMany(600);
    ReportDocument document(fixedReportLayout(FixedReport::Location),
                            fixedReportSource(FixedReport::Location));
    std::size_t lastRows = 0;
    // Starts below the lowest possible share, so a first report of 0 counts as rising too. That
    // lastDone ends above 0 proves the progress hook was called.
    double lastDone = -1;
    bool monotonic = true;
    // The hooks share lastRows by reference: progress stores the count and keepGoing refuses once
    // it has reached 256. The expected 512 rows show that the first look, at 256, still sees a
    // smaller count, so the run ends at the second.
    const ReportDocument::BuildHooks hooks{.keepGoing = [&lastRows] { return lastRows < 256; },
                                           .progress =
                                               [&](std::size_t rows, double done) {
                                                   monotonic = monotonic && done >= lastDone && done <= 1;
                                                   lastRows = rows;
                                                   lastDone = done;
                                               }};
    EXPECT_EQ(document.build(session, measure, hooks), ReportDocument::Outcome::Stopped);
    EXPECT_TRUE(monotonic);
    EXPECT_GT(lastDone, 0);
    EXPECT_EQ(document.rowCount(), 512u); // it looks every 256 records
    EXPECT_EQ(document.pageCount(), 37u); // 36 full pages of 14 and one of 8
    // Page indexes start at 0, so 36 is the last of the 37 pages: 36 * 14 = 504 records come
    // before it and 8 are left.
    EXPECT_EQ(document.page(session, measure, 36).rowCount, 8u);
}

TEST_F(ReportDocumentTest, DeletedRecordLeavesAGapOnItsPage) {
    addMany(20);
    // Built before the removal on purpose: the division into pages is settled by the build and
    // must not move afterwards.
    const auto document = built(FixedReport::Location);
    {
        store::TableUse use(session.locations());
        store::LocationsRecord wanted;
        wanted.Location = "https://site10003.example/";
        store::LocationsRecord record;
        ASSERT_EQ(session.locations().fetch(store::LocationsKeys::K_Location, wanted, record),
                  store::StoreResult::Ok);
        ASSERT_EQ(session.locations().remove(record), store::StoreResult::Ok);
    }
    // The removed record was the fourth of the 14 on the first page. Nothing moves up from the
    // second page, which keeps its 6 records and still starts at row 14.
    EXPECT_EQ(document.page(session, measure, 0).rowCount, 13u);
    const auto second = document.page(session, measure, 1);
    EXPECT_EQ(second.rowCount, 6u);
    EXPECT_EQ(second.firstRow, 14u);
}

TEST_F(ReportDocumentTest, WizardReportPrintsTheFilteredRecordsInTheComposedOrder) {
    add({{"https://a.example/", "A", "News", 3, "zz"},
         {"https://b.example/", "B", "News", 7, "Yy"},
         {"https://c.example/", "C", "Tools", 9, "xx"}});
    // A column may be given by its description, as "Last Visit", or by its field name, as
    // "URL:Comments".
    const auto fields = WizardChoices{.columns = {"Location", "Last Visit", "URL:Comments"}}.fields();
    ASSERT_EQ(fields.size(), 3u);
    store::TableUse use(session.locations());
    // Each side of the OR has records of its own: a and b pass by their category, which UPPER
    // makes equal to 'NEWS', and c only by its rating of 9.
    const auto filter = locationFilter(session, "UPPER(URL:Category) = 'NEWS' OR URL:Rating > 8");
    ASSERT_TRUE(filter.ok());
    // With UPPER the order is xx, Yy, zz. Without it "Yy" would come first, since capitals precede
    // small letters in byte order.
    const auto order = parseOrder("UPPER(URL:Comments)");
    ASSERT_TRUE(order.ok());
    ReportDocument document(wizardLayout(fields, "My list", "18.12.2026", measure),
                            wizardSource(fields, filter.value(), order.value()));
    ASSERT_EQ(document.build(session, measure), ReportDocument::Outcome::Complete);
    // The location and the comments both start at the left edge, 1000, on different lines of the
    // record, so the two alternate in the result.
    EXPECT_EQ(printed(document, 1000),
              (std::vector<std::string>{"https://c.example/", "xx", "https://b.example/", "Yy",
                                        "https://a.example/", "zz"}));
    const auto page = document.page(session, measure, 0);
    std::vector<std::string> header;
    for (const auto& text : page.texts) {
        // Whatever lies above the first detail belongs to the header. In this report that includes
        // the page number, which the fixed reports print in the footer.
        if (text.top < document.layout().detail.top) {
            header.push_back(text.lines.empty() ? "" : text.lines.front());
        }
    }
    EXPECT_EQ(header, (std::vector<std::string>{"Internet Locations (URLs)", "18.12.2026", "My list",
                                                "Page    1", "Location", "Last Visit", "Comments"}));
    // Location and last visit share the first line, the comments have the second to themselves.
    const auto visit = std::find_if(page.texts.begin(), page.texts.end(), [](const PrintedText& text) {
        return !text.lines.empty() && text.lines.front() == "01.12.2026";
    });
    ASSERT_NE(visit, page.texts.end());
    EXPECT_EQ(visit->left, 1000 + 4010 + 60);
}

TEST(ReportOrderTest, ReadsOrderExpressions) {
    struct Case {
        const char* expression;
        // In a term the field name comes first, then whether the order is descending, then whether
        // letter case is ignored; {"URL:Custom1"} leaves both flags off.
        std::vector<OrderTerm> terms;
        const char* sql;
    };
    // The Id always closes the SQL, so records with equal keys keep a definite order, and an empty
    // expression sorts by it alone. UPPER becomes a _key column for location and description and a
    // call of qv_fold for comments, and is dropped for the date, where letter case means nothing.
    // Field names are recognised in any case and returned in their standard spelling.
    const Case cases[] = {
        {"", {}, "T.Id"},
        {"UPPER(URL:Location)", {{"URL:Location", false, true}}, "T.Location_key, T.Id"},
        {"-URL:Rating, upper( url:description )",
         {{"URL:Rating", true, false}, {"URL:Description", false, true}},
         "T.Rating DESC, T.Description_key, T.Id"},
        {"-UPPER(URL:Comments),URL:Custom1",
         {{"URL:Comments", true, true}, {"URL:Custom1"}},
         "qv_fold(T.Comments) DESC, T.Custom1, T.Id"},
        {"UPPER(URL:LastVisit)", {{"URL:LastVisit"}}, "T.LastVisit, T.Id"},
    };
    for (const auto& test : cases) {
        const auto terms = parseOrder(test.expression);
        ASSERT_TRUE(terms.ok()) << test.expression << ": " << terms.error().text();
        EXPECT_EQ(terms.value(), test.terms) << test.expression;
        EXPECT_EQ(orderSql(terms.value()), test.sql) << test.expression;
    }
    // The offered choices must be written exactly as orderText would write them, since the text
    // has to survive the way through parseOrder and back.
    for (const auto& choice : sortChoices()) {
        const auto terms = parseOrder(choice.order);
        ASSERT_TRUE(terms.ok()) << choice.order;
        EXPECT_EQ(orderText(terms.value()), choice.order);
    }
    EXPECT_EQ(parseOrder("URL:Colour").error().text(), "Character 1: unknown field URL:Colour");
    EXPECT_EQ(parseOrder("URL:Rating,UPPER(URL:Keyword").error().text(), "Character 12: expected ')'");
    EXPECT_EQ(parseOrder("URL:Rating,,URL:Keyword").error().text(), "Character 12: expected a field");
    // The password, for one, may be ordered on; a table column name that is no field may not.
    EXPECT_TRUE(parseOrder("URL:Password").ok());
    EXPECT_FALSE(parseOrder("URL:Id").ok());
}

TEST(WizardChoicesTest, RememberedChoicesComeBack) {
    test::TestDirectory directory;
    const shell::IniFile ini(directory.path() / "QUORVA.INI");
    // Nothing has been written to the file yet, so these are the defaults.
    const WizardChoices defaults = WizardChoices::read(ini);
    EXPECT_EQ(defaults.columns,
              (std::vector<std::string>{"URL:Location", "URL:Description", "URL:Category", "URL:Rating"}));
    EXPECT_EQ(defaults.order, "UPPER(URL:Location)");

    // Two of these values do not come back as they were: the report text is limited to 40 of its
    // 45 characters, and the line break in the query returns as a blank.
    const WizardChoices chosen{.columns = {"URL:Comments", "URL:Rating"},
                               .order = "-URL:Rating",
                               .reportText = std::string(45, 'r'),
                               .query = "URL:Rating > 3\nAND URL:Rating < 9"};
    ASSERT_TRUE(chosen.write(ini));
    const auto read = WizardChoices::read(ini);
    EXPECT_EQ(read.columns, chosen.columns);
    EXPECT_EQ(read.order, "-URL:Rating");
    EXPECT_EQ(read.reportText, std::string(40, 'r'));
    EXPECT_EQ(read.query, "URL:Rating > 3 AND URL:Rating < 9");
    // Unknown and repeated names are passed over.
    const WizardChoices odd{.columns = {"Rating", "URL:Colour", "url:rating", "Moved To"}};
    // Rating and Moved To remain: "URL:Colour" is no field, and "url:rating" names Rating a second
    // time.
    EXPECT_EQ(odd.fields().size(), 2u);
}

TEST(WizardFieldsTest, OfferedInTheOrderOfTheirDescriptions) {
    std::vector<std::string> descriptions;
    for (const auto& field : wizardFields()) {
        descriptions.push_back(field.description);
    }
    EXPECT_EQ(descriptions,
              (std::vector<std::string>{"Category", "Comments", "Custom 1", "Custom 2", "Custom 3",
                                        "Description", "Keyword", "Last Validated", "Last Visit", "Location",
                                        "Moved To", "Password", "Rating", "User Name", "Validated"}));
    // The fields are pointers to characters, so STREQ is needed to compare the text and not the
    // addresses.
    EXPECT_STREQ(sortableFields().front().name, "URL:Category");
    EXPECT_STREQ(sortableFields().back().name, "URL:Validated");
}

TEST(PreviewTextsTest, TextsComeFromTheIniFileOrTheirDefaults) {
    test::TestDirectory directory;
    const shell::IniFile ini(directory.path() / PreviewTexts::FileName);
    EXPECT_EQ(PreviewTexts::read(ini).nothingToPreviewText, "Nothing to Preview.");
    // Unlike WizardChoices::write, this call gives a result that tests false when it succeeds; the
    // text read back below shows that the value was stored.
    ASSERT_FALSE(ini.write("DISPLAY STRINGS 2.0", "NothingToPrvwText", "Rien|du tout"));
    const auto texts = PreviewTexts::read(ini);
    // read returns the text with its bar, and only lines turns the bar into a line break. The
    // title below was not written, so it keeps its default although the file now exists.
    EXPECT_EQ(PreviewTexts::lines(texts.nothingToPreviewText), "Rien\ndu tout");
    EXPECT_EQ(texts.progressTitle, "Generating Report");
    EXPECT_EQ(PreviewTexts::lines(texts.partialText),
              "Report Cancellation Requested!\n\nPreview Report generated so far?");
}

} // namespace
} // namespace qv::reports
