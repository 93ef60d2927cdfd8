// A request's target as sent (path and query, still percent-encoded) to what the server does:
// the route, the path beneath the root and the query as the tool's options. Pure functions, so
// that the fuzzer reaches all of it without a socket.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bmpdither_serve {

enum class ERoute { Health, Devices, Formats, Methods, Colours, RenderFile, RenderUpload, Frame };

struct SQueryItem {
    std::string key, value;
    bool hasValue = false;  // "key=value" or "key=", not "key"
};

struct SRequest {
    ERoute route = ERoute::Health;
    std::string path;  // RenderFile and Frame: beneath the root, checked by SafeRelativePath
    std::vector<SQueryItem> query;
};

// Why a request is answered with an error: the HTTP status, the reason for the JSON body, and
// for 405 the methods the route takes.
struct SRefusal {
    int status = 0;
    std::string reason;
    std::string allow;
};

// The one answer for every missing file and every path that leaves the root or is refused, so
// that a prober learns nothing about which files exist.
SRefusal NotFound();

// %XX decoded. False for a bad escape, and for a decoded NUL or other control byte.
bool PercentDecode(std::string_view in, std::string& out);

// A path beneath the root: names joined by single slashes, none empty, none starting with a
// dot (no "..", no dotfiles), no control bytes or backslashes.
bool SafeRelativePath(const std::string& path);

// The method and the request target as sent ("/render/a/b.png?levels=4").
bool ParseRequest(std::string_view method, std::string_view target, SRequest& out, SRefusal& why);

// An option by the tool's long name, with its value as given (none: the implied one, a flag's
// true).
struct SOption {
    std::string name, value;
    bool hasValue = false;
    std::string Text() const { return hasValue ? name + "=" + value : name; }
};

// How an option a request may set takes its value: -1 none a request may set (unknown, or one
// that reads files on the server, lifts its limits or is not the tool's), 0 a flag (a value of
// true, false, 1, 0, ... too), 1 a value, 2 an optional value.
int KeyValueKind(const std::string& key);

// The query as options: only those KeyValueKind takes. False with a 400.
bool QueryToOptions(const std::vector<SQueryItem>& query, std::vector<SOption>& options, SRefusal& why);

}  // namespace bmpdither_serve
