/*
 * Reads the "Bookmarks" JSON file of a browser profile into a list of favorites. The parser
 * reports the file piece by piece to a handler, which keeps a stack of the open objects and lists
 * and gathers folders and bookmarks in one flat vector. Once parsing has ended, addBookmarks()
 * turns that vector into folders and entries. A file that breaks off still yields what was
 * gathered before the break, whereas one nested too deeply yields only a problem.
 */
#include "import/ChromiumBookmarks.h"

#include "import/RegularFile.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <memory>

namespace qv::import {
namespace {

namespace fs = std::filesystem;

// Marks a node without a parent, that is, a top folder.
constexpr std::size_t NoNode = static_cast<std::size_t>(-1);

// Display names for the known keys under "roots"; a root with another key starts out with the key
// itself as its name.
const std::map<std::string, std::string, std::less<>>& rootNames() {
    static const std::map<std::string, std::string, std::less<>> names = {
        {"bookmark_bar", "Bookmarks bar"}, {"other", "Other bookmarks"}, {"synced", "Mobile bookmarks"}};
    return names;
}

// Each folder level is a node object and its "children" list; the document and "roots" come first.
constexpr std::size_t DeepestJson = 2 * (DeepestBrowserFolder + 1) + 4;

// A folder or bookmark as found in the file. Parents are given as an index because the vector
// moves its elements as it grows.
struct Node {
    std::size_t parent = NoNode;
    std::size_t depth = 1; // the top folders are 1, what lies in them 2
    std::string name;
    std::string type;
    std::string address;
};

// Collects the bookmark nodes of the file as they stream past: the top folders under "roots" and
// every object in a "children" list. A folder's "name" may come after its children, so the paths
// are put together once the whole file is read.
class BookmarksHandler final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::vector<Node> nodes;
    std::string error;
    bool tooDeep = false;

    // Returning true lets the parser go on, and false stops it. Values other than strings are
    // passed over.
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }

    bool string(string_t& text) override {
        // Only strings directly inside a node count. An object nested in a node gets an Ignored
        // frame, so a "name" in there does not overwrite the node's own.
        if (m_frames.back().role == Role::Node) {
            auto& node = nodes[m_frames.back().node];
            const auto& key = m_frames.back().key;
            if (key == "name") {
                node.name = std::move(text);
            } else if (key == "type") {
                node.type = std::move(text);
            } else if (key == "url") {
                node.address = std::move(text);
            }
        }
        return value();
    }

    bool key(string_t& name) override {
        m_frames.back().key = std::move(name);
        return true;
    }

    bool start_object(std::size_t) override {
        // This limit counts all nesting, including parts that are otherwise ignored, and so bounds
        // the stack of frames.
        if (m_frames.size() >= DeepestJson) {
            return refuseDepth();
        }
        Frame frame{Role::Ignored};
        const Frame* outer = m_frames.empty() ? nullptr : &m_frames.back();
        if (outer == nullptr) {
            frame.role = Role::Document;
        } else if (outer->role == Role::Document && outer->key == "roots") {
            frame.role = Role::Roots;
        } else if (outer->role == Role::Roots || outer->role == Role::Children) {
            frame.role = Role::Node;
            frame.node = nodes.size();
            Node node;
            node.parent = outer->role == Role::Children ? outer->node : NoNode;
            node.depth = node.parent == NoNode ? 1 : nodes[node.parent].depth + 1;
            // The extra level leaves room for what lies in the deepest folder: with a limit of 3,
            // a node at depth 4 is accepted and one at depth 5 is refused.
            if (node.depth > DeepestBrowserFolder + 1) {
                return refuseDepth();
            }
            if (outer->role == Role::Roots) {
                const auto named = rootNames().find(outer->key);
                // Name and type are starting values; "name" and "type" strings in the object
                // itself replace them when they arrive.
                node.name = named != rootNames().end() ? named->second : outer->key;
                node.type = "folder";
            }
            nodes.push_back(std::move(node));
        }
        m_frames.push_back(std::move(frame));
        return true;
    }

    bool start_array(std::size_t) override {
        if (m_frames.size() >= DeepestJson) {
            return refuseDepth();
        }
        Frame frame{Role::Ignored};
        if (!m_frames.empty() && m_frames.back().role == Role::Node && m_frames.back().key == "children") {
            // The list carries the index of its folder, from which the objects in it take their
            // parent.
            frame = {Role::Children, m_frames.back().node};
        }
        m_frames.push_back(std::move(frame));
        return true;
    }

    bool end_object() override { return end(); }
    bool end_array() override { return end(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& problem) override {
        // The text is kept for the message to the user. Nodes gathered so far remain usable.
        error = problem.what();
        return false;
    }

private:
    // What the next object or list means depends on the role of the frame around it. Nothing leads
    // out of Ignored, so whatever lies below an ignored part is ignored too.
    enum class Role { Ignored, Document, Roots, Node, Children };
    struct Frame {
        Role role = Role::Ignored;
        std::size_t node = NoNode;
        std::string key;
    };

    bool value() { return true; }
    bool refuseDepth() {
        tooDeep = true;
        return false;
    }
    bool end() {
        // Each start that returned true pushed one frame. A refused start stops the parser, so its
        // missing frame is not popped.
        m_frames.pop_back();
        return true;
    }

    std::vector<Frame> m_frames;
};

void addBookmarks(const std::vector<Node>& nodes, const std::string& fileText, FavoritesList& list) {
    // A node's parent always comes before it, so every folder is made before what lies in it.
    std::vector<FolderRef> folders(nodes.size());
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        const auto& node = nodes[index];
        const FolderRef parent = node.parent == NoNode ? nullptr : folders[node.parent];
        if (node.type == "url") {
            // A bookmark without an address is left out.
            if (!node.address.empty()) {
                list.addInFolder(parent, textFrom(node.name), textFrom(node.address), fileText, false);
            }
        } else { // a folder, or, in a file that breaks off, a node whose type was still to come
            folders[index] = subfolder(parent, textFrom(node.name));
        }
    }
}

} // namespace

FavoritesList readChromiumBookmarks(const fs::path& profile) {
    const auto file = profile / "Bookmarks";
    const auto fileText = textFrom(file.string());
    FavoritesList list;
    RegularFile opened(file);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(opened.releaseAsStream(), &std::fclose);
    if (!stream) {
        list.addProblem(fileText, opened.problem());
        return list;
    }
    BookmarksHandler handler;
    if (!nlohmann::json::sax_parse(stream.get(), &handler)) {
        // Depth is checked first: the handler stopped the parser itself in that case, and there is
        // no error text to show.
        if (handler.tooDeep) {
            list.addProblem(fileText, tooDeepText());
            return list;
        }
        list.addProblem(fileText, "cannot be read to its end (" + handler.error + ")");
    }
    addBookmarks(handler.nodes, fileText, list);
    list.sortByPath();
    return list;
}

} // namespace qv::import
