#pragma once

#include "gui/shell/ListWindow.h"

#include <string>

namespace qv::gui {

// BrowseURL:K_Category: the locations of one category, edited through UpdateQUORVA.
class CategoryLocationsBrowse final : public ListWindow {
    Q_OBJECT
public:
    static constexpr const char* Procedure = "BrowseURL:K_Category";

    CategoryLocationsBrowse(ProgramContext& context, std::string category, QWidget* parent = nullptr);

    const std::string& category() const { return m_category; }
    bool start() override;

private:
    void setupLayout();

    std::string m_category;
};

} // namespace qv::gui
