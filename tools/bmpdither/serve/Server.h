// The HTTP server over libmicrohttpd: one thread a connection (so that a render never holds up
// another client), renders bounded to the CPUs, and the request handling of Request.h and
// Respond.h.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Request.h"

namespace bmpdither_serve {

struct SServeConfig {
    sockaddr_storage address{};
    std::string listen;              // as given, for the log
    std::string root;                // "" for none: only uploads and lists
    uint64_t maxUpload = 0;          // bytes
    unsigned maxConnections = 0;
    unsigned timeout = 0;            // seconds of silence before a client is cut off
    bool quiet = false;
    std::vector<SOption> defaults;   // the tool's options, before every request's own
    std::string devicesFile;         // "" for none
};

// Serves until SIGTERM or SIGINT, then finishes the requests in flight: the exit status.
int Serve(const SServeConfig& config);

}  // namespace bmpdither_serve
