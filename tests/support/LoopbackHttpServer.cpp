/*
 * Runs a scripted HTTP server for tests inside the process. The constructor opens the listener and
 * starts an accept thread, which gives each accepted connection a worker thread of its own. A
 * worker does the TLS handshake if there is one, then either loops over HTTP/1 heads or hands the
 * connection to an HTTP/2 session; both record the request, look up a route by path and write the
 * answer. Routes, records, counts and the lists of connections and workers are shared under one
 * mutex. Stopping joins the accept thread first, then wakes and joins the workers, and only then
 * closes the listener.
 */
#include "support/LoopbackHttpServer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <nghttp2/nghttp2.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {
namespace {

// Bounds what readHead gathers while looking for the end of a head. The size is checked before a
// read, so the buffer can pass it by up to one chunk.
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
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// The value of a header field in a request head, or empty.
std::string headerValue(const std::string& head, std::string_view name) {
    // The search starts at the first line break, which skips the request line. The head keeps the
    // line break after its last field, so the loop ends there: start + 2 then equals the size.
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos && start + 2 < head.size()) {
        start += 2;
        const auto end = head.find("\r\n", start);
        const std::string_view line(head.data() + start,
                                    (end == std::string::npos ? head.size() : end) - start);
        const auto colon = line.find(':');
        // The colon must stand exactly where the name ends, at 4 for "Host: a" and "Host". This
        // rules out longer names with the same beginning, and it also keeps the comparison inside
        // the line. Field names compare without regard to case.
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

// Runs an OpenSSL PEM writer against a memory BIO and returns the text. If the BIO can't be made
// or the writer doesn't return 1, the result is empty.
std::string pemOf(const std::function<int(BIO*)>& write) {
    BIO* memory = BIO_new(BIO_s_mem());
    std::string pem;
    if (memory != nullptr && write(memory) == 1) {
        char* data = nullptr;
        // The pointer leads into the BIO's own memory, so the text has to be copied before the BIO
        // is freed.
        const long size = BIO_get_mem_data(memory, &data);
        pem.assign(data, static_cast<std::size_t>(size));
    }
    BIO_free(memory);
    return pem;
}

bool addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject here, as it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // X509_add_ext puts a copy into the certificate (-1 appends it), so the extension made here is
    // freed whether or not it was added.
    const bool added = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// The protocol of a TLS connection, by ALPN: HTTP/2 when both sides offer it.
int selectProtocol(const unsigned char** chosen, unsigned char* length, const unsigned char* offered,
                   unsigned int offeredLength, bool http2) {
    // The outer loop goes over the server's wishes, so its order decides and not the client's.
    // Without HTTP/2 the first wish is empty and the inner loop skips it.
    for (const std::string_view wanted :
         {http2 ? std::string_view("h2") : std::string_view(), std::string_view("http/1.1")}) {
        // The offer is a run of names, each after a byte with its length. For "h2" and "http/1.1"
        // the names start at 0 and 3, and the next step leads to 12, the end.
        for (unsigned int at = 0; !wanted.empty() && at < offeredLength; at += 1u + offered[at]) {
            if (std::string_view(reinterpret_cast<const char*>(offered + at + 1), offered[at]) == wanted) {
                *chosen = offered + at + 1;
                *length = offered[at];
                return SSL_TLSEXT_ERR_OK;
            }
        }
    }
    // Without a common name the handshake goes on with no protocol chosen; speaksHttp2 is then
    // false and the connection is served as HTTP/1.
    return SSL_TLSEXT_ERR_NOACK;
}

int selectHttp2(SSL*, const unsigned char** chosen, unsigned char* length, const unsigned char* offered,
                unsigned int offeredLength, void*) {
    return selectProtocol(chosen, length, offered, offeredLength, true);
}

int selectHttp1(SSL*, const unsigned char** chosen, unsigned char* length, const unsigned char* offered,
                unsigned int offeredLength, void*) {
    return selectProtocol(chosen, length, offered, offeredLength, false);
}

} // namespace

TlsIdentity TlsIdentity::selfSigned() {
    TlsIdentity identity;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (key != nullptr && certificate != nullptr) {
        // The field counts from zero, so 2 means X.509 version 3, which extensions need.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // The validity starts an hour in the past, so a clock that is slightly behind still
        // accepts the certificate. It ends a day from now.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Loopback test server"), -1, -1, 0);
        // Issuer and subject are the same name, as a self-signed certificate requires.
        X509_set_issuer_name(certificate, name);
        // The signature covers the extensions, so they must be in place before X509_sign, which
        // returns the signature's size, or 0 on failure. If a step here fails, both strings of the
        // identity stay empty.
        if (addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
            addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE") &&
            X509_sign(certificate, key, EVP_sha256()) > 0) {
            identity.certificate = pemOf([&](BIO* out) { return PEM_write_bio_X509(out, certificate); });
            identity.key = pemOf([&](BIO* out) {
                return PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
            });
        }
    }
    X509_free(certificate);
    EVP_PKEY_free(key);
    return identity;
}

// One accepted connection, plain or TLS.
class LoopbackHttpServer::Connection final {
public:
    // With TLS the handshake runs here and blocks until the client has done its part. This happens
    // on the worker's thread, so a slow client doesn't hold up the accepting of others. A failure
    // shows only in open().
    Connection(int socket, SSL_CTX* tls)
        : m_socket(socket) {
        if (tls != nullptr) {
            m_ssl = SSL_new(tls);
            m_open = m_ssl != nullptr && SSL_set_fd(m_ssl, socket) == 1 && SSL_accept(m_ssl) == 1;
        }
    }
    // Frees only the TLS state; a null pointer is allowed. The socket stays open, because serve
    // closes it after this object is gone.
    ~Connection() { SSL_free(m_ssl); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open() const { return m_open; }

    bool speaksHttp2() const {
        const unsigned char* protocol = nullptr;
        unsigned int length = 0;
        if (m_ssl != nullptr) {
            SSL_get0_alpn_selected(m_ssl, &protocol, &length);
        }
        // The chosen name has no terminating zero and is null when nothing was negotiated, so the
        // view is built from the length, with 0 for the null case.
        return std::string_view(reinterpret_cast<const char*>(protocol), protocol != nullptr ? length : 0) ==
               "h2";
    }

    // What has arrived, at most `size` bytes; 0 when the connection ended.
    std::size_t readSome(char* data, std::size_t size) {
        // Bytes that readHead took in beyond a head come out first, before the socket is read
        // again, so their order is kept.
        if (!m_buffer.empty()) {
            const auto count = std::min(size, m_buffer.size());
            std::copy_n(m_buffer.data(), count, data);
            m_buffer.erase(0, count);
            return count;
        }
        const auto count = m_ssl != nullptr ? SSL_read(m_ssl, data, static_cast<int>(size))
                                            : ::recv(m_socket, data, size, 0);
        return count > 0 ? static_cast<std::size_t>(count) : 0;
    }

    // One call may take only part of the data, so this repeats with the rest until nothing is
    // left. False means the connection can't be used any further.
    bool sendAll(std::string_view data) {
        while (!data.empty()) {
            const auto sent = m_ssl != nullptr ? SSL_write(m_ssl, data.data(), static_cast<int>(data.size()))
                                               : ::send(m_socket, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Reads up to the end of a request head; leaves what follows for the next one.
    bool readHead(std::string& head) {
        while (true) {
            if (const auto end = m_buffer.find("\r\n\r\n"); end != std::string::npos) {
                // The head keeps its last line break and loses the blank line. For "GET /
                // HTTP/1.1", "Host: a" and the blank line the match is at 23: the head gets 25
                // characters and 27 leave the buffer. A second request sent along with the first
                // stays there for the next call.
                head = m_buffer.substr(0, end + 2);
                m_buffer.erase(0, end + 4);
                return true;
            }
            if (m_buffer.size() > MaxHead) {
                return false;
            }
            char chunk[4096];
            const auto count = m_ssl != nullptr ? SSL_read(m_ssl, chunk, sizeof chunk)
                                                : ::recv(m_socket, chunk, sizeof chunk, 0);
            if (count <= 0) {
                return false;
            }
            m_buffer.append(chunk, static_cast<std::size_t>(count));
        }
    }

    // Ends the connection with a reset instead of a close.
    void reset() {
        // Lingering switched on with a time of zero makes the later close drop unsent data and
        // send a reset. Nothing happens until serve closes the socket.
        const linger abrupt{1, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    }

private:
    int m_socket;
    SSL* m_ssl = nullptr;
    // A plain connection is open from the start; with TLS the result of the handshake replaces
    // this.
    bool m_open = true;
    // Received bytes not yet handed out, which lets requests follow each other on one connection.
    std::string m_buffer;
};

// Each failure returns early and leaves m_listener at -1, so a caller learns of it through
// listening(). No thread has been started by then.
LoopbackHttpServer::LoopbackHttpServer(std::string address, std::optional<TlsIdentity> tls, bool offerHttp2)
    : m_address(std::move(address)) {
    if (tls) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (context != nullptr) {
            SSL_CTX_set_alpn_select_cb(context, offerHttp2 ? &selectHttp2 : &selectHttp1, nullptr);
        }
        // The memory BIOs read straight from the strings of `tls` without copying them, so they
        // are used and freed while it lives.
        BIO* certificate =
            BIO_new_mem_buf(tls->certificate.data(), static_cast<int>(tls->certificate.size()));
        BIO* key = BIO_new_mem_buf(tls->key.data(), static_cast<int>(tls->key.size()));
        X509* x509 = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
        EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
        const bool ready = context != nullptr && x509 != nullptr && privateKey != nullptr &&
                           SSL_CTX_use_certificate(context, x509) == 1 &&
                           SSL_CTX_use_PrivateKey(context, privateKey) == 1;
        // The context holds its own references to the certificate and the key, so the local ones
        // are released on success as well as on failure.
        X509_free(x509);
        EVP_PKEY_free(privateKey);
        BIO_free(certificate);
        BIO_free(key);
        if (!ready) {
            SSL_CTX_free(context);
            return;
        }
        m_tls = context;
    }
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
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
    // The thread starts last, because acceptLoop uses m_listener and a caller may ask for the port
    // as soon as the constructor returns.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The workers use the TLS context, so they must have ended before it is freed.
    stop();
    SSL_CTX_free(static_cast<SSL_CTX*>(m_tls));
}

std::string LoopbackHttpServer::url(std::string_view path) const {
    return (m_tls != nullptr ? "https://" : "http://") + m_address + ":" + std::to_string(m_port) +
           std::string(path);
}

std::string LoopbackHttpServer::extraHeaders() const {
    std::lock_guard lock(m_mutex);
    return m_extraHeaders;
}

void LoopbackHttpServer::addHeader(std::string line) {
    std::lock_guard lock(m_mutex);
    m_extraHeaders += line + "\r\n";
}

void LoopbackHttpServer::route(const std::string& path, HttpRoute route) {
    routeSequence(path, {std::move(route)});
}

void LoopbackHttpServer::routeSequence(const std::string& path, std::vector<HttpRoute> routes) {
    std::lock_guard lock(m_mutex);
    // Replaces what the path had, including what was left of an earlier sequence. An empty list
    // counts as no route in routeFor.
    m_routes[path] = std::move(routes);
}

void LoopbackHttpServer::setFallback(HttpRoute route) {
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(route);
}

std::vector<HttpRequestRecord> LoopbackHttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool LoopbackHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    // beginRequest wakes this wait after each record. Requests that came before the call count
    // too, since the condition is checked first; false means the limit passed.
    return m_arrived.wait_for(lock, limit, [&] { return m_requests.size() >= count; });
}

std::size_t LoopbackHttpServer::peakInFlight(const std::string& host) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_peak.find(host);
    return found == m_peak.end() ? 0 : found->second;
}

std::size_t LoopbackHttpServer::peakInFlight() const {
    std::lock_guard lock(m_mutex);
    return m_peakAll;
}

void LoopbackHttpServer::clearRecords() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    // The peaks restart at what is being answered now, not at zero: with two requests still open,
    // the new peak is 2. The running counts themselves must stay, because endRequest will still
    // take those requests off them.
    m_peak = m_inFlight;
    m_peakAll = m_inFlightAll;
}

void LoopbackHttpServer::stop() {
    // Only the first call does the work. A second one, such as the destructor's after an explicit
    // stop, returns at once.
    if (m_stopping.exchange(true)) {
        return;
    }
    if (m_listener >= 0) {
        ::shutdown(m_listener, SHUT_RDWR);
    }
    if (m_acceptor.joinable()) {
        // The listener's shutdown wakes the blocked accept. Once this thread has ended, no
        // connection or worker can be added, so the sweep below misses none.
        m_acceptor.join();
    }
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        // Shutting the sockets down ends blocked reads and writes in the workers. The descriptors
        // stay open, since each worker closes its own.
        for (const int connection : m_connections) {
            ::shutdown(connection, SHUT_RDWR);
        }
        // The list is taken out under the lock but joined outside it, because a worker needs the
        // mutex to finish its last request and to leave m_connections.
        workers.swap(m_workers);
    }
    // m_stopping was set before the mutex was taken above. A worker holding back an answer has
    // therefore either seen it or is already waiting and gets this wake-up.
    m_stopped.notify_all();
    for (auto& worker : workers) {
        worker.thread.join();
    }
    if (m_listener >= 0) {
        ::close(m_listener);
    }
}

void LoopbackHttpServer::acceptLoop() {
    // OpenSSL writes to the socket without MSG_NOSIGNAL: a client that has closed its end would end
    // the whole test with SIGPIPE at the server's next answer over TLS. The workers take this
    // thread's mask, and see EPIPE instead; the program's own threads still get the signal.
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr);
    while (!m_stopping) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (m_stopping) {
                return;
            }
            continue;
        }
        std::lock_guard lock(m_mutex);
        // A connection accepted while the server is being stopped is closed here and gets no
        // worker.
        if (m_stopping) {
            ::close(connection);
            return;
        }
        joinFinishedWorkers();
        // The lock is held until the worker is in the list, so even a connection that ends at once
        // can't be erased before it has been inserted.
        m_connections.insert(connection);
        // The flag is shared by the list entry and the thread, so the acceptor can tell without
        // blocking whether a join would return promptly.
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_workers.push_back({std::thread([this, connection, done, number = ++m_accepted] {
                                 serve(connection, number);
                                 done->store(true);
                             }),
                             done});
    }
}

void LoopbackHttpServer::joinFinishedWorkers() {
    for (auto worker = m_workers.begin(); worker != m_workers.end();) {
        // This runs with the mutex held. It can't deadlock, because the flag is set only after
        // serve has returned and the thread no longer needs the lock.
        if (worker->done->load()) {
            worker->thread.join();
            worker = m_workers.erase(worker);
        } else {
            ++worker;
        }
    }
}

void LoopbackHttpServer::serve(int socket, std::size_t number) {
    {
        // The inner scope ends the Connection, and with it the TLS state, before the socket below
        // it is closed.
        Connection connection(socket, static_cast<SSL_CTX*>(m_tls));
        std::string head;
        if (connection.open() && connection.speaksHttp2()) {
            serveHttp2(connection, number);
        }
        while (!m_stopping && connection.open() && !connection.speaksHttp2() && connection.readHead(head)) {
            if (!answer(connection, head, number)) {
                break;
            }
        }
    }
    std::lock_guard lock(m_mutex);
    // The descriptor leaves the set before it is closed, both under the lock. Otherwise the system
    // could reuse the number and stop() would shut down a stranger's socket.
    m_connections.erase(socket);
    ::close(socket);
}

// One HTTP/2 connection: the library reads the frames, each request that has come whole is answered
// at once from the routes, and what the library has to send goes out after each read.
class LoopbackHttpServer::Http2Session final {
public:
    Http2Session(LoopbackHttpServer& server, Connection& connection, std::size_t number)
        : m_server(server)
        , m_connection(connection)
        , m_number(number) {
        nghttp2_session_callbacks* callbacks = nullptr;
        nghttp2_session_callbacks_new(&callbacks);
        nghttp2_session_callbacks_set_on_header_callback(callbacks, &Http2Session::onHeader);
        nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Http2Session::onFrame);
        nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &Http2Session::onClose);
        nghttp2_session_server_new(&m_session, callbacks, this);
        // The session has copied the callbacks, so their container can go.
        nghttp2_session_callbacks_del(callbacks);
        const nghttp2_settings_entry streams{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100};
        // This only queues the settings; the first flush in run() sends them.
        nghttp2_submit_settings(m_session, NGHTTP2_FLAG_NONE, &streams, 1);
    }
    ~Http2Session() { nghttp2_session_del(m_session); }
    Http2Session(const Http2Session&) = delete;
    Http2Session& operator=(const Http2Session&) = delete;

    void run() {
        char chunk[16 * 1024];
        // Flushing comes before the blocking read, so the settings and finished answers are out
        // before the server waits for the client. The loop ends when the session wants neither to
        // read nor to write.
        while (!m_server.m_stopping && flush() &&
               (nghttp2_session_want_read(m_session) != 0 || nghttp2_session_want_write(m_session) != 0)) {
            const auto count = m_connection.readSome(chunk, sizeof chunk);
            // The callbacks run inside this call, so answers are queued here and leave with the
            // next flush. A negative result means the session can't go on.
            if (count == 0 || nghttp2_session_mem_recv(
                                  m_session, reinterpret_cast<const std::uint8_t*>(chunk), count) < 0) {
                return;
            }
        }
    }

private:
    struct Stream {
        HttpRequestRecord record;
        std::string body;
        std::size_t sent = 0;
    };

    bool flush() {
        const std::uint8_t* data = nullptr;
        while (true) {
            // Gives one piece of output at a time and 0 when nothing is pending. The piece is
            // valid only until the next call, so it is sent whole first.
            const auto size = nghttp2_session_mem_send(m_session, &data);
            if (size < 0) {
                return false;
            }
            if (size == 0) {
                return true;
            }
            if (!m_connection.sendAll(
                    std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)))) {
                return false;
            }
        }
    }

    static int onHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                        std::size_t nameLength, const std::uint8_t* value, std::size_t valueLength,
                        std::uint8_t, void* self) {
        // The first field of a stream creates its entry.
        auto& stream = static_cast<Http2Session*>(self)->m_streams[frame->hd.stream_id];
        const std::string_view field(reinterpret_cast<const char*>(name), nameLength);
        const std::string text(reinterpret_cast<const char*>(value), valueLength);
        if (field == ":method") {
            stream.record.method = text;
        } else if (field == ":path") {
            // The query is cut off, so "/a?x=1" is recorded and routed as "/a". Without a question
            // mark the whole text stays.
            stream.record.path = text.substr(0, text.find('?'));
        } else if (field == ":authority") {
            stream.record.host = text.substr(0, text.rfind(':'));
        } else if (field == "user-agent") {
            stream.record.userAgent = text;
        }
        return 0;
    }

    static int onFrame(nghttp2_session*, const nghttp2_frame* frame, void* self) {
        // The end of the stream marks a complete request: on the headers when there is no body, on
        // the last data frame otherwise. What the client sends as a body isn't kept.
        if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
            (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0) {
            static_cast<Http2Session*>(self)->answer(frame->hd.stream_id);
        }
        return 0;
    }

    static int onClose(nghttp2_session*, std::int32_t id, std::uint32_t, void* self) {
        // The entry has to live this long, because the queued response reads its body from it.
        static_cast<Http2Session*>(self)->m_streams.erase(id);
        return 0;
    }

    static ssize_t readBody(nghttp2_session*, std::int32_t, std::uint8_t* buffer, std::size_t length,
                            std::uint32_t* flags, nghttp2_data_source* source, void*) {
        auto& stream = *static_cast<Stream*>(source->ptr);
        // Copies the next part of the body. With 40000 bytes and a buffer of 16384, three calls
        // give 16384, 16384 and 7232, and the last one sets the end flag. An empty body sets it on
        // the first call.
        const auto count = std::min(length, stream.body.size() - stream.sent);
        std::copy_n(stream.body.data() + stream.sent, count, buffer);
        stream.sent += count;
        if (stream.sent == stream.body.size()) {
            *flags |= NGHTTP2_DATA_FLAG_EOF;
        }
        return static_cast<ssize_t>(count);
    }

    void answer(std::int32_t id) {
        auto& stream = m_streams[id];
        stream.record.connection = m_number;
        stream.record.protocol = "HTTP/2";
        stream.record.at = std::chrono::steady_clock::now();
        m_server.beginRequest(stream.record);
        const auto route = m_server.routeFor(stream.record.path);
        // A HEAD request gets no body, yet content-length below still gives the size that GET
        // would have.
        stream.body = stream.record.method == "HEAD" ? std::string() : route.body;
        // The pseudo-header ":status" has to come before the ordinary fields.
        std::vector<std::pair<std::string, std::string>> fields = {
            {":status", std::to_string(route.status)},
            {"content-type", route.contentType},
            {"content-length", std::to_string(route.body.size())}};
        if (!route.location.empty()) {
            fields.emplace_back("location", route.location);
        }
        auto lines = route.headers;
        const auto extra = m_server.extraHeaders();
        for (std::size_t start = 0, end; (end = extra.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.push_back(extra.substr(start, end - start));
        }
        for (const auto& line : lines) {
            // HTTP/2 field names are lower case, so "Retry-After: 1" becomes "retry-after" with
            // the value "1", the blanks after the colon skipped.
            const auto colon = line.find(':');
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            fields.emplace_back(name, line.substr(line.find_first_not_of(' ', colon + 1)));
        }
        std::vector<nghttp2_nv> headers;
        // These entries point into the strings of `fields`, which must not change until the
        // response is submitted. The library then copies names and values.
        for (auto& [name, value] : fields) {
            headers.push_back({reinterpret_cast<std::uint8_t*>(name.data()),
                               reinterpret_cast<std::uint8_t*>(value.data()), name.size(), value.size(),
                               NGHTTP2_NV_FLAG_NONE});
        }
        nghttp2_data_provider body{};
        // The body is read later, during flush, so the source is the map's entry and not a local.
        // Other streams coming or going don't move a map entry.
        body.source.ptr = &stream;
        body.read_callback = &Http2Session::readBody;
        nghttp2_submit_response(m_session, id, headers.data(), headers.size(), &body);
        // The response is only queued at this point, so the in-flight count covers the making of
        // an HTTP/2 answer, not its sending.
        m_server.endRequest(stream.record.host);
    }

    LoopbackHttpServer& m_server;
    Connection& m_connection;
    std::size_t m_number;
    nghttp2_session* m_session = nullptr;
    std::map<std::int32_t, Stream> m_streams;
};

void LoopbackHttpServer::serveHttp2(Connection& connection, std::size_t number) {
    Http2Session(*this, connection, number).run();
}

// Answers one request; false when the connection is to end.
bool LoopbackHttpServer::answer(Connection& connection, const std::string& head, std::size_t number) {
    // For "GET /a?x=1 HTTP/1.1" the blanks are at 3 and 10: the method is "GET", the target
    // "/a?x=1", the path "/a", and the protocol starts at 11.
    const auto firstBlank = head.find(' ');
    const auto secondBlank = head.find(' ', firstBlank + 1);
    if (firstBlank == std::string::npos || secondBlank == std::string::npos) {
        return false;
    }
    HttpRequestRecord record;
    record.method = head.substr(0, firstBlank);
    const auto target = head.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    record.path = target.substr(0, target.find('?'));
    record.host = headerValue(head, "Host");
    record.host = record.host.substr(0, record.host.rfind(':'));
    record.userAgent = headerValue(head, "User-Agent");
    record.connection = number;
    record.protocol = head.substr(secondBlank + 1, head.find("\r\n") - secondBlank - 1);
    record.at = std::chrono::steady_clock::now();
    const bool keepAlive = head.compare(secondBlank + 1, 8, "HTTP/1.1") == 0 &&
                           headerValue(head, "Connection").find("close") == std::string::npos;

    // Counted before any delay, so requests that are held back show up in the peaks. Each way out
    // below calls endRequest once.
    beginRequest(record);
    const auto route = routeFor(record.path);
    bool open = true;
    // A reset goes before silence and delay, so a route that sets several of them resets at once.
    if (route.reset) {
        connection.reset();
        endRequest(record.host);
        return false;
    }
    {
        // Both waits release the mutex while they sleep, so other connections go on. If the server
        // stops during a delay, the answer is dropped and the connection ends.
        std::unique_lock lock(m_mutex);
        if (route.neverAnswer) {
            m_stopped.wait(lock, [this] { return m_stopping.load(); });
            open = false;
        } else if (route.delay.count() > 0) {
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
        for (const auto& line : route.headers) {
            response += line + "\r\n";
        }
        response += extraHeaders();
        response += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        if (record.method != "HEAD") {
            response += route.body;
        }
        // The connection goes on only if the whole answer was sent and the client may reuse it.
        open = connection.sendAll(response) && keepAlive;
    }
    endRequest(record.host);
    return open;
}

void LoopbackHttpServer::beginRequest(const HttpRequestRecord& record) {
    std::lock_guard lock(m_mutex);
    m_requests.push_back(record);
    auto& count = m_inFlight[record.host];
    ++count;
    // The peak only rises: two overlapping requests of one host leave it at 2 after both have
    // ended. A request without a host counts under the empty name.
    m_peak[record.host] = std::max(m_peak[record.host], count);
    m_peakAll = std::max(m_peakAll, ++m_inFlightAll);
    m_arrived.notify_all();
}

void LoopbackHttpServer::endRequest(const std::string& host) {
    std::lock_guard lock(m_mutex);
    --m_inFlight[host];
    --m_inFlightAll;
}

HttpRoute LoopbackHttpServer::routeFor(const std::string& path) {
    std::lock_guard lock(m_mutex);
    const auto found = m_routes.find(path);
    if (found != m_routes.end() && !found->second.empty()) {
        // Copied before the front is erased. With routes for 503 and 200, the first request gets
        // 503 and later ones 200, as the last entry stays.
        auto route = found->second.front();
        if (found->second.size() > 1) {
            found->second.erase(found->second.begin());
        }
        return route;
    }
    if (m_fallback) {
        return *m_fallback;
    }
    HttpRoute missing;
    missing.status = 404;
    missing.body = "<html><body>Not Found</body></html>";
    return missing;
}

} // namespace qv::test
