#pragma once

#include "export/CategoryFragments.h"
#include "export/ExportOutput.h"
#include "export/ExportSettings.h"
#include "export/FragmentCache.h"
#include "export/FrameFileNames.h"
#include "export/HtmlEscaping.h"
#include "export/SiteListWriter.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv::exporting {

// Where the two orders of the HTML site list differ.
struct HtmlVariant {
    std::string title;       // the document title, unless "_Before All" replaces it
    std::string generatedBy; // the generated-by line, date included
    bool sections = true;    // a section per category, with its fragments, heading and index entry
};

// "HTML - Table", "HTML - Simple" and "HTML - Frame". The table and frame forms write the same main
// file; the frame form adds a page per category section, a contents page and a banner page.
class HtmlSiteListWriter final : public SiteListWriter {
public:
    static constexpr const char* BeforeAll = "_Before All";
    static constexpr const char* AfterAll = "_After All";

    HtmlSiteListWriter(ExportOutput& output, const ExportSettings& settings, ExportForm form,
                       HtmlVariant variant, store::Table<store::CatHtmlRecord>& fragments);

    void opening() override;
    void location(const ExportLocation& location) override;
    void closing() override;

private:
    bool frame() const { return m_form == ExportForm::HtmlFrame; }
    bool simple() const { return m_form == ExportForm::HtmlSimple; }
    void startTableSection(std::string_view category);
    void startSimpleSection(std::string_view category);
    void beginSection(std::string_view category);
    std::string heading() const;
    std::string indexEntry(std::string_view category) const;
    void tableLocation(const ExportLocation& location);
    void simpleLocation(const ExportLocation& location);
    void closeTableSection();
    void writeContentsPage();
    void writeIndex();
    void writeBannerPage();
    void fragment(FragmentPlace place, bool toPage);
    std::string pageFirstLine(std::string_view category) const;
    std::string pageClosingLine() const;

    ExportOutput& m_out;
    const ExportSettings& m_settings;
    ExportForm m_form;
    HtmlVariant m_variant;
    FragmentCache m_fragmentCache;
    FrameFileNames m_names;
    CategoryFragments m_beforeAll;
    CategoryFragments m_current;
    std::string m_previousCategory;
    std::string m_pageName;
    bool m_sectionOpen = false;
    long m_categoryNumber = 0;
    long m_pageNumber = 0;
    std::vector<std::string> m_contents;
    std::vector<std::string> m_index;
    std::string m_line;
};

} // namespace qv::exporting
