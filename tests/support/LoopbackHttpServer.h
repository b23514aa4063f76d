#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qv::test {

// What the server answers on one path.
struct HttpRoute {
    int status = 200;
    std::string body;
    std::string location;               // a Location header: with a 3xx status, a redirect
    std::chrono::milliseconds delay{0}; // before the answer
    bool neverAnswer = false;           // keeps the connection open without a word until the server stops
    std::string contentType = "text/html";
    std::vector<std::string> headers; // more header lines ("Retry-After: 1")
    bool reset = false;               // resets the connection instead of answering
};

struct HttpRequestRecord {
    std::string method;
    std::string path;
    std::string host; // the Host header without its port
    std::string userAgent;
    std::size_t connection = 0; // the how-manieth connection of the server carried the request
    std::string protocol;       // "HTTP/1.1", "HTTP/2"
    std::chrono::steady_clock::time_point at;
};

// A certificate and its private key, PEM.
struct TlsIdentity {
    std::string certificate;
    std::string key;

    // A self-signed certificate for 127.0.0.1 and localhost, made anew for the test run; it is its
    // own authority, so a client that trusts it reaches the server.
    static TlsIdentity selfSigned();
};

// A small HTTP/1.1 server on a loopback address with an ephemeral port, one thread per connection,
// keep-alive, scriptable routes, and counts of the requests it is answering at once; with a TLS
// identity it speaks HTTPS, and HTTP/2 to a client that asks for it when `offerHttp2` is set (an
// HTTP/2 answer comes at once: delays, silence and resets are for HTTP/1). Paths without a route
// get 404 unless a fallback is set.
class LoopbackHttpServer final {
public:
    explicit LoopbackHttpServer(std::string address = "127.0.0.1", std::optional<TlsIdentity> tls = {},
                                bool offerHttp2 = false);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool listening() const { return m_listener >= 0; }
    const std::string& address() const { return m_address; }
    int port() const { return m_port; }
    // "http://address:port" (or "https://…") followed by the path.
    std::string url(std::string_view path) const;

    void route(const std::string& path, HttpRoute route);
    // Answers the requests of `path` with the routes in turn, the last one from then on.
    void routeSequence(const std::string& path, std::vector<HttpRoute> routes);
    // The answer for every path without a route of its own.
    void setFallback(HttpRoute route);
    // A header line ("Name: value") for every answer.
    void addHeader(std::string line);

    std::vector<HttpRequestRecord> requests() const;
    // Waits until at least `count` requests have arrived, at most `limit`.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;
    // The most requests of one Host (or of all) that were being answered at the same time.
    std::size_t peakInFlight(const std::string& host) const;
    std::size_t peakInFlight() const;
    // Forgets the requests seen and the peaks, for a new run on the same routes.
    void clearRecords();

    // Ends every connection, also those held without an answer; the destructor does it too.
    void stop();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    class Connection;
    class Http2Session;

    void acceptLoop();
    void serve(int socket, std::size_t number);
    bool answer(Connection& connection, const std::string& head, std::size_t number);
    void serveHttp2(Connection& connection, std::size_t number);
    void beginRequest(const HttpRequestRecord& record);
    void endRequest(const std::string& host);
    HttpRoute routeFor(const std::string& path);
    std::string extraHeaders() const;
    void joinFinishedWorkers();

    std::string m_address;
    void* m_tls = nullptr; // the TLS context, when the server speaks HTTPS
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    mutable std::condition_variable m_arrived;
    std::map<std::string, std::vector<HttpRoute>> m_routes;
    std::optional<HttpRoute> m_fallback;
    std::size_t m_accepted = 0;
    std::string m_extraHeaders;
    std::vector<HttpRequestRecord> m_requests;
    std::map<std::string, std::size_t> m_inFlight;
    std::map<std::string, std::size_t> m_peak;
    std::size_t m_inFlightAll = 0;
    std::size_t m_peakAll = 0;
    std::set<int> m_connections;
    std::list<Worker> m_workers;
};

} // namespace qv::test
