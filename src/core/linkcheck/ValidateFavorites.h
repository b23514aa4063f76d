#pragma once

#include "import/FavoritesList.h"
#include "linkcheck/ValidationRun.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace qv::linkcheck {

struct ValidateFavoritesOutcome {
    std::vector<import::FavoriteEntry> invalid; // the favorites whose test failed, in list order
    std::size_t tested = 0;                     // favorites with an address
    bool cancelled = false;                     // then nothing is listed
};

// Tests every favorite that has an address, several at once with the limits of Validate All Links,
// and lists those whose test failed. Favorites without an address (files that are no shortcuts) are
// not tested; a favorite that could not be tested is not listed. Nothing is written anywhere.
class ValidateFavorites final {
public:
    static constexpr const char* ProcedureName = "ValidateIELinks";
    using ProgressCallback = std::function<void(std::size_t done, std::size_t total)>;

    explicit ValidateFavorites(ValidationOptions options = {});

    ValidateFavoritesOutcome run(const std::vector<import::FavoriteEntry>& favorites,
                                 const ProgressCallback& progress = {});
    // Callable from any thread: the running tests end at once and nothing is listed.
    void cancel() { m_run.cancel(); }

private:
    ValidationRun m_run;
};

} // namespace qv::linkcheck
