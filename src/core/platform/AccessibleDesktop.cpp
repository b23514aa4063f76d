#include "platform/AccessibleDesktop.h"

#include "platform/SessionBus.h"
#include "shell/Text.h"

#include <atspi/atspi.h>
#include <unistd.h>

#include <utility>

namespace qv::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Owns one reference to a GObject.
template <class T> class Ref final {
public:
    Ref() = default;
    // Takes over the caller's reference without adding one. A borrowed pointer needs g_object_ref
    // first, as in visit.
    explicit Ref(T* object)
        : m_object(object) {}
    Ref(Ref&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        // The object held before passes to `other`, whose destructor releases it.
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~Ref() {
        if (m_object != nullptr) {
            g_object_unref(m_object);
        }
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// True (and the error freed) when a call failed.
bool failed(GError*& error) {
    if (error == nullptr) {
        return false;
    }
    // Also sets the caller's pointer back to null, which GLib requires before the same variable is
    // handed to another call.
    g_clear_error(&error);
    return true;
}

// Copies a string the caller owns and frees it; null gives an empty string.
std::string taken(gchar* text) {
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

// Only over the session's own bus: starting one here would leave it, the accessibility bus and its
// registry running after the program ends.
bool busAvailable() {
    // Initialising twice is harmless; without a bus every later call would end the process.
    static const bool available = [] {
        if (!hasSessionBus()) {
            return false;
        }
        const int outcome = atspi_init();
        return outcome == 0 || outcome == 1;
    }();
    return available;
}

bool isTextRole(AtspiRole role) {
    return role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_EDITBAR;
}

// Texts that a program shows without letting them be edited: a label ("Mirror: https://…") or a
// status line ("Loading www.…").
bool isLabelRole(AtspiRole role) {
    return role == ATSPI_ROLE_LABEL || role == ATSPI_ROLE_STATUS_BAR || role == ATSPI_ROLE_STATIC;
}

// What one window holds, with the time and nodes its application may still spend.
class Walk final {
public:
    Walk(const AccessibilityLimits& limits, Clock::time_point deadline, std::size_t& nodesLeft)
        : m_limits(limits)
        , m_deadline(deadline)
        , m_nodesLeft(nodesLeft) {}

    // Walks the tree depth first with a stack of its own instead of recursion. For a root with
    // children A and B, where A has a child C, the order is root, A, C, B.
    void run(AtspiAccessible* root) {
        visit(root);
        while (!m_levels.empty() && canGoOn()) {
            auto& level = m_levels.back();
            if (level.next >= level.count) {
                m_levels.pop_back();
                continue;
            }
            GError* error = nullptr;
            Ref<AtspiAccessible> child(
                atspi_accessible_get_child_at_index(level.node.get(), level.next++, &error));
            if (!failed(error) && child) {
                visit(child.get());
            }
        }
    }

    // Gives the lists away, hence the call on an rvalue. One document address is enough to drop
    // all the texts of the entries.
    std::vector<std::string> found() && {
        return m_documents.empty() ? std::move(m_texts) : std::move(m_documents);
    }

private:
    struct Level {
        Ref<AtspiAccessible> node;
        int count = 0;
        int next = 0;
    };

    // Checked between nodes only: a call already under way is not broken off, and lasts at most
    // the time set for one call.
    bool canGoOn() const { return m_nodesLeft > 0 && Clock::now() < m_deadline; }

    void visit(AtspiAccessible* node) {
        if (!canGoOn()) {
            return;
        }
        --m_nodesLeft;
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(node, &error);
        if (failed(error)) {
            return;
        }
        // A page's own fields are no address of the browser's; the document names its address.
        if (role == ATSPI_ROLE_DOCUMENT_WEB) {
            keepDocumentAddress(node);
            return;
        }
        if (isTextRole(role)) {
            keepText(node);
        } else if (isLabelRole(role)) {
            keepLabel(node);
        }
        if (m_levels.size() >= m_limits.depth) {
            return;
        }
        const int count = atspi_accessible_get_child_count(node, &error);
        if (!failed(error) && count > 0) {
            m_levels.push_back({Ref<AtspiAccessible>(ATSPI_ACCESSIBLE(g_object_ref(node))), count, 0});
        }
    }

    // A browser keeps the documents of its other tabs in the tree as well; only the one shown counts.
    void keepDocumentAddress(AtspiAccessible* node) {
        Ref<AtspiStateSet> states(atspi_accessible_get_state_set(node));
        if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING)) {
            return;
        }
        Ref<AtspiDocument> document(atspi_accessible_get_document_iface(node));
        if (!document) {
            return;
        }
        // The first attribute with a value wins, so a document adds at most one address; "DocURL"
        // is asked for only when "URI" fails or is empty.
        for (const char* attribute : {"URI", "DocURL"}) {
            GError* error = nullptr;
            auto address = taken(atspi_document_get_document_attribute_value(
                document.get(), const_cast<gchar*>(attribute), &error));
            if (!failed(error) && !address.empty()) {
                m_documents.push_back(std::move(address));
                return;
            }
        }
    }

    void keepText(AtspiAccessible* node) {
        Ref<AtspiText> text(atspi_accessible_get_text_iface(node));
        if (!text) {
            return;
        }
        GError* error = nullptr;
        // Only the beginning of a long text is requested, which bounds the size of the answer.
        auto content =
            taken(atspi_text_get_text(text.get(), 0, static_cast<gint>(m_limits.textCharacters), &error));
        if (!failed(error) && !content.empty()) {
            m_texts.push_back(std::move(content));
        }
    }

    // A label tells its text through its name; one with a text of its own is read as an entry is.
    void keepLabel(AtspiAccessible* node) {
        const auto before = m_texts.size();
        keepText(node);
        if (m_texts.size() != before) {
            return;
        }
        GError* error = nullptr;
        auto name = taken(atspi_accessible_get_name(node, &error));
        if (!failed(error) && !name.empty()) {
            m_texts.push_back(shell::cutToWidth(name, m_limits.textCharacters));
        }
    }

    const AccessibilityLimits& m_limits;
    Clock::time_point m_deadline;
    // Refers to the application's own counter, so that all walks through its frames draw on one
    // allowance.
    std::size_t& m_nodesLeft;
    std::vector<Level> m_levels;
    std::vector<std::string> m_documents;
    std::vector<std::string> m_texts;
};

} // namespace

// The state of one reading. AccessibleFrame::application is a position in `applications`, and
// AccessibleFrame::index one in both `frames` and `frameObjects`.
struct AccessibleDesktop::Reading {
    struct Application {
        Ref<AtspiAccessible> accessible;
        std::uint32_t pid = 0;
        Clock::duration spent{};
        std::size_t nodesLeft = 0;
        bool silent = false; // stopped answering: not asked again
    };

    AccessibilityLimits limits;
    Clock::time_point end;
    bool available = false;
    bool listed = false;
    std::vector<Application> applications;
    std::vector<AccessibleFrame> frames;
    std::vector<Ref<AtspiAccessible>> frameObjects; // beside `frames`, one for one

    Clock::time_point deadlineFor(const Application& application) const {
        // Whichever comes first: with 1000 ms per application and 400 ms spent, the walk gets 600
        // ms, or less if the whole reading ends sooner.
        return std::min(end, Clock::now() + (limits.perApplication - application.spent));
    }

    bool hasTime(const Application& application) const {
        return !application.silent && application.spent < limits.perApplication && Clock::now() < end;
    }

    void listApplications() {
        // Set before anything can fail, so that a reading without a result is not tried again at
        // the next frames().
        listed = true;
        if (!available) {
            return;
        }
        Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
        GError* error = nullptr;
        const int count = desktop ? atspi_accessible_get_child_count(desktop.get(), &error) : 0;
        if (failed(error)) {
            return;
        }
        const auto self = static_cast<std::uint32_t>(getpid());
        for (int i = 0; i < count && Clock::now() < end; ++i) {
            Ref<AtspiAccessible> accessible(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
            if (failed(error) || !accessible) {
                continue;
            }
            const auto pid = atspi_accessible_get_process_id(accessible.get(), &error);
            if (failed(error) || pid == self) {
                continue;
            }
            // Added before its frames are listed, because listFrames finds it by position and
            // writes the time spent into it.
            applications.push_back({std::move(accessible), pid, {}, limits.nodesPerApplication, false});
            listFrames(applications.size() - 1);
        }
    }

    void listFrames(std::size_t index) {
        auto& application = applications[index];
        const auto started = Clock::now();
        GError* error = nullptr;
        const int count = atspi_accessible_get_child_count(application.accessible.get(), &error);
        // An application that fails its first question is marked silent; hasTime then refuses it
        // here and in texts().
        application.silent = failed(error);
        for (int i = 0; i < count && hasTime(application); ++i) {
            Ref<AtspiAccessible> frame(
                atspi_accessible_get_child_at_index(application.accessible.get(), i, &error));
            if (failed(error) || !frame) {
                continue;
            }
            auto name = taken(atspi_accessible_get_name(frame.get(), &error));
            if (!failed(error) && !name.empty()) {
                // frames.size() is taken before the frame is added and so is its own position. The
                // object must follow at once to keep both lists in step.
                frames.push_back({application.pid, std::move(name), index, frames.size()});
                frameObjects.push_back(std::move(frame));
            }
            application.spent = Clock::now() - started;
        }
        // Assigned, not added: listing is the first work done for the application. texts() adds to
        // this value later.
        application.spent = Clock::now() - started;
    }

    std::vector<std::string> texts(const AccessibleFrame& frame) {
        // A frame whose positions lie outside this reading gives no texts.
        if (frame.application >= applications.size() || frame.index >= frameObjects.size()) {
            return {};
        }
        auto& application = applications[frame.application];
        if (!hasTime(application)) {
            return {};
        }
        const auto started = Clock::now();
        Walk walk(limits, deadlineFor(application), application.nodesLeft);
        walk.run(frameObjects[frame.index].get());
        application.spent += Clock::now() - started;
        return std::move(walk).found();
    }
};

AccessibleDesktop::AccessibleDesktop(AccessibilityLimits limits)
    : m_reading(std::make_unique<Reading>()) {
    m_reading->limits = limits;
    m_reading->available = busAvailable();
    if (m_reading->available) {
        // No grace for applications that started a moment ago: a silent one must not hold the reading.
        atspi_set_timeout(static_cast<gint>(limits.perCall.count()), -1);
    }
    // The time for the whole reading runs from here, not from the first frames(), so a pause in
    // between is lost to it.
    m_reading->end = Clock::now() + limits.whole;
}

AccessibleDesktop::~AccessibleDesktop() = default;

bool AccessibleDesktop::available() const {
    return m_reading->available;
}

const std::vector<AccessibleFrame>& AccessibleDesktop::frames() {
    if (!m_reading->listed) {
        m_reading->listApplications();
    }
    return m_reading->frames;
}

std::vector<std::string> AccessibleDesktop::texts(const AccessibleFrame& frame) {
    return m_reading->texts(frame);
}

} // namespace qv::platform
