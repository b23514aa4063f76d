// Times what the locations browse asks of its list model on a large collection: opening (the ids of
// the Description order and the first screen of rows), switching tabs (the Category tab with its
// range, Rating, Location), applying a query, searches of the search box, a heading sort without a
// key, the one-letter jump, and building the search index of a file that has none.
//
//   bench_browse [N]        (default: 1000000)

#include "gui/locations/LocationsListSource.h"
#include "gui/shell/ListModel.h"
#include "reports/LocationFilter.h"
#include "shell/ErrorManager.h"
#include "store/BulkInsert.h"
#include "store/RecordLayout.h"
#include "store/SearchIndex.h"
#include "store/Session.h"
#include "store/Store.h"
#include "store/Table.h"
#include "support/PrintingPresenter.h"
#include "support/SyntheticCollection.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

using bench::PrintingPresenter;

constexpr int ScreenRows = 40;
constexpr double GoalSeconds = 1.0;
constexpr double OneWordGoalSeconds = 0.1;
constexpr double TwoWordGoalSeconds = 0.2;
constexpr double IndexBuildGoalSeconds = 15.0;

// Reads the ids again and the rows of the first screen, as a list reset shows them.
void showFirstScreen(gui::ListModel& model) {
    model.reload();
    // A list shorter than the screen is read to its end, and an empty one reads no cells at all.
    for (int row = 0; row < std::min(ScreenRows, model.rowCount()); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            (void)model.data(model.index(row, column), Qt::DisplayRole);
        }
    }
}

bool timed(const char* name, std::int64_t size, const std::function<std::string()>& operation,
           double goal = GoalSeconds) {
    const auto started = Clock::now();
    const std::string detail = operation();
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    const bool met = elapsed < goal;
    std::printf("N=%lld  %-34s %7.3f s  %s  %s\n", static_cast<long long>(size), name, elapsed,
                met ? "ok  " : "SLOW", detail.c_str());
    std::fflush(stdout);
    return met;
}

std::string rows(const gui::ListModel& model) {
    return std::to_string(model.rowCount()) + " rows";
}

bool run(std::int64_t size) {
    const auto directory =
        std::filesystem::temp_directory_path() / ("qv-bench-browse-" + std::to_string(size));
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    PrintingPresenter presenter;
    shell::ErrorManager errors(presenter);
    store::Store store(errors, {.directory = directory});
    store::Session session(store);
    store::TableUse useCategories(session.categories());
    store::TableUse useLocations(session.locations());
    const bench::SyntheticCollection collection{size};
    const auto filling = Clock::now();
    (void)bench::fillStore(session, collection);
    std::printf("N=%lld  collection built in %.1f s\n", static_cast<long long>(size),
                std::chrono::duration<double>(Clock::now() - filling).count());

    auto owned = std::make_unique<gui::LocationsListSource>(session.locations());
    auto& source = *owned;
    gui::ListModel model(
        *shell::ListFormat::parse("10R(1)|MI@p pb@107L|M~Description~@S100@89L|M~Location~@S255@"
                                  "60L|M~Category~@S50@25L|M~Rating~@N2b@46L(2)|M~Keyword~L(1)@s10@"
                                  "47L(1)|M~Last Visit~@d17@51L(1)|M~Last Validated~@d17@"
                                  "100L(1)|M~Comments~@s255@100L(1)|M~User Name~@s40@"
                                  "80L(1)|M~Password~@s20@100L(1)|M~Custom 1~@s60@"
                                  "100L(1)|M~Custom 2~@s60@100L(1)|M~Custom 3~@s60@"),
        std::move(owned));
    bool met = true;
    met &= timed("open (Description tab)", size, [&] {
        source.setOrder(store::LocationsKeys::K_Description, "Description");
        showFirstScreen(model);
        return rows(model);
    });
    met &= timed("tab Location", size, [&] {
        source.setOrder(store::LocationsKeys::K_Location, "Location");
        showFirstScreen(model);
        return rows(model);
    });
    met &= timed("tab Category (one category)", size, [&] {
        source.setOrder(store::LocationsKeys::K_Category, "Description");
        source.setCategoryRange(collection.categoryName(collection.categoryCount() / 2));
        showFirstScreen(model);
        return rows(model);
    });
    met &= timed("tab Rating", size, [&] {
        source.setCategoryRange(std::nullopt);
        source.setOrder(store::LocationsKeys::K_Rating, "Rating");
        showFirstScreen(model);
        return rows(model);
    });
    met &= timed("query URL:Rating > 5 (Description)", size, [&] {
        source.setOrder(store::LocationsKeys::K_Description, "Description");
        auto filter = reports::locationFilter(session, "URL:Rating > 5");
        if (!filter) {
            return filter.error().text();
        }
        source.setQueryFilter(gui::ListFilter{filter.value().where, filter.value().parameters},
                              filter.value().join);
        showFirstScreen(model);
        return rows(model);
    });
    met &= timed("reset query", size, [&] {
        source.setQueryFilter(std::nullopt);
        showFirstScreen(model);
        return rows(model);
    });
    // Searches as the search box makes them, on the list the user sees (Description tab).
    const auto search = [&](const char* words) {
        return [&session, &source, &model, words] {
            source.setSearch(store::SearchIndex::matchExpression(session, words));
            showFirstScreen(model);
            return rows(model);
        };
    };
    met &= timed("search one word 'recipes'", size, search("recipes"), OneWordGoalSeconds);
    met &= timed("search one word 'garden4217'", size, search("garden4217"), OneWordGoalSeconds);
    met &= timed("search two word starts 'trav sit'", size, search("trav sit"), TwoWordGoalSeconds);
    met &= timed("search two word starts 'sit 12'", size, search("sit 12"), TwoWordGoalSeconds);
    // Not goals: the first keys of a search, which match the start of every word with their letters.
    timed("search one letter 'm'", size, search("m"));
    timed("search two letters 'tr'", size, search("tr"));
    met &= timed("clear the search", size, [&] {
        source.setSearch(std::nullopt);
        showFirstScreen(model);
        return rows(model);
    });
    met &= timed("one-letter jump 'm' (Description)", size, [&] {
        const auto row = model.locate(QStringLiteral("m"));
        return "row " + std::to_string(row.value_or(-1));
    });
    // Not a goal: a heading without a key sorts the whole table.
    timed("heading sort Comments (no key)", size, [&] {
        source.setColumnSort(8, false);
        showFirstScreen(model);
        source.clearColumnSort();
        return rows(model);
    });
    // The version step of a file without the index: every location indexed in one transaction.
    met &= timed("build the search index", size, [&] {
        store::execute(session.connection(), "DELETE FROM data.qv_meta WHERE TableName = 'Locations_search'");
        return store::SearchIndex::prepare(session) ? std::string("built") : std::string("failed");
    }, IndexBuildGoalSeconds);
    std::printf("N=%lld  peak memory %.0f MB\n\n", static_cast<long long>(size),
                bench::peakMemoryMegabytes());
    std::filesystem::remove_all(directory);
    return met;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const std::int64_t size = argc > 1 ? std::atoll(argv[1]) : 1000000;
    // The exit status is 0 only if every step counted in met stayed under the goal, so a script
    // can check it.
    return run(size) ? 0 : 1;
}
