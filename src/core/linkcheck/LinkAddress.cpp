/*
 * Takes addresses apart, and builds one, with libcurl's URL parser. Both functions parse through
 * ParsedUrl and check ok() before they use a part: linkAddress() turns the parts into lower-case
 * host and origin keys, while missingPageAddress() changes the parsed address in place and has it
 * written out whole again.
 */
#include "linkcheck/LinkAddress.h"

#include "shell/Text.h"

#include <curl/curl.h>

#include <random>

namespace qv::linkcheck {
namespace {

// Owns a parsed address.
class ParsedUrl final {
public:
    explicit ParsedUrl(const std::string& location)
        : m_url(curl_url()) {
        // Flags of 0 let the parser guess no scheme, so "example.com/a" is refused and ok() is
        // false.
        m_ok = m_url != nullptr && curl_url_set(m_url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK;
    }
    ~ParsedUrl() { curl_url_cleanup(m_url); }
    ParsedUrl(const ParsedUrl&) = delete;
    ParsedUrl& operator=(const ParsedUrl&) = delete;

    bool ok() const { return m_ok; }
    std::string part(CURLUPart which, unsigned flags = 0) const {
        char* text = nullptr;
        if (curl_url_get(m_url, which, &text, flags) != CURLUE_OK || text == nullptr) {
            return {};
        }
        std::string result(text);
        curl_free(text);
        return result;
    }
    bool set(CURLUPart which, const char* value) { return curl_url_set(m_url, which, value, 0) == CURLUE_OK; }

private:
    CURLU* m_url;
    bool m_ok = false;
};

std::string randomLetters(std::size_t count) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<int> letter(0, 25);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += static_cast<char>('a' + letter(generator));
    }
    return text;
}

} // namespace

LinkAddress linkAddress(const std::string& location) {
    LinkAddress address;
    const ParsedUrl url(location);
    if (!url.ok()) {
        return address;
    }
    address.host = shell::toLower(url.part(CURLUPART_HOST));
    address.origin = shell::toLower(url.part(CURLUPART_SCHEME)) + "://" + address.host + ":" +
                     url.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const auto path = url.part(CURLUPART_PATH);
    address.root = path.empty() || path == "/";
    return address;
}

std::string missingPageAddress(const std::string& location) {
    ParsedUrl url(location);
    const auto path = "/" + randomLetters(24);
    if (!url.ok() || !url.set(CURLUPART_PATH, path.c_str()) || !url.set(CURLUPART_QUERY, nullptr) ||
        !url.set(CURLUPART_FRAGMENT, nullptr)) {
        return {};
    }
    return url.part(CURLUPART_URL);
}

} // namespace qv::linkcheck
