/*
 * Finds locations that name the same site and lets the user merge them group by group or all at
 * once. The search runs behind a progress window, and the list opens only if it ran to its end and
 * found something. Merging or skipping takes groups out of the model, after which groupsChanged()
 * brings the view, the buttons and the counts up to date. Merge All works on copies of the ids
 * through the worker's session and touches the model only in its continuation. A group whose
 * passwords differ needs an answer from the user, so it can be merged only on its own.
 */
#include "gui/locations/DuplicatesWindow.h"

#include "gui/locations/DuplicatesModel.h"
#include "gui/shell/ProcessControl.h"
#include "gui/shell/ProcessWindow.h"
#include "gui/shell/ProgramContext.h"
#include "gui/shell/QtStrings.h"
#include "gui/shell/RefreshNotice.h"
#include "store/Table.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace qv::gui {
namespace {

using locations::DuplicateMerge;

constexpr const char* Caption = "Find Duplicates";

// The question of whose log-in stays, listing each member with a password by its address and user
// name; the passwords themselves are not shown.
std::optional<std::size_t> askForLogin(QWidget* parent, const DuplicateMerge& merge) {
    QDialog dialog(parent);
    dialog.setWindowTitle(u"Passwords Differ"_s);
    auto* text =
        new QLabel(u"The locations of this site have different passwords. Which location's user name "
                   "and password shall the kept location take?"_s,
                   &dialog);
    text->setWordWrap(true);
    auto* choices = new QListWidget(&dialog);
    choices->setObjectName(u"loginChoices"_s);
    choices->setAccessibleName(u"Locations with a password"_s);
    for (const auto member : merge.passwordChoices()) {
        const auto& record = merge.members()[member];
        const QString user =
            record.UserName.empty() ? u"no user name"_s : u"user name "_s + toQt(record.UserName.str());
        choices->addItem(toQt(record.Location.str()) + u"  ("_s + user + u")"_s);
    }
    // Preselects the first login, so OK has an answer without a further click.
    choices->setCurrentRow(0);
    text->setBuddy(choices);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Activating an entry, as with Enter or a double click, answers at once.
    QObject::connect(choices, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(choices);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted || choices->currentRow() < 0) {
        return std::nullopt;
    }
    // The rows were added in the order of passwordChoices(), so the row leads back to the member's
    // position. With choices {0, 2}, row 1 means member 2.
    return merge.passwordChoices()[static_cast<std::size_t>(choices->currentRow())];
}

// One question for all windows, created on first use and starting as the dialog. It is returned by
// reference so that setLoginQuestion() can replace it.
DuplicatesWindow::LoginQuestion& loginQuestion() {
    static DuplicatesWindow::LoginQuestion question = askForLogin;
    return question;
}

QPushButton* makeButton(QWidget* parent, const QString& text, const QString& name, const QString& tip) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    return button;
}

// What Merge All hands to its worker: per group the ids found and the one the user chose (0 for
// the default pick); and what it hands back.
struct GroupToMerge {
    // The first id also stands for the group in MergeAllOutcome::merged, so the list must not be
    // empty.
    std::vector<std::int64_t> ids;
    std::int64_t chosen = 0;
};
// Filled while the worker goes through the groups and read by the continuation. Groups not counted
// as merged stay in the window's list.
struct MergeAllOutcome {
    std::vector<std::int64_t> merged; // the first id of each group merged
    std::size_t mergedAway = 0;
    std::size_t passwordsDiffer = 0;
};

// Reads every group afresh by its ids instead of taking over the records the window shows, so
// changes made since then are seen. Cancelling takes effect between groups; what was merged before
// stays merged and is in the outcome.
void mergeGroups(store::Session& session, const std::vector<GroupToMerge>& groups, ProcessControl& control,
                 MergeAllOutcome& outcome) {
    auto& locations = session.locations();
    const store::TableUse use(locations);
    control.setTotal(static_cast<std::int64_t>(groups.size()));
    for (const auto& group : groups) {
        if (control.cancelled()) {
            return;
        }
        // Counted before the outcome is known, so groups that are passed over move the progress
        // bar too.
        control.advance();
        std::vector<store::LocationsRecord> members;
        std::optional<std::size_t> chosen;
        for (const auto id : group.ids) {
            store::LocationsRecord record;
            if (locations.fetchById(id, record) == store::StoreResult::Ok) {
                if (id == group.chosen) {
                    // The position among the records actually read, not among the ids. With ids
                    // {4, 7, 9}, 4 gone and 7 chosen, this is 0. If the chosen location is gone,
                    // chosen stays empty and the default pick applies.
                    chosen = members.size();
                }
                members.push_back(std::move(record));
            }
        }
        // With fewer than two locations left there is nothing to merge.
        if (members.size() < 2) {
            continue;
        }
        // Has to be settled before the next line moves the members away.
        const std::size_t keep = chosen ? *chosen : locations::defaultKeep(members);
        const DuplicateMerge merge(std::move(members), keep);
        // The worker can't ask whose login stays, so the group is only counted and left for
        // mergeCurrent().
        if (merge.needsPasswordChoice()) {
            ++outcome.passwordsDiffer;
            continue;
        }
        // A group that fails is left out of the outcome and does not stop the others.
        if (merge.apply(session) == store::StoreResult::Ok) {
            outcome.merged.push_back(group.ids.front());
            // The kept location is not counted: a group of three adds 2.
            outcome.mergedAway += merge.members().size() - 1;
        }
    }
}

} // namespace

void DuplicatesWindow::setLoginQuestion(LoginQuestion question) {
    // An empty function brings the dialog back.
    loginQuestion() = question ? std::move(question) : askForLogin;
}

void DuplicatesWindow::open(ProgramContext& context) {
    // Shared by the search and the continuation, both of which may run after this function has
    // returned.
    auto groups = std::make_shared<std::vector<locations::DuplicateGroup>>();
    auto found = std::make_shared<bool>(false);
    auto* progress = new ProcessWindow(context, SearchProcedure, QString::fromLatin1(Caption));
    progress->setUserText(u"Looking for locations of the same site"_s);
    progress->setContinuation([&context, groups, found](shell::Response, std::int64_t) {
        // False when the search was cancelled or failed; then no message appears and no window
        // opens. An empty result of a finished search is reported below instead.
        if (!*found) {
            return;
        }
        if (groups->empty()) {
            context.errors().show({.caption = Caption,
                                   .text = "No two locations name the same site.",
                                   .icon = shell::MessageIcon::Information});
            return;
        }
        (new DuplicatesWindow(context, std::move(*groups)))->start();
    });
    progress->run([groups, found](ProcessControl& control) {
        locations::DuplicateFinder finder(control.session());
        finder.setProgress([&control](std::int64_t read, std::int64_t total) {
            control.setTotal(total);
            // The finder reports the total read so far while advance() takes a step, so the
            // difference is passed on: 300 read with 200 done advances by 100.
            control.advance(read - control.done());
        });
        finder.setStopRequest([&control] { return control.cancelled(); });
        *found = finder.find(*groups) && !finder.cancelled();
    });
}

DuplicatesWindow::DuplicatesWindow(ProgramContext& context, std::vector<locations::DuplicateGroup> groups,
                                   QWidget* parent)
    : ProcedureWindow(context, Procedure, shell::Request::None, parent) {
    setObjectName(QString::fromLatin1(Procedure));
    setWindowTitle(u"Duplicate Locations"_s);
    setHelpPage(u"duplicates"_s);
    useTable(session().locations());
    useTable(session().categories());
    m_model = new DuplicatesModel(session(), std::move(groups), this);
    // Needs the model, which it gives to the view, and has to come before groupsChanged(), which
    // uses the view and looks up the buttons.
    setupLayout();
    groupsChanged();
}

DuplicatesWindow::~DuplicatesWindow() = default;

void DuplicatesWindow::setupLayout() {
    m_summary = new QLabel(this);
    m_summary->setObjectName(u"summary"_s);
    m_summary->setWordWrap(true);
    m_view = new QTreeView(this);
    m_view->setObjectName(u"groups"_s);
    m_view->setAccessibleName(u"Groups of locations of the same site"_s);
    // With equal heights the view need not measure each row. Measuring a location's row would call
    // data() and so read its group's records, for all groups at once.
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setModel(m_model);
    m_view->header()->resizeSection(DuplicatesModel::Description, 220);
    m_view->header()->resizeSection(DuplicatesModel::Location, 260);
    m_summary->setBuddy(m_view);

    auto* merge = makeButton(this, u"&Merge"_s, u"mergeButton"_s,
                             u"Make the highlighted group one location: the checked one"_s);
    auto* mergeAll = makeButton(this, u"Merge &All"_s, u"mergeAllButton"_s, u"Merge every group"_s);
    auto* skip = makeButton(this, u"&Skip"_s, u"skipButton"_s, u"Leave the highlighted group as it is"_s);
    auto* close = makeButton(this, u"&Close"_s, u"closeButton"_s, u"Close this window"_s);
    merge->setDefault(true);
    setEscapeButton(close);
    connect(merge, &QPushButton::clicked, this, &DuplicatesWindow::mergeCurrent);
    connect(mergeAll, &QPushButton::clicked, this, &DuplicatesWindow::mergeAll);
    connect(skip, &QPushButton::clicked, this, &DuplicatesWindow::skipCurrent);
    connect(close, &QPushButton::clicked, this, &DuplicatesWindow::closeWindow);
    // Delete skips a group only while the tree itself has the focus.
    auto* skipKey = new QShortcut(QKeySequence::Delete, m_view, nullptr, nullptr, Qt::WidgetShortcut);
    connect(skipKey, &QShortcut::activated, this, &DuplicatesWindow::skipCurrent);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(merge);
    buttons->addWidget(mergeAll);
    buttons->addWidget(skip);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    resize(820, 480);
}

int DuplicatesWindow::currentGroup() const {
    return m_model->groupRow(m_view->currentIndex());
}

void DuplicatesWindow::groupsChanged() {
    // A model reset collapses the tree and drops the spanning set below, so both are set again
    // after each change.
    m_view->expandAll();
    for (int row = 0; row < m_model->groupCount(); ++row) {
        // A group row has text in its first column only, so it may use the full width.
        m_view->setFirstColumnSpanned(row, {}, true);
    }
    // Only when no group is current, as on opening or after a reset; otherwise the user's place in
    // the list is kept.
    if (m_model->groupCount() > 0 && currentGroup() < 0) {
        m_view->setCurrentIndex(m_model->groupIndex(0));
    }
    const bool any = m_model->groupCount() > 0;
    // These are the object names given in setupLayout(); a button renamed there would not be found
    // here.
    for (const char* name : {"mergeButton", "mergeAllButton", "skipButton"}) {
        findChild<QPushButton*>(QString::fromLatin1(name))->setEnabled(any);
    }
    showCount();
}

void DuplicatesWindow::showCount() {
    const int groups = m_model->groupCount();
    m_summary->setText(groups == 0 ? u"No groups of duplicates are left."_s
                                   : QString::number(groups) + (groups == 1 ? u" group"_s : u" groups"_s) +
                                         u" of locations that name the same site. In each group, check the "
                                         "location to keep (Space) and press Merge."_s);
    setStatusText(QString::number(groups) + u" groups, "_s + QString::number(m_mergedAway) +
                  u" locations merged away"_s);
}

void DuplicatesWindow::mergeCurrent() {
    const int row = currentGroup();
    if (row < 0) {
        return;
    }
    // Holds copies of the stored records with the checked one as the one to keep, so nothing in
    // the model changes until the merge has succeeded.
    auto merge = m_model->merge(row);
    // The other locations have been deleted meanwhile, so the group is no longer one of duplicates
    // and leaves the list without a merge.
    if (merge.members().size() < 2) {
        m_model->removeGroup(row);
        groupsChanged();
        return;
    }
    if (merge.needsPasswordChoice()) {
        const auto chosen = loginQuestion()(this, merge);
        // No answer leaves the group in the list, unmerged.
        if (!chosen) {
            return;
        }
        // Has to be set before apply(), which writes the result.
        merge.chooseLogin(*chosen);
    }
    const auto result = merge.apply(session());
    // Someone else changed one of the records. The group stays and shows its new values, so the
    // user can look again before pressing Merge once more.
    if (result == store::StoreResult::ChangedElsewhere) {
        m_model->reload(row);
        return;
    }
    if (result != store::StoreResult::Ok) {
        return;
    }
    // Added before groupsChanged(), which shows the count in the status text.
    m_mergedAway += merge.members().size() - 1;
    m_model->removeGroup(row);
    groupsChanged();
    // The next group has moved up into this row; after the last row the one before it is taken.
    // Removing row 4 of five leaves four, and min(4, 3) gives 3. With no group left the row is -1,
    // for which groupIndex() returns an invalid index.
    m_view->setCurrentIndex(m_model->groupIndex(std::min(row, m_model->groupCount() - 1)));
    context().refreshNotice().post();
}

void DuplicatesWindow::skipCurrent() {
    const int row = currentGroup();
    if (row < 0) {
        return;
    }
    // Only the list changes; the stored locations stay, and a new search can find the group again.
    m_model->removeGroup(row);
    groupsChanged();
    m_view->setCurrentIndex(m_model->groupIndex(std::min(row, m_model->groupCount() - 1)));
}

void DuplicatesWindow::mergeAll() {
    const int count = m_model->groupCount();
    if (count == 0) {
        return;
    }
    const auto answer =
        context().errors().show({.caption = Caption,
                                 .text = "Merge every group? " + std::to_string(count) +
                                         " groups become one location each; the others are deleted.",
                                 .icon = shell::MessageIcon::Question,
                                 .buttons = shell::MessageButtons::YesNo,
                                 .defaultAnswer = shell::MessageAnswer::No});
    if (answer != shell::MessageAnswer::Yes) {
        return;
    }
    std::vector<GroupToMerge> groups;
    // One entry per group row in row order, so the loop can pair it with the group of the same
    // row. The ids are copied, which keeps the worker away from the model.
    const auto chosen = m_model->chosenIds();
    for (int row = 0; row < count; ++row) {
        groups.push_back({m_model->group(row).members, chosen[static_cast<std::size_t>(row)]});
    }
    // Owned by both the worker and the continuation, so it lasts until the later of them is done
    // with it.
    auto outcome = std::make_shared<MergeAllOutcome>();
    auto* progress = new ProcessWindow(context(), SearchProcedure, QString::fromLatin1(Caption));
    progress->setUserText(u"Merging the groups"_s);
    progress->setCaller(this);
    progress->setContinuation(
        [guard = QPointer<DuplicatesWindow>(this), outcome](shell::Response, std::int64_t) {
            if (!guard) {
                return;
            }
            guard->m_mergedAway += outcome->mergedAway;
            // Takes out just the groups that were merged. Those with differing passwords or a
            // failed merge remain in the list.
            guard->m_model->removeGroups(outcome->merged);
            guard->groupsChanged();
            guard->context().refreshNotice().post();
            std::string text = std::to_string(outcome->merged.size()) + " groups merged, " +
                               std::to_string(outcome->mergedAway) + " locations merged away.";
            // Tells the user why groups are still listed; mergeCurrent() asks for the login of
            // each.
            if (outcome->passwordsDiffer > 0) {
                text += " " + std::to_string(outcome->passwordsDiffer) +
                        " groups whose passwords differ are left to merge one at a time.";
            }
            guard->context().errors().show(
                {.caption = Caption, .text = text, .icon = shell::MessageIcon::Information});
        });
    progress->run([groups = std::move(groups), outcome](ProcessControl& control) {
        mergeGroups(control.session(), groups, control, *outcome);
    });
}

} // namespace qv::gui
