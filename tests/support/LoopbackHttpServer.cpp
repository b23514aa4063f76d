/*
 * Serves prepared answers over HTTP on an IPv4 address and records what was asked. One thread
 * accepts connections and gives each its own worker, which reads request heads and answers them in
 * turn until either side ends the connection. Tests and workers share the routes, records and
 * counters under m_mutex; m_arrived wakes tests waiting for requests, and m_stopped wakes answers
 * that are being held back. Stopping shuts the sockets down to wake blocked threads, then joins
 * the acceptor before the workers. Request bodies are not read as such, so it suits requests
 * without one.
 */
#include "support/LoopbackHttpServer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {
namespace {

// Checked before each further read, so the buffer can pass it by up to one chunk of 4096 bytes.
constexpr std::size_t MaxHead = 64 * 1024;

std::string reasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// The value of a header field in a request head, or empty.
std::string headerValue(const std::string& head, std::string_view name) {
    // Starting at the first line end skips the request line. The head keeps its last line end,
    // which is where the loop stops.
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos && start + 2 < head.size()) {
        start += 2;
        const auto end = head.find("\r\n", start);
        const std::string_view line(head.data() + start,
                                    (end == std::string::npos ? head.size() : end) - start);
        const auto colon = line.find(':');
        // Comparing lengths first keeps std::equal inside the line and stops "Host" from matching
        // a longer name. Case is ignored, and the first match wins.
        if (colon == name.size() && std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            auto value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') {
                value.remove_prefix(1);
            }
            return std::string(value);
        }
        start = end;
    }
    return {};
}

bool sendAll(int connection, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a connection closed by the client into an error instead of a SIGPIPE
        // that could end the test program. A call may take only part of the data, hence the loop.
        const auto sent = ::send(connection, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads up to the end of a request head; leaves what follows in `buffer`.
bool readHead(int connection, std::string& buffer, std::string& head) {
    while (true) {
        if (const auto end = buffer.find("\r\n\r\n"); end != std::string::npos) {
            // The head keeps the line end of its last field, and the blank line is dropped. Bytes
            // of a following request stay in `buffer` for the next call.
            head = buffer.substr(0, end + 2);
            buffer.erase(0, end + 4);
            return true;
        }
        if (buffer.size() > MaxHead) {
            return false;
        }
        char chunk[4096];
        const auto count = ::recv(connection, chunk, sizeof chunk, 0);
        // Zero means the other side closed, or that stop shut the connection down.
        if (count <= 0) {
            return false;
        }
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(std::string address)
    : m_address(std::move(address)) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    // Port 0 lets the system pick a free one; getsockname below reads it back.
    socketAddress.sin_port = 0;
    if (inet_pton(AF_INET, m_address.c_str(), &socketAddress.sin_addr) != 1) {
        return;
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    socklen_t length = sizeof socketAddress;
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&socketAddress), sizeof socketAddress) != 0 ||
        ::listen(listener, SOMAXCONN) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&socketAddress), &length) != 0) {
        if (listener >= 0) {
            ::close(listener);
        }
        return;
    }
    m_listener = listener;
    m_port = ntohs(socketAddress.sin_port);
    // Started last, because the loop uses m_listener. Clients connecting before it runs wait in
    // the listen queue.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stop();
}

std::string LoopbackHttpServer::url(std::string_view path) const {
    return "http://" + m_address + ":" + std::to_string(m_port) + std::string(path);
}

std::string LoopbackHttpServer::extraHeaders() const {
    std::lock_guard lock(m_mutex);
    return m_extraHeaders;
}

void LoopbackHttpServer::addHeader(std::string line) {
    std::lock_guard lock(m_mutex);
    // The line end is added here, so callers pass the bare field. It goes into every answer
    // composed from now on, including those still waiting out a delay.
    m_extraHeaders += line + "\r\n";
}

void LoopbackHttpServer::route(const std::string& path, HttpRoute route) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(route);
}

std::vector<HttpRequestRecord> LoopbackHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool LoopbackHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    // Requests count on arrival, before they are answered, and from the server's start. False
    // means the limit passed first.
    return m_arrived.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

std::size_t LoopbackHttpServer::peakInFlight(const std::string& host) const {
    std::lock_guard lock(m_mutex);
    // Looked up with find, so asking about an unknown host gives 0 without adding an entry.
    const auto found = m_peak.find(host);
    return found == m_peak.end() ? 0 : found->second;
}

std::size_t LoopbackHttpServer::peakInFlight() const {
    std::lock_guard lock(m_mutex);
    return m_peakAll;
}

void LoopbackHttpServer::stop() {
    // Only the first call does the work, so the destructor may follow an explicit stop.
    if (m_stopping.exchange(true)) {
        return;
    }
    // This wakes the blocked accept. The descriptor is closed only at the end, when no thread can
    // still use its number.
    if (m_listener >= 0) {
        ::shutdown(m_listener, SHUT_RDWR);
    }
    // Once the acceptor has ended, no connection or worker can be added behind the steps below.
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        for (const int connection : m_connections) {
            ::shutdown(connection, SHUT_RDWR);
        }
        // Workers need m_mutex to finish, so they are moved out and joined without it; joining
        // under the lock would deadlock.
        workers.swap(m_workers);
    }
    // The flag was set before the lock above was taken, so a worker holding back an answer has
    // either seen it or is already waiting and gets this call.
    m_stopped.notify_all();
    for (auto& worker : workers) {
        worker.thread.join();
    }
    if (m_listener >= 0) {
        ::close(m_listener);
    }
}

void LoopbackHttpServer::acceptLoop() {
    while (!m_stopping) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (m_stopping) {
                return;
            }
            continue;
        }
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            ::close(connection);
            return;
        }
        joinFinishedWorkers();
        m_connections.insert(connection);
        // Shared by the thread and its list entry, so the flag doesn't depend on where the entry
        // lives.
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_workers.push_back({std::thread([this, connection, done] {
                                 serve(connection);
                                 done->store(true);
                             }),
                             done});
    }
}

// The caller holds m_mutex. Joining under it can't deadlock, because `done` is set only after
// serve has released the lock.
void LoopbackHttpServer::joinFinishedWorkers() {
    for (auto worker = m_workers.begin(); worker != m_workers.end();) {
        if (worker->done->load()) {
            worker->thread.join();
            worker = m_workers.erase(worker);
        } else {
            ++worker;
        }
    }
}

void LoopbackHttpServer::serve(int connection) {
    std::string buffer;
    std::string head;
    while (!m_stopping && readHead(connection, buffer, head) && answer(connection, head)) {
    }
    // Removed and closed under one lock, so stop can't shut down a number the system has already
    // given to another socket.
    std::lock_guard lock(m_mutex);
    m_connections.erase(connection);
    ::close(connection);
}

// Answers one request; false when the connection is to end.
bool LoopbackHttpServer::answer(int connection, const std::string& head) {
    const auto firstBlank = head.find(' ');
    // Without a first blank, npos + 1 wraps to 0 and the search is harmless; the check below
    // rejects the head.
    const auto secondBlank = head.find(' ', firstBlank + 1);
    if (firstBlank == std::string::npos || secondBlank == std::string::npos) {
        return false;
    }
    HttpRequestRecord record;
    record.method = head.substr(0, firstBlank);
    const auto target = head.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    // "/a?b=1" is recorded and routed as "/a"; without a question mark the whole target stays.
    record.path = target.substr(0, target.find('?'));
    record.host = headerValue(head, "Host");
    record.host = record.host.substr(0, record.host.rfind(':'));
    record.userAgent = headerValue(head, "User-Agent");
    const bool keepAlive = head.compare(secondBlank + 1, 8, "HTTP/1.1") == 0 &&
                           headerValue(head, "Connection").find("close") == std::string::npos;

    // Recorded before any delay, so held-back requests are seen by waitForRequests and count as in
    // flight.
    beginRequest(record);
    const auto route = routeFor(record.path);
    bool open = true;
    {
        // Waiting releases the lock, so other connections go on meanwhile.
        std::unique_lock lock(m_mutex);
        if (route.neverAnswer) {
            m_stopped.wait(lock, [this] { return m_stopping.load(); });
            open = false;
        } else if (route.delay.count() > 0) {
            // The wait gives true only when the server is stopping; then nothing is sent and the
            // connection ends.
            open = !m_stopped.wait_for(lock, route.delay, [this] { return m_stopping.load(); });
        }
    }
    if (open) {
        std::string response = "HTTP/1.1 " + std::to_string(route.status) + " " + reasonFor(route.status) +
                               "\r\nContent-Type: " + route.contentType +
                               "\r\nContent-Length: " + std::to_string(route.body.size()) + "\r\n";
        if (!route.location.empty()) {
            response += "Location: " + route.location + "\r\n";
        }
        response += extraHeaders();
        response += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        // A HEAD answer still states the length of the body it leaves out.
        if (record.method != "HEAD") {
            response += route.body;
        }
        open = sendAll(connection, response) && keepAlive;
    }
    // Reached whether or not an answer went out, so each beginRequest is balanced.
    endRequest(record.host);
    return open;
}

void LoopbackHttpServer::beginRequest(const HttpRequestRecord& record) {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(record);
    auto& count = m_inFlight[record.host];
    ++count;
    // Two overlapping requests for one host and one for another give peaks of 2 and 1, and 3
    // overall.
    m_peak[record.host] = std::max(m_peak[record.host], count);
    m_peakAll = std::max(m_peakAll, ++m_inFlightAll);
    m_arrived.notify_all();
}

void LoopbackHttpServer::endRequest(const std::string& host) {
    std::lock_guard lock(m_mutex);
    --m_inFlight[host];
    --m_inFlightAll;
}

HttpRoute LoopbackHttpServer::routeFor(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_routes.find(path);
    if (found != m_routes.end()) {
        // Returned as a copy, so replacing the route later doesn't change an answer under way.
        return found->second;
    }
    HttpRoute missing;
    missing.status = 404;
    missing.body = "<html><body>Not Found</body></html>";
    return missing;
}

} // namespace qv::test
