#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv::import {

// One link found in copied text.
struct ClipboardLink {
    std::string location;
    std::string description;
    std::string siteInfo;
    std::string category; // "Clipboard" unless a heading right before the link names another
};

// Takes the links out of copied text from its front, one at a time: the quoted values of "href"
// while there are any, then bare addresses, the first marker of "https://", "http://", "ftp://",
// "telnet://", "mailto:" and "www." that occurs at all winning wherever it stands. Links without a
// scheme (relative ones) and "#" links are passed over.
class ClipboardScanner final {
public:
    static constexpr const char* DefaultCategory = "Clipboard";

    // `text` must outlive the scanner.
    explicit ClipboardScanner(std::string_view text);
    ~ClipboardScanner();
    ClipboardScanner(const ClipboardScanner&) = delete;
    ClipboardScanner& operator=(const ClipboardScanner&) = delete;

    std::optional<ClipboardLink> next();

private:
    class Searches;

    struct Found {
        std::size_t start; // where the link's text starts: "href" or the address marker
        std::size_t after; // where the scan goes on
        bool anchor;
    };
    std::optional<Found> findLink(std::string& location);
    std::size_t nextMarker(bool& www);
    std::string categoryBefore(std::size_t linkStart);
    std::string restOfLine(std::size_t from, std::size_t width);
    void describe(ClipboardLink& link, bool anchor);

    std::string_view m_text;
    std::size_t m_front = 0;
    std::unique_ptr<Searches> m_searches;
};

} // namespace qv::import
