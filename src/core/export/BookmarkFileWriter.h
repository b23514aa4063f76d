#pragma once

#include "export/ExportOutput.h"
#include "export/ExportSettings.h"
#include "export/SiteListWriter.h"
#include "store/Records.h"
#include "store/Table.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qv::exporting {

// "Bookmark File": the collection in the form that browsers write their bookmarks in and read back,
// so that a browser takes it in whole. One folder per category in category order, the category's
// description as the folder's note; in it the category's locations in location order, each titled
// by its description (its location when the description is blank) with its site information as
// note. Locations without a category come first, outside any folder. Titles and notes are text
// here, not markup: everything is escaped. The fragments are not written, nor the two special
// categories that carry fragments for the start and the end of a site list, unless they hold
// locations.
class BookmarkFileWriter final : public SiteListWriter {
public:
    struct Folder {
        std::string name;
        std::string key; // the category's key text, in whose order the locations come
        std::string description;
        bool onlyWithLocations = false;
    };

    // The folders of an export in category order: every category, or the one chosen.
    static std::optional<std::vector<Folder>> foldersOf(store::Table<store::CategoriesRecord>& categories,
                                                        const ExportSettings& settings);

    BookmarkFileWriter(ExportOutput& output, std::vector<Folder> folders);

    void opening() override;
    void location(const ExportLocation& location) override;
    void endedEarly() override { m_nextFolder = m_folders.size(); }
    // After Cancel the folders not reached are left out: empty, they would tell of categories
    // without locations.
    void closing() override;

private:
    void enterCategory(std::string_view category);
    void writeFoldersBefore(const std::string& key);
    void openFolder(const Folder& folder);
    void closeFolder();

    ExportOutput& m_out;
    std::vector<Folder> m_folders;
    std::size_t m_nextFolder = 0;
    bool m_started = false;
    bool m_folderOpen = false;
    std::string m_category; // of the location before, as stored
    std::string m_key;
    std::string m_line;
};

} // namespace qv::exporting
