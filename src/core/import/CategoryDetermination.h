#pragma once

#include "import/CategoryAsker.h"
#include "store/Records.h"
#include "store/Session.h"

#include <string>
#include <string_view>

namespace qv::import {

// Decides the category of each imported location by the method's first letter (ImportSettings.h)
// and makes sure that it exists.
class CategoryDetermination final {
public:
    CategoryDetermination(store::Session& session, std::string_view method, std::string selectedCategory,
                          CategoryAsker* asker);

    bool asksUser() const { return m_method == 'A'; }

    // The category to store for `location`. `guess` is the reader's best guess; it is updated to the
    // category chosen, which also becomes the guess for the next location.
    std::string determine(std::string& guess, const store::LocationsRecord& location);

private:
    void ensureExists(const std::string& name);

    store::Session& m_session;
    char m_method;
    std::string m_selected;
    CategoryAsker* m_asker;
    // The category last looked up or added in this run: the same name again needs no lookup.
    std::string m_known;
    bool m_hasKnown = false;
};

} // namespace qv::import
