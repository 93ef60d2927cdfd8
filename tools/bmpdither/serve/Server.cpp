#include "Server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Batch.h"
#include "Options.h"
#include "Request.h"
#include "Resolve.h"
#include "Respond.h"
#include "bmpdither.h"

namespace bmpdither_serve {

namespace {

constexpr size_t kConnectionMemory = 64 * 1024;  // a request's line and headers must fit in it

// The renders at once: one a CPU, and as many again waiting; a request past those is told
// the server is busy rather than queued without end.
class CRenderSlots {
public:
    explicit CRenderSlots(unsigned slots) : m_slots(std::max(1u, slots)) {}
    bool Acquire(std::chrono::seconds patience) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_active >= m_slots && m_waiting >= m_slots) return false;
        ++m_waiting;
        const bool got = m_free.wait_for(lock, patience, [&] { return m_active < m_slots; });
        --m_waiting;
        if (got) ++m_active;
        return got;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_active;
        }
        m_free.notify_one();
    }
    // The threads one render may take: the CPUs shared among those rendering.
    unsigned ThreadsEach() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::max(1u, m_slots / std::max(1u, m_active));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    const unsigned m_slots;
    unsigned m_active = 0, m_waiting = 0;
};

// One request, from its request line to its last byte sent.
struct SExchange {
    std::string uri;  // as sent
    std::string method, version, client;
    bool started = false;
    SRequest request;
    SRefusal refused;  // a request refused by its line, answered once it is read
    std::string body;
    uint64_t budgeted = 0;  // bytes of the uploads' budget this body holds
    int status = 0;
    uint64_t bytes = 0;
};

std::string ClientOf(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    char text[INET6_ADDRSTRLEN] = "-";
    if (info != nullptr && info->client_addr != nullptr) {
        const sockaddr* a = info->client_addr;
        if (a->sa_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
        else if (a->sa_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    }
    return text;
}

// The request line as the log shows it: quotes and control bytes escaped, long targets cut.
std::string LogSafe(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size() && i < 2048; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return s.size() > 2048 ? out + "..." : out;
}

bool ParseSize(const char* text, uint64_t& out) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    uint64_t v = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || v > (UINT64_MAX - 9) / 10) return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
    }
    out = v;
    return true;
}

class CServer {
public:
    explicit CServer(const SServeConfig& config)
        : m_config(config), m_slots(bmpdither_tool::UsableCpus()) {
        for (ERoute r : {ERoute::Devices, ERoute::Formats, ERoute::Methods, ERoute::Colours}) m_lists[r] = ListJson(r);
        const uint64_t bodies = 2ull * bmpdither_tool::UsableCpus();
        m_uploadBudget = m_config.maxUpload > UINT64_MAX / bodies ? UINT64_MAX : m_config.maxUpload * bodies;
    }
    ~CServer() {
        if (m_rootFd >= 0) close(m_rootFd);
    }
    int Run();

private:
    static void* OnUri(void* cls, const char* uri, MHD_Connection* c);
    static MHD_Result OnRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                                const char* version, const char* upload, size_t* uploadSize, void** state);
    static void OnCompleted(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode why);
    static void OnLog(void* cls, const char* format, va_list ap);

    MHD_Result Begin(MHD_Connection* c, SExchange& x);
    MHD_Result Answer(MHD_Connection* c, SExchange& x);
    MHD_Result Render(MHD_Connection* c, SExchange& x);
    int PickFrame(const std::string& folder, std::string& name);
    MHD_Result Send(MHD_Connection* c, SExchange& x, int status, MHD_Response* r);
    MHD_Result Refuse(MHD_Connection* c, SExchange& x, const SRefusal& why);
    MHD_Result Json(MHD_Connection* c, SExchange& x, int status, const std::string& body);
    void Log(const SExchange& x);

    const SServeConfig& m_config;
    CRenderSlots m_slots;
    int m_rootFd = -1;
    std::map<ERoute, std::string> m_lists;
    std::mutex m_logMutex;
    std::mutex m_frameMutex;
    std::map<std::string, uint64_t> m_frameTurns;  // the next picture of each folder
    std::mutex m_flightMutex;
    std::condition_variable m_flightDone;
    unsigned m_inFlight = 0;
    std::atomic<bool> m_running{false};
    // A client that has not sent a whole request (its line and headers) within the timeout of
    // connecting or of its last answer is cut off, however it drips its bytes: the library's
    // own timeout counts only silence.
    struct SWatched {
        MHD_socket fd;
        std::chrono::steady_clock::time_point since;
        bool inRequest;
    };
    static void OnConnection(void* cls, MHD_Connection* c, void** context, MHD_ConnectionNotificationCode code);
    void Watch();
    void MarkRequest(MHD_Connection* c, bool inRequest);
    std::mutex m_watchMutex;
    std::condition_variable m_watchStop;
    bool m_stopping = false;
    std::map<MHD_Connection*, SWatched> m_watched;
    // The bodies held at once: as many as the renders running and waiting take, so that
    // uploads past what can be rendered soon are told the server is busy, not held.
    std::mutex m_uploadMutex;
    uint64_t m_uploadBytes = 0;
    uint64_t m_uploadBudget = 0;
    bool Budget(SExchange& x, uint64_t bytes);
    void Unbudget(SExchange& x);
};

bool CServer::Budget(SExchange& x, uint64_t bytes) {
    std::lock_guard<std::mutex> lock(m_uploadMutex);
    if (bytes > m_uploadBudget - m_uploadBytes) return false;
    m_uploadBytes += bytes;
    x.budgeted += bytes;
    return true;
}

void CServer::Unbudget(SExchange& x) {
    std::lock_guard<std::mutex> lock(m_uploadMutex);
    m_uploadBytes -= x.budgeted;
    x.budgeted = 0;
}

// The library tells of a connection's end before it closes the socket, so that a descriptor
// watched here is never another connection's.
void CServer::OnConnection(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
    CServer* self = static_cast<CServer*>(cls);
    std::lock_guard<std::mutex> lock(self->m_watchMutex);
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        self->m_watched.erase(c);
        return;
    }
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info != nullptr) self->m_watched[c] = {info->connect_fd, std::chrono::steady_clock::now(), false};
}

void CServer::MarkRequest(MHD_Connection* c, bool inRequest) {
    std::lock_guard<std::mutex> lock(m_watchMutex);
    const auto it = m_watched.find(c);
    if (it == m_watched.end()) return;
    it->second.inRequest = inRequest;
    it->second.since = std::chrono::steady_clock::now();
}

void CServer::Watch() {
    const auto limit = std::chrono::seconds(m_config.timeout);
    std::unique_lock<std::mutex> lock(m_watchMutex);
    while (!m_watchStop.wait_for(lock, std::chrono::milliseconds(200), [&] { return m_stopping; })) {
        const auto now = std::chrono::steady_clock::now();
        for (auto& [connection, w] : m_watched) {
            if (w.inRequest || now - w.since < limit) continue;
            shutdown(w.fd, SHUT_RDWR);  // the connection's thread sees its end and closes it
            w.since = now;
        }
    }
}

void* CServer::OnUri(void*, const char* uri, MHD_Connection*) {
    SExchange* x = new SExchange;
    x->uri = uri == nullptr ? "" : uri;
    return x;
}

void CServer::OnLog(void* cls, const char* format, va_list ap) {
    const CServer* self = static_cast<const CServer*>(cls);
    // before it runs, a failure to start is the server's own message
    if (self->m_config.quiet || !self->m_running.load()) return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, ap);
    const size_t n = std::strlen(line);
    std::fprintf(stderr, "bmpdither: serve: %s%s", line, n > 0 && line[n - 1] == '\n' ? "" : "\n");
}

void CServer::OnCompleted(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
    CServer* self = static_cast<CServer*>(cls);
    SExchange* x = static_cast<SExchange*>(*state);
    *state = nullptr;
    if (x == nullptr) return;
    self->Unbudget(*x);
    if (x->started) {
        self->MarkRequest(c, false);
        self->Log(*x);
        std::lock_guard<std::mutex> lock(self->m_flightMutex);
        --self->m_inFlight;
        self->m_flightDone.notify_all();
    }
    delete x;
}

void CServer::Log(const SExchange& x) {
    if (m_config.quiet) return;
    char when[64];
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S %z", &local);
    const std::string bytes = x.bytes == 0 ? "-" : std::to_string(x.bytes);
    std::lock_guard<std::mutex> lock(m_logMutex);
    std::fprintf(stderr, "%s - - [%s] \"%s %s %s\" %s %s\n", x.client.c_str(), when, LogSafe(x.method).c_str(),
                 LogSafe(x.uri).c_str(), LogSafe(x.version).c_str(), x.status == 0 ? "-" : std::to_string(x.status).c_str(),
                 bytes.c_str());
    std::fflush(stderr);
}

MHD_Result CServer::Send(MHD_Connection* c, SExchange& x, int status, MHD_Response* r) {
    if (r == nullptr) return MHD_NO;
    x.status = status;
    const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(status), r);
    MHD_destroy_response(r);
    return ok;
}

MHD_Result CServer::Json(MHD_Connection* c, SExchange& x, int status, const std::string& body) {
    MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (r == nullptr) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
    x.bytes = body.size();
    return Send(c, x, status, r);
}

MHD_Result CServer::Refuse(MHD_Connection* c, SExchange& x, const SRefusal& why) {
    const std::string body = ErrorJson(why.status, why.reason);
    MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (r == nullptr) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
    if (!why.allow.empty()) MHD_add_response_header(r, MHD_HTTP_HEADER_ALLOW, why.allow.c_str());
    if (why.status == 503) MHD_add_response_header(r, MHD_HTTP_HEADER_RETRY_AFTER, "1");
    x.bytes = body.size();
    return Send(c, x, why.status, r);
}

MHD_Result CServer::OnRequest(void* cls, MHD_Connection* c, const char* url, const char* method, const char* version,
                              const char* upload, size_t* uploadSize, void** state) {
    CServer* self = static_cast<CServer*>(cls);
    SExchange* x = static_cast<SExchange*>(*state);
    if (x == nullptr) {
        *state = x = new SExchange;
        x->uri = url;
    }
    if (!x->started) {
        x->method = method;
        x->version = version;
        return self->Begin(c, *x);
    }
    if (*uploadSize != 0) {
        // a body longer than its length said, or sent in chunks past the limit: cut off
        if (x->body.size() + *uploadSize > self->m_config.maxUpload) return MHD_NO;
        const uint64_t more = x->body.size() + *uploadSize > x->budgeted ? x->body.size() + *uploadSize - x->budgeted : 0;
        if (more != 0 && !self->Budget(*x, more)) return MHD_NO;
        x->body.append(upload, *uploadSize);
        *uploadSize = 0;
        return MHD_YES;
    }
    if (x->refused.status != 0) return self->Refuse(c, *x, x->refused);
    return self->Answer(c, *x);
}

MHD_Result CServer::Begin(MHD_Connection* c, SExchange& x) {
    x.started = true;
    MarkRequest(c, true);
    {
        std::lock_guard<std::mutex> lock(m_flightMutex);
        ++m_inFlight;
    }
    x.client = ClientOf(c);
    SRefusal why;
    if (!ParseRequest(x.method, x.uri, x.request, why)) {
        x.refused = why;
        return MHD_YES;  // answered once the request is read, so that the connection may stay open
    }
    if (x.request.route != ERoute::RenderUpload) return MHD_YES;
    // the length is judged before a byte of the body is read
    const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    uint64_t n = 0;
    if (length != nullptr && (!ParseSize(length, n) || n > m_config.maxUpload))
        return Refuse(c, x, {413, "the upload is larger than " + std::to_string(m_config.maxUpload) + " bytes", ""});
    if (!Budget(x, n)) return Refuse(c, x, {503, "busy: too many uploads at once", ""});
    x.body.reserve(static_cast<size_t>(n));
    return MHD_YES;
}

MHD_Result CServer::Answer(MHD_Connection* c, SExchange& x) {
    switch (x.request.route) {
        case ERoute::Health: return Json(c, x, 200, "{\"status\": \"ok\"}\n");
        case ERoute::Devices:
        case ERoute::Formats:
        case ERoute::Methods:
        case ERoute::Colours: return Json(c, x, 200, m_lists[x.request.route]);
        default: return Render(c, x);
    }
}

// ROOT/FOLDER's pictures in name order, the next one in turn: its descriptor, or -1.
int CServer::PickFrame(const std::string& folder, std::string& name) {
    const int dirFd = OpenBeneath(m_rootFd, folder, true);
    if (dirFd < 0) return -1;
    DIR* dir = fdopendir(dirFd);
    if (dir == nullptr) {
        close(dirFd);
        return -1;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir)) {
        const int f = bmpdither_format_from_extension(e->d_name);
        if (SafeRelativePath(e->d_name) && std::strchr(e->d_name, '/') == nullptr && f >= 0 && bmpdither_can_read(f))
            names.push_back(e->d_name);
    }
    closedir(dir);
    if (names.empty()) return -1;
    std::sort(names.begin(), names.end());
    uint64_t turn = 0;
    {
        std::lock_guard<std::mutex> lock(m_frameMutex);
        turn = m_frameTurns[folder]++;
    }
    name = names[turn % names.size()];
    return OpenBeneath(m_rootFd, folder + "/" + name, false);
}

// The status for a picture the engine refused: not a picture at all, or one it will not take.
int RefusalStatus(int code, const unsigned char* head, size_t n) {
    switch (code) {
        case BMPDITHER_E_BAD_OPTION: return 400;
        case BMPDITHER_E_OPEN_INPUT: return 404;
        case BMPDITHER_E_OUT_OF_MEMORY: return 503;
        case BMPDITHER_E_BAD_PICTURE:
        case BMPDITHER_E_UNSUPPORTED:
        case BMPDITHER_E_TOO_LARGE: {
            const int f = bmpdither_format_of(head, n);
            return f < 0 || !bmpdither_can_read(f) ? 415 : 422;
        }
        default: return 500;
    }
}

MHD_Result CServer::Render(MHD_Connection* c, SExchange& x) {
    SRefusal why;
    std::vector<SOption> given = m_config.defaults, query;
    if (!QueryToOptions(x.request.query, query, why)) return Refuse(c, x, why);
    given.insert(given.end(), query.begin(), query.end());
    bmpdither_options options;
    std::string error;
    if (!MakeOptions(given, m_config.devicesFile, options, error)) return Refuse(c, x, {400, error, ""});
    std::vector<std::string> args;
    for (const SOption& g : given) args.push_back(g.Text());

    // the input: a file beneath the root, or the upload
    int fd = -1;
    std::string name, identity;
    if (x.request.route != ERoute::RenderUpload) {
        if (m_rootFd < 0) return Refuse(c, x, NotFound());
        fd = x.request.route == ERoute::Frame ? PickFrame(x.request.path, name)
                                              : OpenBeneath(m_rootFd, x.request.path, false);
        if (fd < 0) return Refuse(c, x, NotFound());
        struct stat st {};
        fstat(fd, &st);
        identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
                   std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    struct SCloser {
        int fd;
        ~SCloser() {
            if (fd >= 0) close(fd);
        }
    } closer{fd};
    const std::string etag = fd >= 0 ? ETag(identity, args) : "";
    const char* ifNoneMatch = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
    if (!etag.empty() && ifNoneMatch != nullptr && MatchesETag(ifNoneMatch, etag)) {
        MHD_Response* r = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        if (r == nullptr) return MHD_NO;
        MHD_add_response_header(r, MHD_HTTP_HEADER_ETAG, etag.c_str());
        if (!name.empty()) MHD_add_response_header(r, "X-Picture", name.c_str());
        return Send(c, x, 304, r);
    }

    if (!m_slots.Acquire(std::chrono::seconds(m_config.timeout)))
        return Refuse(c, x, {503, "busy: every render slot is taken", ""});
    options.threads = m_slots.ThreadsEach();
    void* out = nullptr;
    size_t size = 0;
    bmpdither_error e{};
    unsigned char head[16] = {};
    size_t headSize = 0;
    int rc;
    if (fd >= 0) {
        // the descriptor opened beneath the root is what the engine reads, by its own name
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        rc = bmpdither_file_to_memory(path.c_str(), &options, &out, &size, &e);
        const ssize_t got = rc == BMPDITHER_OK ? 0 : pread(fd, head, sizeof head, 0);
        headSize = got > 0 ? static_cast<size_t>(got) : 0;
    } else {
        rc = bmpdither_memory(x.body.data(), x.body.size(), &options, &out, &size, &e);
        headSize = std::min(x.body.size(), sizeof head);
        std::memcpy(head, x.body.data(), headSize);
        std::string().swap(x.body);
        Unbudget(x);
    }
    m_slots.Release();
    if (rc != BMPDITHER_OK) {
        const int status = RefusalStatus(rc, head, headSize);
        return Refuse(c, x, {status, status == 404 ? NotFound().reason : e.reason, ""});
    }
    MHD_Response* r = MHD_create_response_from_buffer_with_free_callback(size, out, &bmpdither_free);
    if (r == nullptr) {
        bmpdither_free(out);
        return MHD_NO;
    }
    const int format = options.format == BMPDITHER_FORMAT_AUTO ? BMPDITHER_FORMAT_BMP : options.format;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, ContentType(format, out, size));
    if (!etag.empty()) MHD_add_response_header(r, MHD_HTTP_HEADER_ETAG, etag.c_str());
    if (!name.empty()) MHD_add_response_header(r, "X-Picture", name.c_str());
    x.bytes = size;
    return Send(c, x, 200, r);
}

int CServer::Run() {
    if (!m_config.root.empty()) {
        m_rootFd = open(m_config.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_rootFd < 0) {
            std::fprintf(stderr, "bmpdither: %s: cannot open the root folder: %s\n", m_config.root.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    // The signals are taken by sigwait below: every thread the library starts inherits the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC |
                     MHD_USE_ERROR_LOG;
    if (m_config.address.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
    MHD_Daemon* daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &CServer::OnRequest, this,
        MHD_OPTION_EXTERNAL_LOGGER, &CServer::OnLog, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&m_config.address),
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(m_config.maxConnections),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(m_config.timeout),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_URI_LOG_CALLBACK, &CServer::OnUri, this,
        MHD_OPTION_NOTIFY_COMPLETED, &CServer::OnCompleted, this,
        MHD_OPTION_NOTIFY_CONNECTION, &CServer::OnConnection, this,
        MHD_OPTION_STRICT_FOR_CLIENT, 1,
        MHD_OPTION_END);
    if (daemon == nullptr) {
        std::fprintf(stderr, "bmpdither: cannot listen on %s: %s\n", m_config.listen.c_str(), std::strerror(errno));
        return 1;
    }
    m_running = true;
    std::thread watchdog([this] { Watch(); });
    const MHD_DaemonInfo* bound = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    // with -q too when the port was the system's choice: there is no other way to learn it
    const bool ephemeral = (m_config.address.ss_family == AF_INET
                                ? reinterpret_cast<const sockaddr_in&>(m_config.address).sin_port
                                : reinterpret_cast<const sockaddr_in6&>(m_config.address).sin6_port) == 0;
    if (!m_config.quiet || ephemeral) {
        std::string host = m_config.listen.substr(0, m_config.listen.rfind(':'));
        std::fprintf(stderr, "bmpdither: serving on http://%s:%u/%s%s\n", host.c_str(),
                     bound != nullptr ? static_cast<unsigned>(bound->port) : 0u,
                     m_config.root.empty() ? "" : " from ", m_config.root.c_str());
        std::fflush(stderr);
    }
    int sig = 0;
    sigwait(&stop, &sig);
    // no new connections; the requests in flight are answered to their last byte
    const MHD_socket listener = MHD_quiesce_daemon(daemon);
    if (listener != MHD_INVALID_SOCKET) close(listener);
    {
        std::unique_lock<std::mutex> lock(m_flightMutex);
        m_flightDone.wait(lock, [&] { return m_inFlight == 0; });
    }
    {
        std::lock_guard<std::mutex> lock(m_watchMutex);
        m_stopping = true;
    }
    m_watchStop.notify_all();
    watchdog.join();
    MHD_stop_daemon(daemon);
    return 0;
}

}  // namespace

int Serve(const SServeConfig& config) {
    CServer server(config);
    return server.Run();
}

}  // namespace bmpdither_serve
