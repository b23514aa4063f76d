#pragma once

#include "gui/shell/ProcedureWindow.h"
#include "locations/DuplicateFinder.h"
#include "locations/DuplicateMerge.h"

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTreeView;

namespace qv::gui {

class DuplicatesModel;

// Tools > Find Duplicates: the groups of locations that name the same site, each with the location
// to keep checked (the default pick until the user checks another). Merge makes the highlighted
// group one location, Merge All every group, Skip leaves a group alone.
class DuplicatesWindow final : public ProcedureWindow {
    Q_OBJECT
public:
    // The search behind its progress window, and this window when it has found something.
    static constexpr const char* SearchProcedure = "FindDuplicates";
    static constexpr const char* Procedure = "BrowseDuplicates";
    static void open(ProgramContext& context);

    DuplicatesWindow(ProgramContext& context, std::vector<locations::DuplicateGroup> groups,
                     QWidget* parent = nullptr);
    ~DuplicatesWindow() override;

    DuplicatesModel* model() const { return m_model; }
    QTreeView* groupsView() const { return m_view; }

    void mergeCurrent();
    void mergeAll();
    void skipCurrent();

    // Whose user name and password the kept location takes when the passwords of a group differ:
    // a member of merge.passwordChoices(), or nothing to leave the group. Tests answer in place of
    // the user.
    using LoginQuestion =
        std::function<std::optional<std::size_t>(QWidget* parent, const locations::DuplicateMerge& merge)>;
    static void setLoginQuestion(LoginQuestion question);

private:
    void setupLayout();
    int currentGroup() const;
    void showCount();
    void groupsChanged();

    DuplicatesModel* m_model = nullptr;
    QTreeView* m_view = nullptr;
    QLabel* m_summary = nullptr;
    std::size_t m_mergedAway = 0;
};

} // namespace qv::gui
