/*
 * Reduces an address to a form in which different spellings of the same site are equal, for
 * comparing and not for opening. normalLocation() trims the text and looks for a scheme. Web
 * addresses are taken apart into authority, path, query and fragment, each normalised by its own
 * function and joined again without the scheme. For other schemes little more than the scheme and
 * the host is touched, and text without a scheme is just case-folded. The functions share no
 * state, so they may run on several threads at once.
 */
#include "locations/NormalLocation.h"

#include "shell/Text.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <vector>

namespace qv::locations {
namespace {

// Entries must be in lower case, because isTracking() lowers the name before it compares. Names
// that begin with "utm_" are caught there by their prefix.
constexpr std::array<std::string_view, 10> TrackingParameters = {
    "fbclid", "gclid", "dclid", "msclkid", "mc_cid", "mc_eid", "igshid", "_ga", "yclid", "ref_src"};
constexpr std::array<std::string_view, 5> DefaultDocuments = {"index.html", "index.htm", "index.php",
                                                              "default.asp", "default.aspx"};

// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 characters pass through
// unharmed.
char lowerAscii(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char ch) { return lowerAscii(ch); });
    return lowered;
}

bool isAlpha(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// The characters that RFC 3986 calls unreserved: escaped or not, they mean the same in an address.
// Other characters may act as separators, so their escapes have to stay.
bool isUnreserved(char ch) {
    return isAlpha(ch) || isDigit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~';
}

int hexValue(char ch) {
    if (isDigit(ch)) {
        return ch - '0';
    }
    const char lower = lowerAscii(ch);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// "%7e" becomes "~", "%2f" becomes "%2F"; a "%" without two hex digits stays as it is.
std::string normalEscapes(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text before they are read. "%7e" gives 7 and 14, so 126,
        // which is "~"; "%2f" gives 47, a "/", which would add a path separator if it were
        // decoded.
        const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0) {
            result += text[i];
            continue;
        }
        const char decoded = static_cast<char>(high * 16 + low);
        if (isUnreserved(decoded)) {
            result += decoded;
        } else {
            result += '%';
            result += hex[high];
            result += hex[low];
        }
        // Steps over the two digits, so decoded text is not read again: "%2541" stays "%2541" and
        // does not become "A".
        i += 2;
    }
    return result;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

// An international host name in its ASCII form; one that the rules of such names refuse is only
// case-folded.
std::string asciiHost(const std::string& host) {
    if (isAscii(host)) {
        return lowerAscii(host);
    }
    char* converted = nullptr;
    // Turns "bücher.de" into "xn--bcher-kva.de", so both spellings compare equal. The
    // non-transitional rules keep "ß" distinct from "ss". The converted string belongs to the
    // caller and is released with idn2_free().
    if (idn2_to_ascii_8z(host.c_str(), &converted, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) == IDN2_OK &&
        converted != nullptr) {
        std::string result = lowerAscii(converted);
        idn2_free(converted);
        return result;
    }
    idn2_free(converted);
    return shell::foldCase(host);
}

std::string normalHost(std::string_view host) {
    std::string result = asciiHost(normalEscapes(host));
    if (!result.empty() && result.back() == '.') {
        result.pop_back();
    }
    if (result.size() > 4 && result.starts_with("www.")) {
        result.erase(0, 4);
    }
    return result;
}

// Resolves "." and ".." segments of a path that begins with "/".
std::string withoutDotSegments(std::string_view path) {
    std::vector<std::string_view> kept;
    std::size_t start = 1;
    // The `<=` lets a closing "/" yield one last empty segment, so "/a/" keeps its slash.
    // "/a/./b/../c" ends as "/a/c".
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const auto segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (segment == "..") {
            // A ".." above the root has nothing to remove and is ignored.
            if (!kept.empty()) {
                kept.pop_back();
            }
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        if (last && (segment == "." || segment == "..")) {
            kept.emplace_back(); // "/a/.." names the folder "/", as "/a/" would
        }
        start = end + 1;
    }
    std::string result;
    for (const auto segment : kept) {
        result += '/';
        result += segment;
    }
    return result.empty() ? "/" : result;
}

std::string normalPath(std::string_view path) {
    // Escapes are resolved first, so that "%2e%2e" counts as "..". A path that is not empty has to
    // begin with "/", which normalWebAddress() ensures by cutting the authority at the first "/",
    // "?" or "#".
    std::string result = path.empty() ? "/" : withoutDotSegments(normalEscapes(path));
    const auto lastSlash = result.rfind('/');
    const std::string_view document = std::string_view(result).substr(lastSlash + 1);
    if (std::any_of(DefaultDocuments.begin(), DefaultDocuments.end(),
                    [&](std::string_view name) { return equalsIgnoringAsciiCase(document, name); })) {
        // "/docs/Index.HTML" becomes "/docs/" here and "/docs" below. The root keeps its single
        // slash, so an address with and without it gives the same form.
        result.erase(lastSlash + 1);
    }
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

bool isTracking(std::string_view name) {
    const std::string lowered = lowerAscii(name);
    return lowered.starts_with("utm_") || std::find(TrackingParameters.begin(), TrackingParameters.end(),
                                                    lowered) != TrackingParameters.end();
}

std::string normalQuery(std::string_view query) {
    std::vector<std::string> parameters;
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const auto parameter = query.substr(start, end - start);
        // Empty parameters, as between two "&" in a row, are dropped together with the tracking
        // ones.
        if (!parameter.empty() && !isTracking(parameter.substr(0, parameter.find('=')))) {
            parameters.push_back(normalEscapes(parameter));
        }
        start = end + 1;
    }
    // Values of a parameter that comes more than once keep their order.
    const auto name = [](const std::string& parameter) {
        return std::string_view(parameter).substr(0, parameter.find('='));
    };
    // Sorting by name makes the order of parameters irrelevant: "b=2&utm_source=x&a=1&b=1" becomes
    // "?a=1&b=2&b=1". It has to be a stable sort for the two values of b to stay in order.
    std::stable_sort(parameters.begin(), parameters.end(),
                     [&](const std::string& a, const std::string& b) { return name(a) < name(b); });
    // Stays empty when no parameter is left, so a query of nothing but tracking equals no query.
    std::string result;
    for (const auto& parameter : parameters) {
        result += result.empty() ? "?" : "&";
        result += parameter;
    }
    return result;
}

// host[:port] of an authority, the user part before it kept as it is.
std::string normalAuthority(std::string_view authority, bool secure) {
    std::string result;
    // The last "@" ends the user part. Its letter case is kept, since names and passwords may
    // depend on it.
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        result = std::string(authority.substr(0, at + 1));
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    const auto colon = authority.rfind(':');
    const auto bracket = authority.rfind(']');
    // A colon before the "]" belongs to an IPv6 address: "[::1]" has no port, "[::1]:8080" has
    // one.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    result += normalHost(host);
    if (!port.empty() && std::all_of(port.begin(), port.end(), isDigit)) {
        // "0080" becomes "80" and is then dropped for http. For "000" the search finds nothing,
        // and the minimum leaves the last "0" standing.
        port.remove_prefix(std::min(port.find_first_not_of('0'), port.size() - 1));
        if (port != (secure ? "443" : "80")) {
            result += ':';
            result += port;
        }
    } else if (!port.empty()) {
        // A port that is not a number cannot be compared with the default, so it is kept as
        // written.
        result += ':';
        result += port;
    }
    return result;
}

// Everything after "http://" or "https://".
std::string normalWebAddress(std::string_view rest, bool secure) {
    const auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string result = normalAuthority(rest.substr(0, authorityEnd), secure);
    rest.remove_prefix(authorityEnd);
    // The fragment is cut off before the query is looked for, because a "?" inside it starts no
    // query.
    const auto hash = std::min(rest.find('#'), rest.size());
    const auto fragment = rest.substr(hash);
    rest = rest.substr(0, hash);
    const auto question = std::min(rest.find('?'), rest.size());
    result += normalPath(rest.substr(0, question));
    if (question < rest.size()) {
        result += normalQuery(rest.substr(question + 1));
    }
    // An ordinary fragment marks a place within a page and is dropped; "#!" is used by scripted
    // sites to name the page itself.
    if (fragment.starts_with("#!")) {
        result += fragment;
    }
    return result;
}

// The scheme of an address: a letter, then letters, digits, "+", "-" or ".", then ":".
std::size_t schemeLength(std::string_view text) {
    if (text.empty() || !isAlpha(text.front())) {
        return 0;
    }
    const auto end = std::find_if_not(text.begin(), text.end(), [](char ch) {
        return isAlpha(ch) || isDigit(ch) || ch == '+' || ch == '-' || ch == '.';
    });
    return end != text.end() && *end == ':' ? static_cast<std::size_t>(end - text.begin()) : 0;
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::string normalLocation(std::string_view location) {
    const std::string_view text = trimBlanks(location);
    const auto length = schemeLength(text);
    if (length == 0) {
        return shell::foldCase(text);
    }
    const std::string scheme = lowerAscii(text.substr(0, length));
    std::string_view rest = text.substr(length + 1);
    if ((scheme == "http" || scheme == "https") && rest.starts_with("//")) {
        return normalWebAddress(rest.substr(2), scheme == "https");
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
        std::string_view authority = rest.substr(0, authorityEnd);
        const auto at = authority.rfind('@');
        const auto user = at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
        authority.remove_prefix(user.size());
        return scheme + "://" + std::string(user) + asciiHost(std::string(authority)) +
               std::string(rest.substr(authorityEnd));
    }
    if (scheme == "mailto") {
        // The mailbox's own part may tell letter case apart; its domain does not.
        const auto end = std::min(rest.find('?'), rest.size());
        const auto at = rest.substr(0, end).rfind('@');
        if (at != std::string_view::npos) {
            return scheme + ":" + std::string(rest.substr(0, at + 1)) +
                   asciiHost(std::string(rest.substr(at + 1, end - at - 1))) + std::string(rest.substr(end));
        }
    }
    // Here just the scheme is lowered, which also covers a mailto address without an "@".
    return scheme + ":" + std::string(rest);
}

} // namespace qv::locations
