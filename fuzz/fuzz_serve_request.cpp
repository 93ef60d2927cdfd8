// Fuzz target: the server's request handling of our own (tools/bmpdither/serve), without a
// socket. The first byte picks the method, the rest is the request target as a client sends
// it; a second part after a newline is an If-None-Match header. Every target is routed or
// refused with a status the server may send; a path taken is one beneath the root; a query
// taken becomes only options a request may set, and the engine's table judges their values.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Options.h"
#include "Request.h"
#include "Respond.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace bmpdither_serve;
    if (size == 0) return 0;
    static const char* const methods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "BREW", ""};
    const std::string method = methods[data[0] % 8];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t newline = rest.find('\n');
    const std::string target = rest.substr(0, newline);
    SRequest request;
    SRefusal why;
    if (!ParseRequest(method, target, request, why)) {
        if (why.status != 400 && why.status != 404 && why.status != 405) std::abort();
        if ((why.status == 405) == why.allow.empty()) std::abort();
        if (why.status == 404 && (why.reason != NotFound().reason)) std::abort();
        if (ErrorJson(why.status, why.reason).find("\"code\": " + std::to_string(why.status)) == std::string::npos)
            std::abort();
        return 0;
    }
    if (request.route == ERoute::RenderFile || request.route == ERoute::Frame) {
        const std::string& p = request.path;
        if (!SafeRelativePath(p) || p[0] == '/' || p.find("/.") != std::string::npos || p[0] == '.' ||
            p.find('\0') != std::string::npos)
            std::abort();
    }
    std::vector<SOption> given;
    if (QueryToOptions(request.query, given, why)) {
        std::vector<std::string> args;
        for (const SOption& g : given) {
            const int kind = KeyValueKind(g.name);
            if (kind < 0 || (kind == 1 && !g.hasValue)) std::abort();
            args.push_back(g.Text());
        }
        // the engine's table judges the values; a refusal says why
        bmpdither_options o;
        std::string error;
        if (!MakeOptions(given, "", o, error) && error.empty()) std::abort();
        const std::string etag = ETag("1:2:3:4", args);
        if (!MatchesETag(etag, etag) || !MatchesETag("W/" + etag, etag)) std::abort();
        if (newline != std::string::npos) (void)MatchesETag(rest.substr(newline + 1), etag);
    } else if (why.status != 400) {
        std::abort();
    }
    return 0;
}

#if defined(TBD_FUZZ_REPLAY_MAIN)
#include "ReplayMain.inc"
#endif
