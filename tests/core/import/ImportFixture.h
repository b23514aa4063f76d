/*
 * Gives the import tests a data directory, a store with one open session, and helpers that flatten
 * stored records and shown messages into strings that compare easily. A test writes its input,
 * runs the import on the session and reads the result back through the same session. File names
 * are used as given, so bare names resolve against the working directory.
 */
#pragma once

#include "import/ImportFile.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/RecordingPresenter.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace qv::import {

// The stored locations in the order they were added.
inline std::vector<store::LocationsRecord> storedInOrderAdded(store::Session& session) {
    auto& locations = session.locations();
    store::TableUse use(locations);
    std::vector<store::LocationsRecord> records;
    auto cursor = locations.read({.key = store::LocationsKeys::K_Category});
    store::LocationsRecord record;
    while (cursor.next(record)) {
        records.push_back(record);
    }
    // The cursor returns records in category order, which would put a later link in "A" before an
    // earlier one in "B". Sorting by row id restores the order of insertion that the expected rows
    // are written in.
    std::sort(records.begin(), records.end(),
              [](const auto& a, const auto& b) { return a.identity.rowId < b.identity.rowId; });
    return records;
}

// A fresh data directory with a store, and helpers to write an input file and run an import on it.
class ImportFixture : public ::testing::Test {
protected:
    // The order of these members matters: the store is built from recording.errors and the session
    // from the store, and they are destroyed in reverse.
    test::TestDirectory directory;
    test::RecordingErrors recording;
    store::Store store{recording.errors};
    store::Session session{store};

    static void writeFile(const std::string& name, const std::string& content) {
        // Binary mode keeps CR LF and NUL bytes exactly as the test wrote them. The temporary
        // stream closes at the end of the statement, so the file is complete before an import
        // opens it.
        std::ofstream(name, std::ios::binary) << content;
    }

    ImportOutcome importFile(const std::string& name, const std::string& kind = HtmlDocument,
                             const std::string& method = MakeBestGuess, ImportHooks hooks = {},
                             const std::string& selected = {}) {
        return ImportFile(session, {name, kind, method, selected}, std::move(hooks)).run();
    }

    ImportOutcome importText(const std::string& content, const std::string& kind = HtmlDocument,
                             const std::string& method = MakeBestGuess, ImportHooks hooks = {}) {
        // Each call overwrites the same file, but records from earlier calls stay in the store.
        writeFile("input.htm", content);
        return importFile("input.htm", kind, method, std::move(hooks));
    }

    std::vector<store::LocationsRecord> stored() { return storedInOrderAdded(session); }

    // location|description|category|site info|keyword|rating of every stored location, in the order added.
    std::vector<std::string> rows() {
        std::vector<std::string> lines;
        for (const auto& r : stored()) {
            lines.push_back(r.Location.str() + "|" + r.Description.str() + "|" + r.Category.str() + "|" +
                            r.SiteInfo.str() + "|" + r.Keyword.str() + "|" + std::to_string(r.Rating));
        }
        return lines;
    }

    // Names come in key order, not in the order they were added.
    std::vector<std::string> categoryNames() {
        auto& categories = session.categories();
        store::TableUse use(categories);
        std::vector<std::string> names;
        auto cursor = categories.read({.key = store::CategoriesKeys::K_Category});
        store::CategoriesRecord record;
        while (cursor.next(record)) {
            names.push_back(record.Category.str());
        }
        return names;
    }

    void addCategory(const std::string& name) {
        auto& categories = session.categories();
        store::TableUse use(categories);
        store::CategoriesRecord record;
        record.Category = name;
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(categories.insert(record), store::StoreResult::Ok);
    }

    // Covers the messages since the presenter was last cleared, oldest first.
    std::vector<std::string> captions() const {
        std::vector<std::string> shown;
        for (const auto& box : recording.presenter.shown()) {
            shown.push_back(box.caption + ": " + box.text);
        }
        return shown;
    }
};

} // namespace qv::import
