/*
 * Gives the export tests a store with known contents, a fixed time and short ways to run an export
 * and read back its files. Records go through the same session that the export later reads, so a
 * test adds its data first, then adjusts the result of settings and passes it to run. The sample
 * collection gathers the awkward inputs in one place, and tests that count or compare output
 * depend on its exact contents.
 */
#pragma once

#include "export/ExportFile.h"
#include "shell/Dates.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/RecordingPresenter.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::exporting {

// Binary mode keeps line endings as written, so comparisons are byte for byte. A file that cannot
// be opened gives an empty string, the same as an empty file.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A newline at the end adds no empty line: "a\nb\n" gives two lines, while "a\n\nb" gives three. A
// carriage return stays in its line.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A fresh directory with a store, one session and a clock pinned to 18 December 2026.
class ExportFixture : public ::testing::Test {
protected:
    // The order of these members matters. The store is built on the error recorder and the session
    // on the store, and destruction runs backwards, so the session goes before the store and the
    // directory goes last.
    test::TestDirectory directory;
    test::RecordingErrors recorded;
    store::Store storeObject{recorded.errors};
    store::Session session{storeObject};
    shell::FixedClock clock{*shell::dayNumber(2026, 12, 18), shell::timeOfDay(9, 30)};

    void addCategory(const std::string& name) {
        auto& categories = session.categories();
        store::TableUse use(categories);
        // A failed ASSERT leaves just this helper; the calling test carries on, with the name in
        // the message.
        store::CategoriesRecord record;
        record.Category = name;
        ASSERT_EQ(categories.insert(record), store::StoreResult::Ok) << name;
    }

    void addLocation(const std::string& category, const std::string& location, const std::string& description,
                     int rating = 0, const std::string& siteInfo = {}) {
        auto& locations = session.locations();
        store::TableUse use(locations);
        store::LocationsRecord record;
        record.Category = category;
        record.Location = location;
        record.Description = description;
        record.Rating = rating;
        record.SiteInfo = siteInfo;
        ASSERT_EQ(locations.insert(record), store::StoreResult::Ok) << location;
    }

    void addFragment(const std::string& category, const std::string& type, const std::string& html) {
        auto& fragments = session.catHtml();
        store::TableUse use(fragments);
        store::CatHtmlRecord record;
        record.Category = category;
        record.TypeOfHTML = type;
        record.HTMLtoAdd = html;
        ASSERT_EQ(fragments.insert(record), store::StoreResult::Ok) << category << " / " << type;
    }

    // A small collection with fragments of every type, the two special categories, a special category
    // that holds a location, a category without locations, a blank description, an address with a
    // quote and an ampersand, and commas and quotes inside fields.
    void addSampleCollection() {
        // The names are added out of alphabetical order, so sorted output cannot come from the
        // order of insertion. "Empty" gets no location below.
        for (const auto* name : {"_Before All", "_After All", "Books", "News", "Music", "Empty"}) {
            addCategory(name);
        }
        addFragment("_Before All", "Replace Title", "My Links");
        addFragment("_Before All", "Before Category", "<!-- before all: before category -->");
        addFragment("_Before All", "After Category", "<body bgcolor=\"#ffffee\">");
        addFragment("_After All", "Before Category", "<p>after all, before category</p>");
        addFragment("_After All", "After Category Title", "<p>after all, after category title</p>");
        addFragment("Books", "Replace Title", "Good Reads");
        addFragment("Books", "Before Category", "<!-- books: before category -->");
        addFragment("Books", "Before Category Title", "<em>");
        addFragment("Books", "After Category Title", "</em>");
        addFragment("Books", "After Category", "<!-- books: after category -->");
        addFragment("News", "After Category", "<!-- news: after category -->");

        // These five locations are the total that the site list test expects from an export, the
        // one in "_Before All" included.
        addLocation("Books", "http://books.example/a", "Alpha Books", 5, "A big shop");
        addLocation("Books", "http://books.example/b?x=1&y=\"2\"", "", 0);
        addLocation("News", "http://news.example/", "Daily, \"quoted\" news", 3, "info, with \"comma\"");
        addLocation("Music", "http://music.example/", "Tunes", -2);
        addLocation("_Before All", "http://before.example/", "Before section link", 1);
    }

    // The file name is not derived from the type, so a caller that wants another extension passes
    // it. Fields not set here keep the defaults of ExportSettings.
    ExportSettings settings(const std::string& type, const std::string& fileName = "sites.htm") const {
        ExportSettings result;
        result.fileName = fileName;
        result.type = type;
        result.categories = AllCategories;
        return result;
    }

    // Builds a new ExportFile for each call, so nothing but the session, the clock and the files
    // on disk carries over between runs.
    ExportOutcome run(const ExportSettings& chosen, ExportHooks hooks = {}) {
        return ExportFile(session, chosen, clock, std::move(hooks)).run();
    }
};

} // namespace qv::exporting
