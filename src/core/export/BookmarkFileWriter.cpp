/*
 * Merges two sequences sorted by category key into one bookmark file: the folders that foldersOf
 * reads beforehand and the locations handed over one by one. A location whose category differs
 * from the one before goes through enterCategory, which closes the open folder, writes the empty
 * folders passed on the way and opens the matching one. m_nextFolder marks how far the folder list
 * is used up and only moves forward, so locations out of key order would miss their folders. The
 * calls run opening, then the locations, then closing, which writes the folders still left. Lines
 * with changing content are built in the shared m_line, which must be written out before the next
 * is begun.
 */
#include "export/BookmarkFileWriter.h"

#include "export/HtmlEscaping.h"
#include "export/HtmlSiteListWriter.h"
#include "shell/Dates.h"
#include "shell/Text.h"

namespace qv::exporting {
namespace {

// Folders are not nested, so these two depths are enough.
constexpr const char* ItemIndent = "    ";
constexpr const char* FolderItemIndent = "        ";

bool isSpecialCategory(std::string_view name) {
    return shell::equalsIgnoringCase(name, HtmlSiteListWriter::BeforeAll) ||
           shell::equalsIgnoringCase(name, HtmlSiteListWriter::AfterAll);
}

// Browsers keep times in seconds since 1970; the store keeps the day alone.
std::string unixTime(shell::DayNumber day) {
    static const shell::DayNumber epoch = *shell::dayNumber(1970, 1, 1);
    // The difference is widened before it is multiplied, as a 32-bit product would overflow after
    // 24855 days. 2 January 1970 gives 1 * 86400 = 86400.
    return std::to_string(static_cast<long long>(day - epoch) * 86400);
}

} // namespace

std::optional<std::vector<BookmarkFileWriter::Folder>>
BookmarkFileWriter::foldersOf(store::Table<store::CategoriesRecord>& categories,
                              const ExportSettings& settings) {
    const auto chosenKey = shell::keyText(settings.category);
    std::vector<Folder> folders;
    auto cursor = categories.read({.key = store::CategoriesKeys::K_Category});
    store::CategoriesRecord record;
    while (cursor.next(record)) {
        auto key = shell::keyText(record.Category.str());
        // Locations without a category stand outside every folder.
        if (key.empty() || (settings.selectedOnly() && key != chosenKey)) {
            continue;
        }
        const auto name = shell::trimRight(record.Category.str());
        folders.push_back({std::string(name), std::move(key),
                           std::string(shell::trimRight(record.Description.str())), isSpecialCategory(name)});
    }
    // The loop stops at the end of the table and on a read failure alike; without this test a
    // half-read list would pass as complete. An empty list is a valid result, distinct from
    // nullopt.
    if (cursor.result() == store::StoreResult::Error) {
        return std::nullopt;
    }
    return folders;
}

BookmarkFileWriter::BookmarkFileWriter(ExportOutput& output, std::vector<Folder> folders)
    : m_out(output)
    , m_folders(std::move(folders)) {}

void BookmarkFileWriter::opening() {
    m_out.main("<!DOCTYPE NETSCAPE-Bookmark-file-1>");
    m_out.main("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">");
    m_out.main("<TITLE>Bookmarks</TITLE>");
    m_out.main("<H1>Bookmarks</H1>");
    m_out.main("<DL><p>");
}

void BookmarkFileWriter::location(const ExportLocation& location) {
    // Comparing the stored spelling first spares working out the key for each location. m_started
    // keeps the initially empty m_category from counting as a category already entered.
    if (!m_started || location.category != m_category) {
        enterCategory(location.category);
    }
    // The depth depends on m_folderOpen, which enterCategory may just have changed, so the line is
    // begun after it.
    m_line.assign(m_folderOpen ? FolderItemIndent : ItemIndent);
    m_line += "<DT><A HREF=\"";
    appendAttributeEscaped(m_line, location.location);
    m_line += '"';
    if (location.lastVisit > 0) {
        m_line += " LAST_VISIT=\"";
        m_line += unixTime(location.lastVisit);
        m_line += '"';
    }
    m_line += '>';
    appendTextEscaped(m_line, location.description.empty() ? location.location : location.description);
    m_line += "</A>";
    m_out.main(m_line);
    if (!location.siteInfo.empty()) {
        m_line.assign(m_folderOpen ? FolderItemIndent : ItemIndent);
        m_line += "<DD>";
        appendTextEscaped(m_line, location.siteInfo);
        m_out.main(m_line);
    }
}

// The locations come in the order of their category's key: the folders of the categories before
// it are written on the way, empty.
void BookmarkFileWriter::enterCategory(std::string_view category) {
    // Remembered before the early return below, so that further locations in this spelling pass
    // the quick comparison in location().
    m_category.assign(category);
    auto key = shell::keyText(category);
    if (m_started && key == m_key) {
        return; // the same category in another letter case
    }
    m_started = true;
    m_key = std::move(key);
    // Must come before the empty folders are written: openFolder does not close an open folder, so
    // they would end up nested inside it.
    closeFolder();
    writeFoldersBefore(m_key);
    if (m_key.empty()) {
        return;
    }
    // The next folder's key is now equal to or greater than m_key. With folders A, B and D, a
    // location in D writes A and B empty, opens D and moves the index to 3, so closing does not
    // write D again. A location in C finds D instead, gets a folder made from its own category
    // name, and leaves D for later.
    if (m_nextFolder < m_folders.size() && m_folders[m_nextFolder].key == m_key) {
        openFolder(m_folders[m_nextFolder++]);
    } else {
        // A category stored after the folders were read.
        openFolder({std::string(shell::trimRight(category)), m_key, {}, false});
    }
}

// Strictly less, so that a folder with the key itself stays for enterCategory to open. Folders
// marked onlyWithLocations are stepped over without being written, but still count as passed.
void BookmarkFileWriter::writeFoldersBefore(const std::string& key) {
    for (; m_nextFolder < m_folders.size() && m_folders[m_nextFolder].key < key; ++m_nextFolder) {
        if (!m_folders[m_nextFolder].onlyWithLocations) {
            openFolder(m_folders[m_nextFolder]);
            closeFolder();
        }
    }
}

// Leaves a list open that closeFolder has to end; a caller must have closed the folder before.
void BookmarkFileWriter::openFolder(const Folder& folder) {
    m_line.assign(ItemIndent);
    m_line += "<DT><H3>";
    appendAttributeEscaped(m_line, folder.name);
    m_line += "</H3>";
    m_out.main(m_line);
    if (!folder.description.empty()) {
        m_line.assign(ItemIndent);
        m_line += "<DD>";
        appendTextEscaped(m_line, folder.description);
        m_out.main(m_line);
    }
    m_line.assign(ItemIndent);
    m_line += "<DL><p>";
    m_out.main(m_line);
    m_folderOpen = true;
}

// Does nothing when no folder is open, so enterCategory and closing can call it unconditionally.
void BookmarkFileWriter::closeFolder() {
    if (m_folderOpen) {
        m_line.assign(ItemIndent);
        m_line += "</DL><p>";
        m_out.main(m_line);
        m_folderOpen = false;
    }
}

void BookmarkFileWriter::closing() {
    closeFolder();
    // After endedEarly the index already stands at the end and this loop writes nothing.
    for (; m_nextFolder < m_folders.size(); ++m_nextFolder) {
        if (!m_folders[m_nextFolder].onlyWithLocations) {
            openFolder(m_folders[m_nextFolder]);
            closeFolder();
        }
    }
    // Ends the outer list begun in opening().
    m_out.main("</DL><p>");
}

} // namespace qv::exporting
