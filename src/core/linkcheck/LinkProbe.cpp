#include "linkcheck/LinkProbe.h"

#include "linkcheck/FailureReason.h"
#include "linkcheck/PageText.h"
#include "shell/Text.h"
#include "store/Records.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <utility>

namespace qv::linkcheck {
namespace {

constexpr const char* Protocols = "http,https,ftp,ftps";
// Enough of a page to find its title in.
constexpr std::size_t StartSize = 8 * 1024;
// A page up to this size is read to its end, so that its connection stays open for the next test
// of the site; a larger one costs more to read than a new connection.
constexpr long long ReadToEndLimit = 64 * 1024;
// URL:MovedTo holds an address of at most this many characters.
constexpr std::size_t MovedToWidth = decltype(store::LocationsRecord::MovedTo)::width;

std::string withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return std::string(line);
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The value of a header line "Name: value" when its name is `name` (any letter case).
std::optional<std::string> headerValue(std::string_view line, std::string_view name) {
    const auto colon = line.find(':');
    if (colon != name.size() || shell::toLower(line.substr(0, colon)) != name) {
        return std::nullopt;
    }
    return std::string(trimmed(withoutLineEnd(line.substr(colon + 1))));
}

// Retry-After holds seconds or an HTTP date.
std::optional<std::chrono::seconds> retryAfterWait(const std::optional<std::string>& value) {
    if (!value || value->empty()) {
        return std::nullopt;
    }
    long long seconds = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
    if (error == std::errc() && end == value->data() + value->size() && seconds >= 0) {
        return std::chrono::seconds(seconds);
    }
    const auto date = curl_getdate(value->c_str(), nullptr);
    if (date < 0) {
        return std::nullopt;
    }
    return std::chrono::seconds(std::max<long long>(0, static_cast<long long>(date - std::time(nullptr))));
}

bool isTransient(CURLcode code) {
    return code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR || code == CURLE_GOT_NOTHING ||
           code == CURLE_OPERATION_TIMEDOUT;
}

} // namespace

bool curlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

LinkProbe::LinkProbe(std::string location, const LinkTestOptions& options)
    : m_location(std::move(location))
    , m_options(options) {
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
    curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(m_handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()));
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    // HTTP/2 where the site offers it (over TLS, by ALPN). A secure test waits for a connection
    // being opened to its site rather than opening one more, so that the site's tests can share it;
    // a plain one cannot share, and must not wait behind a server that does not answer.
    if ((curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP2) != 0) {
        curl_easy_setopt(m_handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(m_handle, CURLOPT_PIPEWAIT, m_location.starts_with("https://") ? 1L : 0L);
    }
    curl_easy_setopt(m_handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!options.certificateAuthorities.empty()) {
        curl_blob blob{const_cast<char*>(options.certificateAuthorities.data()),
                       options.certificateAuthorities.size(), CURL_BLOB_COPY};
        curl_easy_setopt(m_handle, CURLOPT_CAINFO_BLOB, &blob);
    }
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
    probe.m_bodyBytes += static_cast<long long>(length);
    probe.m_block.append(data, std::min(length, BlockSize - probe.m_block.size()));
    probe.m_start.append(data, std::min(length, StartSize - probe.m_start.size()));
    const bool startRead = probe.m_start.size() >= StartSize;
    curl_off_t declared = -1;
    curl_easy_getinfo(probe.m_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    long version = 0;
    curl_easy_getinfo(probe.m_handle, CURLINFO_HTTP_VERSION, &version);
    // Ending an HTTP/2 stream leaves its connection open; ending an HTTP/1 answer early closes it.
    const bool readOn =
        probe.m_bodyBytes < ReadToEndLimit && declared <= ReadToEndLimit && version != CURL_HTTP_VERSION_2_0;
    if (!startRead || readOn) {
        return length;
    }
    // What the test needs has arrived; ending the transfer here is not a failure.
    probe.m_stoppedReading = true;
    return 0;
}

std::size_t LinkProbe::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    static_cast<LinkProbe*>(self)->headerLine(std::string_view(data, size * count));
    return size * count;
}

void LinkProbe::headerLine(std::string_view line) {
    // Status lines of HTTP and the numbered replies of FTP; header fields never start with a digit.
    if (line.starts_with("HTTP/")) {
        m_response = withoutLineEnd(line);
        const auto number = m_response.find(' ');
        const auto text = number == std::string::npos ? number : m_response.find(' ', number + 1);
        m_responseText =
            text == std::string::npos ? std::string() : std::string(trimmed(m_response.substr(text)));
        m_retryAfter.reset();
        long code = 0;
        if (number != std::string::npos) {
            std::from_chars(m_response.data() + number + 1, m_response.data() + m_response.size(), code);
        }
        char* address = nullptr;
        curl_easy_getinfo(m_handle, CURLINFO_EFFECTIVE_URL, &address);
        if (code >= 200) {
            m_hops.push_back({code, address != nullptr ? std::string(address) : m_location});
        }
    } else if (!line.empty() && line.front() >= '0' && line.front() <= '9') {
        m_response = withoutLineEnd(line);
    } else if (auto value = headerValue(line, "retry-after")) {
        m_retryAfter = std::move(value);
    }
}

long LinkProbe::status() const {
    long code = 0;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

bool LinkProbe::isHttp() const {
    return !m_hops.empty();
}

bool LinkProbe::responded() const {
    return m_bodyStarted && !(isHttp() && status() >= 400);
}

// A read that fails once the first block is in does not change what the test saw.
bool LinkProbe::readOk(CURLcode code) const {
    return code == CURLE_OK || (code == CURLE_WRITE_ERROR && m_stoppedReading) || m_block.size() >= BlockSize;
}

std::string LinkProbe::errorText(CURLcode code) const {
    // The library refuses a header line beyond its limit with nothing better than "Out of memory".
    if (code == CURLE_OUT_OF_MEMORY && !m_bodyStarted) {
        return "A header line of the answer is longer than " + std::to_string(CURL_MAX_HTTP_HEADER / 1024) +
               " KB: the answer cannot be read.";
    }
    return m_error[0] != '\0' ? std::string(m_error) : std::string(curl_easy_strerror(code));
}

std::string LinkProbe::reasonFor(CURLcode code) const {
    if (code == CURLE_OUT_OF_MEMORY && !m_bodyStarted) {
        return "header line too long";
    }
    long osError = 0;
    curl_easy_getinfo(m_handle, CURLINFO_OS_ERRNO, &osError);
    return failureReason({.code = code,
                          .osError = osError,
                          .detail = m_error,
                          .elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - m_started),
                          .connectTimeout = m_options.connectTimeout,
                          .totalTimeout = m_options.totalTimeout});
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
    verdict.hops = m_hops;
    const bool connected =
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &verdict.httpStatus) == CURLE_OK;
    if (verdict.hops.empty() && verdict.httpStatus > 0) {
        verdict.hops.push_back({verdict.httpStatus, m_location});
    }
    const auto fail = [&](int step, std::string statusText, std::string reason) {
        verdict.result = LinkResult::Failed;
        verdict.endStep = step;
        verdict.statusText = std::move(statusText);
        verdict.reason = std::move(reason);
        return verdict;
    };
    if (isHttp() && verdict.httpStatus >= 400) {
        return fail(2, m_response, statusReason(verdict.httpStatus, m_responseText));
    }
    if (!readOk(code) && !m_bodyStarted) {
        return fail(2, errorText(code), reasonFor(code));
    }
    if (!connected) {
        verdict.endStep = 6;
        verdict.statusText = WaitingForResponse;
        return verdict;
    }
    if (!readOk(code)) {
        return fail(7, errorText(code), reasonFor(code));
    }
    if (saysNotFound(m_block)) {
        return fail(7, displayText(m_block), "the page says 404");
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

RetryAdvice LinkProbe::retryAdvice(CURLcode code) const {
    const long answered = isHttp() ? status() : 0;
    if (answered == 429 || answered == 503) {
        const auto wait = retryAfterWait(m_retryAfter);
        if (wait || answered == 429) {
            return {RetryAdvice::Wait, wait};
        }
        return {RetryAdvice::Transient, std::nullopt};
    }
    if (answered == 502 || answered == 504 || (answered < 400 && !readOk(code) && isTransient(code))) {
        return {RetryAdvice::Transient, std::nullopt};
    }
    return {};
}

PageFacts LinkProbe::pageFacts(CURLcode code) const {
    PageFacts facts;
    facts.status = status();
    char* address = nullptr;
    if (curl_easy_getinfo(m_handle, CURLINFO_EFFECTIVE_URL, &address) == CURLE_OK && address != nullptr) {
        facts.finalAddress = address;
    }
    facts.title = pageTitle(m_start);
    curl_off_t declared = -1;
    curl_easy_getinfo(m_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    facts.length = code == CURLE_OK && !m_stoppedReading ? m_bodyBytes : static_cast<long long>(declared);
    return facts;
}

} // namespace qv::linkcheck
