#pragma once

#include "gui/shell/ListWindow.h"

#include <string>

namespace qv::gui {

// SelectCategories: every category, the two special ones included, to pick one from.
class CategorySelect final : public ListWindow {
    Q_OBJECT
public:
    static constexpr const char* Procedure = "SelectCategories";

    // Opens on `startAt`, or on the first category after it in order when there is none of that name.
    CategorySelect(ProgramContext& context, const std::string& startAt = {}, QWidget* parent = nullptr);

    bool start() override;

    // Runs the lookup for `caller`; `chosen` gets the picked category's name, or nothing on Cancel.
    static void run(ProgramContext& context, QWidget* caller, const std::string& startAt,
                    std::function<void(std::optional<std::string> chosen)> chosen);

private:
    void setupLayout();

    std::string m_startAt;
};

} // namespace qv::gui
