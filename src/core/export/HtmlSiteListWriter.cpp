/*
 * Writes the HTML site list in its table, simple and frame forms, line by line to a main file and,
 * for frames, to further pages. opening() comes first, then location() for the records, grouped by
 * category, then closing(). A change of category ends the old section and starts a new one with
 * its fragments, heading and index entry. The current fragments, section number and category name
 * are shared state that the heading and index helpers read. closing() ends the last section and
 * writes the index gathered on the way, and for frames the contents and banner pages.
 */
#include "export/HtmlSiteListWriter.h"

#include "shell/Text.h"

namespace qv::exporting {
namespace {

constexpr const char* ProgramName = "Quorvane Pro";

// A blank description falls back to the address, so that the link still has text to show.
std::string_view shownDescription(const ExportLocation& location) {
    return location.description.empty() ? location.location : location.description;
}

// The location's list item: <a href="…">…</a></li>, after `prefix`.
std::string& link(std::string& line, std::string_view prefix, const ExportLocation& location) {
    line.assign(prefix);
    line += "<a href=\"";
    appendAttributeEscaped(line, location.location);
    line += "\">";
    line += shownDescription(location);
    line += "</a></li>";
    return line;
}

bool sameCategory(std::string_view a, std::string_view b) {
    return a == b || shell::equalsIgnoringCase(a, b);
}

} // namespace

// The output, the settings and the fragments' table are held by reference and must outlive the
// writer.
HtmlSiteListWriter::HtmlSiteListWriter(ExportOutput& output, const ExportSettings& settings, ExportForm form,
                                       HtmlVariant variant, store::Table<store::CatHtmlRecord>& fragments)
    : m_out(output)
    , m_settings(settings)
    , m_form(form)
    , m_variant(std::move(variant))
    , m_fragmentCache(fragments)
    , m_names(settings.fileName) {}

void HtmlSiteListWriter::opening() {
    m_beforeAll = m_fragmentCache.fragmentsOf(BeforeAll);
    const auto& replacedTitle = m_beforeAll.html(FragmentPlace::ReplaceTitle);
    m_out.main("<html><head><title>" + (replacedTitle.empty() ? m_variant.title : replacedTitle) +
               "</title></head>" + (frame() ? "" : "<body>"));
    for (const auto& [type, html] : m_beforeAll.inKeyOrder()) {
        // This fragment has already gone into the title above.
        if (!shell::equalsIgnoringCase(type, fragmentTypeName(FragmentPlace::ReplaceTitle))) {
            m_out.main(html);
        }
    }
    // The contents take the left 15% and the main page the rest of the upper 80%; the banner lies
    // below. The outer frameset and "<noframes>" stay open until closing(), so the list in the
    // main file becomes the content for browsers without frames.
    if (frame()) {
        m_out.main("<frameset rows=\"80%,20%\"><frameset cols=\"15%,85%\"><frame src=\"" +
                   attributeEscaped(m_names.link(m_names.contentsPage())) +
                   "\" name=\"contents\" marginwidth=\"1\" marginheight=\"1\">");
        m_out.main("<frame src=\"" + attributeEscaped(m_names.link(m_names.mainPage())) +
                   "\" name=\"main\" marginwidth=\"1\" marginheight=\"1\"></frameset>");
        m_out.main("<frame src=\"" + attributeEscaped(m_names.link(m_names.bannerPage())) +
                   "\" name=\"banner\" marginwidth=\"1\" marginheight=\"1\"><noframes>");
        // The first section goes into the main page, later ones into numbered pages: three
        // categories fill the main page, page 1 and page 2.
        m_pageName = m_names.mainPage();
        m_out.openPage(m_pageName);
    }
    m_out.main(m_variant.generatedBy);
    m_out.main("<h6><a href=\"#URLIndex\">Jump to Index</a></h6><hr>");
}

void HtmlSiteListWriter::location(const ExportLocation& location) {
    // Letter case is ignored as in the key order, or a category spelt two ways would be split into
    // alternating sections.
    if (m_variant.sections && !sameCategory(location.category, m_previousCategory)) {
        simple() ? startSimpleSection(location.category) : startTableSection(location.category);
    }
    simple() ? simpleLocation(location) : tableLocation(location);
}

void HtmlSiteListWriter::startTableSection(std::string_view category) {
    // The closing lines need the old category's fragments, so they come before beginSection()
    // replaces them. The page is switched before the contents row below takes its name.
    if (m_sectionOpen) {
        closeTableSection();
        if (frame()) {
            m_out.closePage();
            m_pageName = m_names.categoryPage(++m_pageNumber);
            m_out.openPage(m_pageName);
        }
    }
    beginSection(category);
    if (frame()) {
        m_contents.push_back("<tr><td><a href=\"" + attributeEscaped(m_names.link(m_pageName)) + "\">" +
                             attributeEscaped(category) + "</a></td></tr>");
        m_out.page(pageFirstLine(category));
    }
    fragment(FragmentPlace::BeforeCategory, frame());
    m_out.main("<div align=left><table border=1 width=100%><ul>");
    m_out.main("<tr><td align=center colspan=3 width=100%>");
    fragment(FragmentPlace::BeforeCategoryTitle, frame());
    ++m_categoryNumber;
    // heading() reads the number and this name, so both are set before it. The name is copied
    // because the location's text lasts only until the next read.
    m_previousCategory = category;
    m_out.both(heading(), frame());
    m_index.push_back(indexEntry(category));
    fragment(FragmentPlace::AfterCategoryTitle, frame());
    m_out.main("</td></tr>");
    if (frame()) {
        m_out.page("<ul>");
    }
}

void HtmlSiteListWriter::startSimpleSection(std::string_view category) {
    if (m_sectionOpen) {
        m_out.main("</ul><hr><p align=center>");
        // Still the fragment of the old category: beginSection() has not yet loaded the new one.
        fragment(FragmentPlace::AfterCategory, false);
    }
    beginSection(category);
    fragment(FragmentPlace::BeforeCategory, false);
    m_out.main("<ul>");
    fragment(FragmentPlace::BeforeCategoryTitle, false);
    ++m_categoryNumber;
    m_previousCategory = category;
    m_out.main(heading() + "</p><p align=left>");
    m_index.push_back(indexEntry(category));
    fragment(FragmentPlace::AfterCategoryTitle, false);
}

// The fragments of the section that starts; those of the section that closed have been written.
void HtmlSiteListWriter::beginSection(std::string_view category) {
    m_current = m_fragmentCache.fragmentsOf(category);
    m_sectionOpen = true;
}

// A category name is text: it is escaped wherever it goes into the page; a fragment is markup.
std::string HtmlSiteListWriter::heading() const {
    const auto& replacedTitle = m_current.html(FragmentPlace::ReplaceTitle);
    return "<h3><a name=\"URL" + std::to_string(m_categoryNumber) + "\">" +
           (replacedTitle.empty() ? attributeEscaped(m_previousCategory) : replacedTitle) + "</a></h3>";
}

// The number must match the one in heading(), so the entry is made before the next section raises
// it: the second section has the anchor "URL2" and the entry "#URL2".
std::string HtmlSiteListWriter::indexEntry(std::string_view category) const {
    return "<a href=\"#URL" + std::to_string(m_categoryNumber) + "\">" + attributeEscaped(category) + "</a>";
}

void HtmlSiteListWriter::tableLocation(const ExportLocation& location) {
    // link() refills m_line and returns it, so one buffer serves the row in the main file and then
    // the item on the page.
    m_out.main(link(m_line, "<tr><td><li>", location).append("</td>"));
    if (frame()) {
        m_out.page(link(m_line, "<li>", location));
    }
    if (m_settings.siteInfo) {
        // The table gets a placeholder cell to keep its columns in step; the page is a plain list
        // and gets nothing for a blank value.
        if (location.siteInfo.empty()) {
            m_out.main("<td>No Description</td>");
        } else {
            m_line.assign("<td>").append(location.siteInfo).append("</td>");
            m_out.main(m_line);
            if (frame()) {
                m_out.page(location.siteInfo);
            }
        }
    }
    // The rating is the last cell, so each branch also ends the row. A rating of 0 counts as none.
    if (!m_settings.rating) {
        m_out.main("</tr>");
    } else if (location.rating == 0) {
        m_out.main("<td>No Rating</td></tr>");
    } else {
        const auto rating = std::to_string(location.rating);
        m_line.assign("<td>Rating:  ").append(rating).append("</td></tr>");
        m_out.main(m_line);
        if (frame()) {
            m_out.page(m_line.assign(" ** Rating:  ").append(rating).append("**"));
        }
    }
}

void HtmlSiteListWriter::simpleLocation(const ExportLocation& location) {
    m_out.main(link(m_line, "<li>", location));
    // There are no columns to fill here, so blank site information or a rating of 0 simply adds no
    // line.
    if (m_settings.siteInfo && !location.siteInfo.empty()) {
        m_out.main(location.siteInfo);
    }
    if (m_settings.rating && location.rating != 0) {
        m_out.main(m_line.assign(" ** Rating: ").append(std::to_string(location.rating)).append(" **"));
    }
}

void HtmlSiteListWriter::closeTableSection() {
    m_out.main("</ul></table></div>");
    fragment(FragmentPlace::AfterCategory, frame());
    if (frame()) {
        m_out.page(pageClosingLine());
    }
}

void HtmlSiteListWriter::closing() {
    // Each section adds an index entry, so an empty index means that no section was opened and
    // none has to be closed.
    if (!m_index.empty()) {
        if (simple()) {
            m_out.main("</ul>");
            fragment(FragmentPlace::AfterCategory, false);
        } else {
            closeTableSection();
            if (frame()) {
                m_out.closePage();
                writeContentsPage();
            }
        }
        writeIndex();
    }
    // Ends the list that writeIndex() leaves open.
    m_out.main("</ul>");
    const auto afterAll = m_fragmentCache.fragmentsOf(AfterAll);
    for (const auto& [type, html] : afterAll.inKeyOrder()) {
        m_out.main(html);
    }
    m_out.main("<br><hr>");
    m_out.main(std::string("<h5>") + ProgramName + "</h5>");
    if (frame()) {
        writeBannerPage();
        m_out.main("</noframes>");
        m_out.main("</frameset>");
    }
    m_out.main("</body></html>");
}

// The contents page has to wait until the last record: its rows are gathered as the sections
// start, each with the page name of its section.
void HtmlSiteListWriter::writeContentsPage() {
    if (m_contents.empty()) {
        return;
    }
    m_out.openPage(m_names.contentsPage());
    m_out.page("<html><title><head>Table of Contents</title><base target=\"main\"></head><body>");
    m_out.page("<div align=left><table border=1 width=100%>");
    for (const auto& row : m_contents) {
        m_out.page(row);
    }
    m_out.page("</table></div>");
    m_out.closePage();
}

void HtmlSiteListWriter::writeIndex() {
    m_out.main("<hr>");
    m_out.main("<p align=center><a name=\"URLIndex\">");
    m_out.main("<h2>Index</h2></a><ul></p><p align=left>");
    for (const auto& entry : m_index) {
        m_out.main("<li>" + entry + "</li>");
    }
}

// A main page that received no section is still open here; it is closed as it stands.
void HtmlSiteListWriter::writeBannerPage() {
    m_out.openPage(m_names.bannerPage());
    m_out.page("<html><body><base target=\"main\">");
    m_out.page(ProgramName);
    m_out.page("</body></html>");
    m_out.closePage();
}

// Writes a fragment of the current category, or no line at all when it is empty; `toPage` sends it
// to the open page as well.
void HtmlSiteListWriter::fragment(FragmentPlace place, bool toPage) {
    const auto& html = m_current.html(place);
    if (!html.empty()) {
        m_out.both(html, toPage);
    }
}

// If "_Before All" replaces the title with "Links", the page of "News" is titled "Links - News",
// otherwise just "News".
std::string HtmlSiteListWriter::pageFirstLine(std::string_view category) const {
    const auto& replacedTitle = m_beforeAll.html(FragmentPlace::ReplaceTitle);
    return "<html><head><title>" + (replacedTitle.empty() ? "" : replacedTitle + " - ") +
           attributeEscaped(category) + "</title></head>" + (m_settings.body ? "<body>" : "");
}

// Ends the "<ul>" begun below the page's heading; "</body>" is written only where pageFirstLine()
// wrote "<body>".
std::string HtmlSiteListWriter::pageClosingLine() const {
    return m_settings.body ? "</ul></body></html>" : "</ul></html>";
}

} // namespace qv::exporting
