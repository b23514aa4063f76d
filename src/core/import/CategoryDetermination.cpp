/*
 * Settles the category for each imported location. Method 'M' takes the reader's guess, 'A' asks
 * the user, and any other letter uses the category selected beforehand. For the first two,
 * determine() passes the name to ensureExists(), which adds it to the categories when the lookup
 * does not find it. The guess is updated in place and so carries over to the next location.
 */
#include "import/CategoryDetermination.h"

#include "shell/Text.h"
#include "store/CategoryName.h"
#include "store/Table.h"

namespace qv::import {
namespace {

constexpr std::size_t GuessWidth = 30;
constexpr const char* FallbackCategory = "New";

} // namespace

CategoryDetermination::CategoryDetermination(store::Session& session, std::string_view method,
                                             std::string selectedCategory, CategoryAsker* asker)
    : m_session(session)
    , m_method(method.empty() ? ' ' : method.front())
    , m_selected(std::move(selectedCategory))
    , m_asker(asker) {}

std::string CategoryDetermination::determine(std::string& guess, const store::LocationsRecord& location) {
    guess = store::oneLineCategoryName(guess);
    if (m_method == 'M') {
        if (shell::trimRight(guess).empty()) {
            guess = FallbackCategory;
        }
    } else if (m_method == 'A') {
        std::optional<std::string> chosen;
        if (m_asker != nullptr) {
            chosen = m_asker->askCategory(guess, location);
        }
        // Without an asker, nothing is chosen, which counts like a closed dialog or a blank
        // answer: the category is "New".
        const bool empty = !chosen || shell::trimRight(*chosen).empty();
        guess = empty ? std::string(FallbackCategory)
                      : shell::cutToWidth(store::oneLineCategoryName(*chosen), GuessWidth);
    } else {
        // The selected category is used whole: it names a stored category of up to 50 characters.
        guess = m_selected;
        return guess;
    }
    ensureExists(guess);
    return guess;
}

void CategoryDetermination::ensureExists(const std::string& name) {
    const auto wanted = shell::trimRight(name);
    // Names are compared without trailing blanks, so "News" and "News  " in succession need one
    // lookup. Only the latest name is remembered: A, B, A takes three.
    if (m_hasKnown && m_known == wanted) {
        return;
    }
    m_known = std::string(wanted);
    m_hasKnown = true;
    auto& categories = m_session.categories();
    store::TableUse use(categories);
    store::CategoriesRecord key;
    key.Category = name;
    store::CategoriesRecord found;
    if (categories.fetch(store::CategoriesKeys::K_Category, key, found) == store::StoreResult::Ok) {
        return;
    }
    store::CategoriesRecord added;
    added.Category = name;
    (void)categories.insert(added);
}

} // namespace qv::import
