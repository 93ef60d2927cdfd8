// `bmpdither serve`: its own options, and the tool's picture options as every request's
// defaults.
#include <netdb.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Options.h"
#include "Request.h"
#include "Serve.h"
#include "Server.h"

namespace bmpdither_serve {

namespace {

constexpr int kExitUsage = 2;
// A request's pictures are refused past this many pixels (the largest phone photographs),
// and with it the engine's memory budget of 16 bytes a pixel, unless --max-pixels says else.
constexpr const char* kDefaultMaxPixels = "50000000";

void PrintHelp() {
    std::printf(
        "Usage: bmpdither serve [--listen ADDR:PORT] [--root DIR] [OPTION]...\n"
        "Serves pictures dithered for their devices over HTTP:\n"
        "  GET  /render/PATH?KEY=VALUE&...  ROOT/PATH, with the tool's long options as keys\n"
        "                                   (device, method, colors, levels, resize, fit, gravity,\n"
        "                                   format, dpi, ...; a flag alone: ?invert)\n"
        "  POST /render?KEY=VALUE&...       the picture in the body\n"
        "  GET  /frame/DIR?...              ROOT/DIR's pictures in name order, one a request, in\n"
        "                                   turn; X-Picture names it\n"
        "  GET  /devices /formats /methods /colors   the lists, as JSON; GET /health\n"
        "\n"
        "      --listen=ADDR:PORT    where to listen (default 127.0.0.1:8080; [::1]:8080 for IPv6)\n"
        "      --root=DIR            the folder GET serves from (default: none, uploads only)\n"
        "      --max-upload=BYTES    the largest upload (default 67108864)\n"
        "      --max-connections=N   connections at once (default 256)\n"
        "      --timeout=SECONDS     a client silent this long, or slower than that to send a\n"
        "                            request's line and headers, is cut off (default 30)\n"
        "      --max-pixels=N        refuse pictures of more pixels (default %s)\n"
        "      --devices-file=FILE   devices of the user's own, as the tool reads them\n"
        "  -q, --quiet               no log lines\n"
        "Every other option is one of the tool's picture options, by its long name: the default\n"
        "of every request (bmpdither serve --device=waveshare-7in5-v2 --format=png).\n"
        "One log line a request on standard error; SIGTERM or SIGINT answers the requests in\n"
        "flight and exits 0.\n",
        kDefaultMaxPixels);
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "bmpdither: serve: %s\nTry 'bmpdither serve --help'.\n", message.c_str());
    return kExitUsage;
}

bool ParseUnsigned(const std::string& text, unsigned long long max, unsigned long long& out) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = v;
    return true;
}

// "127.0.0.1:8080", "[::1]:8080", ":8080" (every address): numeric only, no name look-up.
bool ParseListen(const std::string& text, sockaddr_storage& out) {
    std::string host, port;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find("]:");
        if (close == std::string::npos) return false;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    unsigned long long p = 0;
    if (!ParseUnsigned(port, 65535, p)) return false;
    addrinfo hints{}, *found = nullptr;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr)
        return false;
    std::memcpy(&out, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    return true;
}

}  // namespace

int RunServe(int argc, char** argv) {
    SServeConfig config;
    config.listen = "127.0.0.1:8080";
    config.maxUpload = 64ull << 20;
    config.maxConnections = 256;
    config.timeout = 30;
    bool havePixels = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-q" || arg == "--quiet") {
            config.quiet = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            PrintHelp();
            return 0;
        }
        if (arg.compare(0, 2, "--") != 0 || arg.size() == 2)
            return Usage("unexpected '" + arg + "': the options are given by their long names");
        const size_t eq = arg.find('=');
        const std::string key = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const bool serverKey = key == "listen" || key == "root" || key == "max-upload" || key == "max-connections" ||
                               key == "timeout" || key == "max-pixels" || key == "devices-file";
        const int kind = serverKey ? 1 : KeyValueKind(key);
        if (kind < 0) return Usage("unknown option '--" + key + "'");
        std::string value;
        const bool hasValue = eq != std::string::npos || kind == 1;
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (kind == 1) {
            if (i + 1 == argc) return Usage("option '--" + key + "' needs a value");
            value = argv[++i];
        }
        unsigned long long n = 0;
        if (key == "listen") {
            if (!ParseListen(value, config.address)) return Usage("invalid address '" + value + "': ADDR:PORT");
            config.listen = value;
        } else if (key == "root") {
            if (value.empty()) return Usage("--root needs a folder");
            config.root = value;
        } else if (key == "max-upload") {
            if (!ParseUnsigned(value, ~0ull, n) || n == 0) return Usage("invalid upload limit '" + value + "'");
            config.maxUpload = n;
        } else if (key == "max-connections") {
            if (!ParseUnsigned(value, 100000, n) || n == 0)
                return Usage("invalid number of connections '" + value + "': 1 to 100000");
            config.maxConnections = static_cast<unsigned>(n);
        } else if (key == "timeout") {
            if (!ParseUnsigned(value, 86400, n) || n == 0) return Usage("invalid timeout '" + value + "': 1 to 86400 seconds");
            config.timeout = static_cast<unsigned>(n);
        } else if (key == "devices-file") {
            config.devicesFile = value;
        } else {
            havePixels = havePixels || key == "max-pixels";
            config.defaults.push_back({key, value, hasValue});
        }
    }
    if (config.address.ss_family == 0 && !ParseListen(config.listen, config.address)) return Usage("bad default address");
    if (!havePixels) config.defaults.insert(config.defaults.begin(), {"max-pixels", kDefaultMaxPixels, true});
    // the defaults are checked once here, as every request will take them
    bmpdither_options check;
    std::string error;
    if (!MakeOptions(config.defaults, config.devicesFile, check, error)) return Usage(error);
    return Serve(config);
}

}  // namespace bmpdither_serve
