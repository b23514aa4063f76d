/*
 * Maps a record type to its table at compile time, so that generic code can name the record alone.
 * Only the matching branch is compiled, which lets the branches return different table types.
 */
#pragma once

#include "store/Session.h"
#include "store/Table.h"

#include <type_traits>

namespace qv::gui {

// The table of a session that holds records of type R.
template <class R> store::Table<R>& tableFor(store::Session& session) {
    if constexpr (std::is_same_v<R, store::LocationsRecord>) {
        return session.locations();
    } else if constexpr (std::is_same_v<R, store::CategoriesRecord>) {
        return session.categories();
    } else if constexpr (std::is_same_v<R, store::CatHtmlRecord>) {
        return session.catHtml();
    } else if constexpr (std::is_same_v<R, store::HistoryRecord>) {
        return session.history();
    } else if constexpr (std::is_same_v<R, store::ConfigurationRecord>) {
        return session.configuration();
    } else {
        // The condition depends on R, so it fails only when the template is used with an unlisted
        // type.
        static_assert(std::is_same_v<R, store::OlderLocationsRecord>, "no table holds this record type");
        return session.olderLocations();
    }
}

} // namespace qv::gui
