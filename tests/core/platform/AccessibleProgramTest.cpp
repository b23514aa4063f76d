// The desktop program as a screen reader meets it: started for real on a private display, read over
// the accessibility bus (AT-SPI) by the names of its menus and of the location form's fields.
#include "DesktopSession.h"
#include "support/TestDirectory.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using namespace std::chrono_literals;

// Points to the session that main() owns. It is set before the tests run and is not deleted here.
DesktopSession* desktop = nullptr;

// Gives back one GObject reference, so a Node stands for exactly one. A null Node is fine, as
// unique_ptr does not call its deleter then.
struct Unref {
    void operator()(void* object) const { g_object_unref(object); }
};
using Node = std::unique_ptr<AtspiAccessible, Unref>;

// Takes over a string allocated by GLib: copies it, frees it, and turns null into an empty text.
std::string taken(gchar* text) {
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

// A node can vanish between two calls over the bus. The error is dropped and the name comes back
// empty, so that a caller who polls just tries again.
std::string nameOf(AtspiAccessible* node) {
    GError* error = nullptr;
    auto name = taken(atspi_accessible_get_name(node, &error));
    g_clear_error(&error);
    return name;
}

AtspiRole roleOf(AtspiAccessible* node) {
    GError* error = nullptr;
    const auto role = atspi_accessible_get_role(node, &error);
    g_clear_error(&error);
    return role;
}

// The references returned by the bus calls go straight into Nodes. A child that cannot be fetched
// is skipped, so the result may be shorter than the count.
std::vector<Node> childrenOf(AtspiAccessible* node) {
    std::vector<Node> children;
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(node, &error);
    g_clear_error(&error);
    for (int i = 0; i < count; ++i) {
        if (Node child{atspi_accessible_get_child_at_index(node, i, &error)}) {
            children.push_back(std::move(child));
        }
        // GLib expects the error to be null at the start of a call, so it is reset before the next
        // child is asked for.
        g_clear_error(&error);
    }
    return children;
}

// Every node below `node` (list cells left out) that `wanted` accepts.
void collect(AtspiAccessible* node, const std::function<bool(AtspiAccessible*)>& wanted,
             std::vector<Node>& found, int depth = 0) {
    // Bounds the recursion in case the tree reported by the program is very deep or leads back to
    // itself.
    if (depth > 40) {
        return;
    }
    for (auto& child : childrenOf(node)) {
        const auto role = roleOf(child.get());
        // Skips the cell together with all below it, which spares the many bus calls that a filled
        // list would cost.
        if (role == ATSPI_ROLE_TABLE_CELL || role == ATSPI_ROLE_LIST_ITEM) {
            continue;
        }
        if (wanted(child.get())) {
            // Takes a reference of its own, because the one held by the loop's list ends with that
            // list.
            found.push_back(Node{static_cast<AtspiAccessible*>(g_object_ref(child.get()))});
        }
        collect(child.get(), wanted, found, depth + 1);
    }
}

// Matches by process id and not by name, since other programs may be on the same bus. Null until
// the program has registered itself there.
Node applicationOf(pid_t pid) {
    Node root{atspi_get_desktop(0)};
    for (auto& application : childrenOf(root.get())) {
        GError* error = nullptr;
        const auto owner = atspi_accessible_get_process_id(application.get(), &error);
        g_clear_error(&error);
        if (owner == static_cast<guint>(pid)) {
            return std::move(application);
        }
    }
    return nullptr;
}

std::vector<std::string> namesWith(AtspiAccessible* root, const std::set<AtspiRole>& roles) {
    std::vector<Node> found;
    collect(
        root, [&](AtspiAccessible* node) { return roles.contains(roleOf(node)); }, found);
    std::vector<std::string> names;
    for (const auto& node : found) {
        names.push_back(nameOf(node.get()));
    }
    return names;
}

// Walks the whole tree before picking the first match in depth-first order. The role is compared
// first, so the name is requested just for nodes of that role.
Node firstNamed(AtspiAccessible* root, AtspiRole role, const std::string& name) {
    std::vector<Node> found;
    collect(
        root, [&](AtspiAccessible* node) { return roleOf(node) == role && nameOf(node) == name; }, found);
    return found.empty() ? nullptr : std::move(found.front());
}

// Runs the node's first action, index 0, which for a button is the press. A node without actions
// gives false. The interface comes with a reference that has to be returned.
bool press(AtspiAccessible* button) {
    AtspiAction* action = atspi_accessible_get_action_iface(button);
    if (action == nullptr) {
        return false;
    }
    GError* error = nullptr;
    const bool pressed = atspi_action_do_action(action, 0, &error);
    g_clear_error(&error);
    g_object_unref(action);
    return pressed;
}

class AccessibleProgram : public testing::Test {
protected:
    // Without a usable display the tests are skipped rather than failed. The session's problem
    // text is checked before the first AT-SPI call for that reason.
    void SetUp() override {
        if (!desktop->problem().empty()) {
            GTEST_SKIP() << "no desktop to read: " << desktop->problem();
        }
        ASSERT_GE(atspi_init(), 0);
        // Limits a single bus call to 5000 milliseconds, so a program that does not answer cannot
        // stall the polling below.
        atspi_set_timeout(5000, -1);
    }

    // The program's data goes here. As a member it outlives the process, which is a local of the
    // test body.
    TestDirectory m_directory;
};

TEST_F(AccessibleProgram, MenusAndLocationFormFieldsAreReadByName) {
    // The variables put Qt on X11, where the private display is, and turn its accessibility
    // support on even if no screen reader has announced itself.
    auto program =
        ChildProcess::start({QV_DESKTOP_PROGRAM, "--data", m_directory.path().string()},
                            {.environment = {"QT_QPA_PLATFORM=xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}});
    ASSERT_TRUE(program);
    Node application;
    Node frame;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Both nodes are looked up again on each try, because the process registers on the bus
            // some time before its window can be found. The last ones found are used below.
            application = applicationOf(program->pid());
            frame = application ? firstNamed(application.get(), ATSPI_ROLE_FRAME, "Quorvane Pro") : nullptr;
            return frame != nullptr;
        },
        60s))
        << "the program's frame did not come onto the accessibility bus";

    // The menu bar is expected without a name, so it is found by its role and an empty text.
    const Node menuBar = firstNamed(frame.get(), ATSPI_ROLE_MENU_BAR, "");
    ASSERT_TRUE(menuBar);
    std::vector<std::string> menus;
    for (const auto& menu : childrenOf(menuBar.get())) {
        menus.push_back(nameOf(menu.get()));
    }
    // Checks that the menus are there, without fixing their order or ruling out others.
    for (const auto* menu : {"File", "Browse", "Reports", "Tools", "Window", "Help"}) {
        EXPECT_NE(std::find(menus.begin(), menus.end(), menu), menus.end())
            << menu << " among " << testing::PrintToString(menus);
    }

    // The locations list opens by itself after the splash; its New button opens the form.
    Node insert;
    ASSERT_TRUE(waitUntil(
        [&] { return (insert = firstNamed(frame.get(), ATSPI_ROLE_PUSH_BUTTON, "New")) != nullptr; }, 30s));
    ASSERT_TRUE(press(insert.get()));
    std::vector<std::string> fields;
    // Fields of different kinds report different roles; a password field, for one, is not a plain
    // text field.
    const std::set<AtspiRole> fieldRoles = {ATSPI_ROLE_TEXT, ATSPI_ROLE_ENTRY, ATSPI_ROLE_PASSWORD_TEXT,
                                            ATSPI_ROLE_COMBO_BOX, ATSPI_ROLE_SPIN_BUTTON};
    const std::vector<std::string> expected = {"Location:", "Description:", "Category:",  "Rating:",
                                               "Keyword:",  "Comments:",    "User Name:", "Password:"};
    const auto allThere = [&] {
        return std::all_of(expected.begin(), expected.end(), [&](const std::string& name) {
            return std::find(fields.begin(), fields.end(), name) != fields.end();
        });
    };
    // The form is searched anew on each try, since it may appear before all its fields do. The
    // names are kept outside the lambda so that the failure message can show what was found last.
    EXPECT_TRUE(waitUntil(
        [&] {
            Node form = firstNamed(frame.get(), ATSPI_ROLE_FRAME, "New Location");
            fields = form ? namesWith(form.get(), fieldRoles) : std::vector<std::string>{};
            return allThere();
        },
        20s))
        << "the form's fields: " << testing::PrintToString(fields);
}

} // namespace
} // namespace qv::test

// Needs its own main because the session has to exist before the first test and last until the
// final one has ended. The pointer is set before RUN_ALL_TESTS, as SetUp uses it without checking
// for null.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qv::test::DesktopSession session;
    qv::test::desktop = &session;
    return RUN_ALL_TESTS();
}
