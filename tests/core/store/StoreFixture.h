/*
 * Gives the store tests their common setup and short calls for filling and reading tables. The
 * members depend on their declaration order: the store reports to the recorder and the session
 * works on the store, so each must outlive the next. The helpers take a table from the current
 * session and hold a TableUse while they work on it, and captions() reads what the recorder has
 * gathered, which a reopen does not replace. Both reopen calls replace the session, so table
 * references taken before them must not be used afterwards.
 */
#pragma once

#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/RecordingPresenter.h"
#include "support/TestDirectory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

// A fresh directory with a store and one session in it; every message is recorded.
class StoreFixture : public ::testing::Test {
protected:
    TestDirectory directory;
    RecordingErrors recorded;
    std::unique_ptr<store::Store> storeObject = std::make_unique<store::Store>(recorded.errors);
    std::unique_ptr<store::Session> session = std::make_unique<store::Session>(*storeObject);

    // A new store object and session, as in a new run of the program.
    void reopen(store::StoreOptions options = {}) {
        // The session was built on the old store, so it goes before the assignment below destroys
        // that store.
        session.reset();
        storeObject = std::make_unique<store::Store>(recorded.errors, std::move(options));
        session = std::make_unique<store::Session>(*storeObject);
    }

    // A new run after one that opened the data file and ended without closing it, as when killed.
    void reopenAfterUncleanRun(store::StoreOptions options = {}) {
        session.reset();
        // The store goes too, so the forked child does not start with a copy of a live one.
        storeObject.reset();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RecordingErrors errors;
            store::Store store(errors.errors, options);
            store::Session running(store);
            store::TableUse use(running.locations());
            // _Exit runs no destructors, so the table, session and store do not get closed; the
            // exit status tells the parent whether the open worked.
            std::_Exit(running.locations().ensureOpen() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        reopen(std::move(options));
    }

    std::vector<std::string> captions() const {
        std::vector<std::string> result;
        for (const auto& box : recorded.presenter.shown()) {
            result.push_back(box.caption);
        }
        return result;
    }

    void addCategory(const std::string& name) {
        auto& categories = session->categories();
        store::TableUse use(categories);
        store::CategoriesRecord record;
        record.Category = name;
        ASSERT_EQ(categories.insert(record), store::StoreResult::Ok);
    }

    // Hands the result back instead of asserting it, so a test can expect a refusal or a
    // duplicate. The category has to be there already.
    store::StoreResult addLocation(const std::string& location, const std::string& category,
                                   const std::string& description = {}, int rating = 0,
                                   const std::string& keyword = {}) {
        auto& locations = session->locations();
        store::TableUse use(locations);
        store::LocationsRecord record;
        record.Location = location;
        record.Category = category;
        record.Description = description;
        record.Rating = rating;
        record.Keyword = keyword;
        return locations.tryInsert(record);
    }

    // The addresses in the order of `key` (descriptions for blank addresses).
    std::vector<std::string> order(int key, bool backward = false) {
        auto& locations = session->locations();
        store::TableUse use(locations);
        auto cursor = locations.read({.key = key, .backward = backward});
        std::vector<std::string> result;
        store::LocationsRecord record;
        while (cursor.next(record)) {
            result.push_back(record.Location.empty() ? "(" + record.Description.str() + ")" : record.Location.str());
        }
        return result;
    }
};

} // namespace qv::test
