#include "linkcheck/LinkProbe.h"

#include "shell/Text.h"
#include "store/Records.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qv::linkcheck {
namespace {

constexpr const char* Protocols = "http,https,ftp,ftps";
constexpr long MaxRedirects = 20;
// URL:MovedTo holds an address of at most this many characters.
constexpr std::size_t MovedToWidth = decltype(store::LocationsRecord::MovedTo)::width;

// The block may end inside a character; a block that is not UTF-8 at all is taken as Windows-1252.
std::string displayText(const std::string& block) {
    for (std::size_t drop = 0; drop < 4 && drop <= block.size(); ++drop) {
        const std::string_view head(block.data(), block.size() - drop);
        if (shell::isValidUtf8(head)) {
            return std::string(head);
        }
    }
    return shell::windows1252ToUtf8(block);
}

// The page's own word that it is an error page, served with status 200 by some servers: "404" as a
// number of its own (no letter or digit beside it) in the title or a heading of the first block, or
// followed by "not found" (any letter case) there. A page number, product number or file name that
// holds the digits is no such word.
bool isAlphanumeric(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (auto& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return lower;
}

bool namesTitleOrHeading(std::string_view name) {
    return name == "title" || (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
}

// Where the text of the title and the headings lies: from the end of an opening tag to its closing
// tag, or to the end of the block when the block cuts the element off.
std::vector<std::pair<std::size_t, std::size_t>> titleAndHeadingText(const std::string& lower) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (auto open = lower.find('<'); open != std::string::npos; open = lower.find('<', open + 1)) {
        auto end = open + 1;
        while (end < lower.size() && isAlphanumeric(lower[end])) {
            ++end;
        }
        const auto name = std::string_view(lower).substr(open + 1, end - open - 1);
        if (!namesTitleOrHeading(name)) {
            continue;
        }
        const auto textStart = lower.find('>', end);
        if (textStart == std::string::npos) {
            break;
        }
        const auto close = lower.find("</" + std::string(name), textStart);
        ranges.emplace_back(textStart + 1, close == std::string::npos ? lower.size() : close);
        if (close == std::string::npos) {
            break;
        }
        open = close;
    }
    return ranges;
}

bool saysNotFound(const std::string& block) {
    const auto lower = lowerAscii(block);
    const auto ranges = titleAndHeadingText(lower);
    for (auto at = lower.find("404"); at != std::string::npos; at = lower.find("404", at + 1)) {
        const bool standsAlone = (at == 0 || !isAlphanumeric(lower[at - 1])) &&
                                 (at + 3 == lower.size() || !isAlphanumeric(lower[at + 3]));
        if (!standsAlone) {
            continue;
        }
        const bool inTitleOrHeading = std::any_of(ranges.begin(), ranges.end(), [at](const auto& range) {
            return at >= range.first && at < range.second;
        });
        if (inTitleOrHeading || lower.find("not found", at + 3) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return std::string(line);
}

} // namespace

bool curlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

LinkProbe::LinkProbe(std::string location, const LinkTestOptions& options)
    : m_location(std::move(location)) {
    if (curlReady()) {
        m_handle = curl_easy_init();
    }
    if (m_handle != nullptr) {
        configure(options);
    }
}

LinkProbe::~LinkProbe() {
    if (m_handle != nullptr) {
        curl_easy_cleanup(m_handle);
    }
}

void LinkProbe::configure(const LinkTestOptions& options) {
    curl_easy_setopt(m_handle, CURLOPT_URL, m_location.c_str());
    curl_easy_setopt(m_handle, CURLOPT_USERAGENT, UserAgent.data());
    curl_easy_setopt(m_handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_handle, CURLOPT_MAXREDIRS, MaxRedirects);
    // Only the schemes an Internet client opens; a stored location never reads local files.
    curl_easy_setopt(m_handle, CURLOPT_PROTOCOLS_STR, Protocols);
    curl_easy_setopt(m_handle, CURLOPT_REDIR_PROTOCOLS_STR, Protocols);
    curl_easy_setopt(m_handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(m_handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &LinkProbe::onBody);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_handle, CURLOPT_HEADERFUNCTION, &LinkProbe::onHeader);
    curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_handle, CURLOPT_PRIVATE, this);
}

LinkProbe* LinkProbe::fromHandle(CURL* handle) {
    char* self = nullptr;
    curl_easy_getinfo(handle, CURLINFO_PRIVATE, &self);
    return reinterpret_cast<LinkProbe*>(self);
}

std::size_t LinkProbe::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& probe = *static_cast<LinkProbe*>(self);
    const auto length = size * count;
    probe.m_bodyStarted = true;
    probe.m_block.append(data, std::min(length, BlockSize - probe.m_block.size()));
    if (probe.m_block.size() < BlockSize) {
        return length;
    }
    // One block is all the test reads; ending the transfer here is not a failure.
    probe.m_stoppedAfterBlock = true;
    return 0;
}

std::size_t LinkProbe::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& probe = *static_cast<LinkProbe*>(self);
    const std::string_view line(data, size * count);
    // Status lines of HTTP and the numbered replies of FTP; header fields never start with a digit.
    if (line.starts_with("HTTP/") || (!line.empty() && line.front() >= '0' && line.front() <= '9')) {
        probe.m_response = withoutLineEnd(line);
    }
    return size * count;
}

std::string LinkProbe::errorText(CURLcode code) const {
    if (code == CURLE_HTTP_RETURNED_ERROR && !m_response.empty()) {
        return m_response;
    }
    // The library refuses a header line beyond its limit with nothing better than "Out of memory".
    if (code == CURLE_OUT_OF_MEMORY && !m_bodyStarted) {
        return "A header line of the answer is longer than " + std::to_string(CURL_MAX_HTTP_HEADER / 1024) +
               " KB: the answer cannot be read.";
    }
    return m_error[0] != '\0' ? std::string(m_error) : std::string(curl_easy_strerror(code));
}

// Only an address reached through a redirect counts as moved: the library's spelling of the
// tested address (a slash added after the host, say) is no move.
std::string LinkProbe::finalAddress() const {
    long redirects = 0;
    char* address = nullptr;
    if (curl_easy_getinfo(m_handle, CURLINFO_REDIRECT_COUNT, &redirects) != CURLE_OK || redirects == 0 ||
        curl_easy_getinfo(m_handle, CURLINFO_EFFECTIVE_URL, &address) != CURLE_OK || address == nullptr) {
        return {};
    }
    return address != m_location ? std::string(address) : std::string();
}

LinkVerdict LinkProbe::verdict(CURLcode code) const {
    LinkVerdict verdict;
    verdict.response = m_response;
    const bool connected =
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &verdict.httpStatus) == CURLE_OK;
    const bool readOk = code == CURLE_OK || (code == CURLE_WRITE_ERROR && m_stoppedAfterBlock);
    if (!readOk && !m_bodyStarted) {
        verdict.result = LinkResult::Failed;
        verdict.endStep = 2;
        verdict.statusText = errorText(code);
        return verdict;
    }
    if (!connected) {
        verdict.endStep = 6;
        verdict.statusText = WaitingForResponse;
        return verdict;
    }
    verdict.endStep = 7;
    if (!readOk) {
        verdict.result = LinkResult::Failed;
        verdict.statusText = errorText(code);
        return verdict;
    }
    if (saysNotFound(m_block)) {
        verdict.result = LinkResult::Failed;
        verdict.statusText = displayText(m_block);
        return verdict;
    }
    verdict.result = LinkResult::Passed;
    verdict.movedTo = finalAddress();
    // A cut address would be a broken one: the moved-to address stays as it was.
    if (shell::characterCount(verdict.movedTo) > MovedToWidth) {
        verdict.statusText = "Moved to an address of more than " + std::to_string(MovedToWidth) +
                             " characters, too long to keep: the moved-to address is left as it was.";
        verdict.movedTo.clear();
    }
    verdict.endStep = 9;
    return verdict;
}

} // namespace qv::linkcheck
