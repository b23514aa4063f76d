/*
 * Asks the X server for the window manager's client list and for the title and process id of the
 * windows on it. readClientList() opens a connection for the one call, picks the screen that
 * DISPLAY names, interns the atoms, reads the list from the root window and hands the ids to
 * describeWindows(). Sending and waiting are kept apart: askProperty() returns a cookie, and
 * propertyReply() blocks until the answer to that cookie is there. A request that fails gives a
 * null reply, which the property readers turn into an empty title or a pid of 0.
 */
#include "platform/X11ClientList.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace qv::platform {
namespace {

// A title longer than this is cut by the capture anyway.
constexpr std::uint32_t TitleBytes = 64 * 1024;
// The request for the list stops at this many ids, so later ones would be missing from the result.
constexpr std::uint32_t MaxClients = 4096;

// xcb allocates replies with malloc() and leaves them to the caller, so they are released with
// free().
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct Atoms {
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t netWmPid = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
};

// Sends the four requests before waiting for the first reply, which takes one round trip instead
// of four. The 1 is only_if_exists: a name unknown to the server gives XCB_ATOM_NONE and is not
// created. The result is filled by index, so names[] must keep the order of the members of Atoms.
Atoms internAtoms(xcb_connection_t* connection) {
    const std::string_view names[] = {"_NET_CLIENT_LIST", "_NET_WM_NAME", "_NET_WM_PID", "UTF8_STRING"};
    xcb_intern_atom_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i) {
        cookies[i] =
            xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(names[i].size()), names[i].data());
    }
    xcb_atom_t atoms[4] = {};
    for (int i = 0; i < 4; ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr),
                                             &std::free);
        atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return {atoms[0], atoms[1], atoms[2], atoms[3]};
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, std::uint32_t bytes) {
    // The protocol counts the length in 32-bit units: 64 * 1024 bytes are asked for as 16384
    // units, a 4-byte pid as 1.
    return xcb_get_property(connection, 0, window, property, type, 0, bytes / 4);
}

Reply<xcb_get_property_reply_t> propertyReply(xcb_connection_t* connection,
                                              xcb_get_property_cookie_t cookie) {
    return {xcb_get_property_reply(connection, cookie, nullptr), &std::free};
}

// Latin-1 bytes equal their code points, so those from 0x80 up become two UTF-8 bytes: 0xE9 gives
// 0xC3 0xA9.
std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const unsigned char c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A property cut at its byte limit may end inside a character; the partial one is dropped.
std::string dropPartialCharacter(std::string text) {
    // Steps back over continuation bytes to the lead byte and cuts in front of it: 'a' E2 82 ends
    // up as 'a'. Text that ends in ASCII is left as it is.
    std::size_t start = text.size();
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
    }
    if (start > 0 && static_cast<unsigned char>(text[start - 1]) >= 0xC0) {
        text.resize(start - 1);
    }
    return text;
}

// A missing property has format 0 and so reads as empty text, like a failed request.
std::string propertyText(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 8) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply));
    std::string text(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    return reply->bytes_after > 0 ? dropPartialCharacter(std::move(text)) : text;
}

// The length is in bytes and must cover one whole 32-bit value before it is read.
std::uint32_t propertyCardinal(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply) < 4) {
        return 0;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
}

struct WindowQuestions {
    xcb_get_property_cookie_t netName;
    xcb_get_property_cookie_t name;
    xcb_get_property_cookie_t pid;
};

// All questions go out before the first answer is read: one round trip for the whole list.
std::vector<ClientWindow> describeWindows(xcb_connection_t* connection, const Atoms& atoms,
                                          const std::vector<xcb_window_t>& ids) {
    std::vector<WindowQuestions> questions;
    questions.reserve(ids.size());
    for (const auto id : ids) {
        questions.push_back(
            {askProperty(connection, id, atoms.netWmName, atoms.utf8String, TitleBytes),
             askProperty(connection, id, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, TitleBytes),
             askProperty(connection, id, atoms.netWmPid, XCB_ATOM_CARDINAL, 4)});
    }
    std::vector<ClientWindow> windows;
    windows.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ClientWindow window{.id = ids[i]};
        const auto netName = propertyReply(connection, questions[i].netName);
        // Waited for even when _NET_WM_NAME has answered, since its request is already sent and
        // the reply would otherwise stay queued in the connection.
        const auto name = propertyReply(connection, questions[i].name);
        window.title = propertyText(netName.get());
        if (window.title.empty() && name) {
            window.title = propertyText(name.get());
            // Other types, such as UTF8_STRING, are taken as they are; converting those would
            // encode their bytes twice.
            if (name->type == XCB_ATOM_STRING) {
                window.title = latin1ToUtf8(window.title);
            }
        }
        window.pid = propertyCardinal(propertyReply(connection, questions[i].pid).get());
        windows.push_back(std::move(window));
    }
    return windows;
}

} // namespace

std::optional<std::vector<ClientWindow>> readClientList() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return std::nullopt;
    }
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(display, &screenNumber), &xcb_disconnect);
    // xcb_connect() returns an object even when it fails, so the error state has to be asked for;
    // that object is disconnected as well.
    if (xcb_connection_has_error(connection.get()) != 0) {
        return std::nullopt;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // The setup lists the screens in order, and DISPLAY may name one by number: ":0.1" moves one
    // step, to the second screen.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return std::nullopt;
    }
    const auto atoms = internAtoms(connection.get());
    if (atoms.clientList == XCB_ATOM_NONE) {
        return std::vector<ClientWindow>{};
    }
    const auto list =
        propertyReply(connection.get(), askProperty(connection.get(), screens.data->root, atoms.clientList,
                                                    XCB_ATOM_WINDOW, MaxClients * 4));
    std::vector<xcb_window_t> ids;
    // Without a usable reply the ids stay empty, which gives an empty list and not nullopt. The
    // length is in bytes: 12 bytes are 3 ids.
    if (list && list->format == 32) {
        const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        ids.assign(values, values + xcb_get_property_value_length(list.get()) / 4);
    }
    return describeWindows(connection.get(), atoms, ids);
}

} // namespace qv::platform
