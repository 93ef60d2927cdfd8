#include "Request.h"

#include "bmpdither.h"

namespace bmpdither_serve {

namespace {

constexpr size_t kMaxQueryItems = 64;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

SRefusal BadRequest(std::string reason) { return {400, std::move(reason), ""}; }

SRefusal WrongMethod(const char* allow) { return {405, "method not allowed", allow}; }

bool SplitQuery(std::string_view query, std::vector<SQueryItem>& items, SRefusal& why) {
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view item = query.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        if (items.size() == kMaxQueryItems) {
            why = BadRequest("too many query parameters (at most " + std::to_string(kMaxQueryItems) + ")");
            return false;
        }
        SQueryItem q;
        const size_t eq = item.find('=');
        q.hasValue = eq != std::string_view::npos;
        if (!PercentDecode(item.substr(0, eq), q.key) ||
            (q.hasValue && !PercentDecode(item.substr(eq + 1), q.value))) {
            why = BadRequest("bad percent-encoding in the query");
            return false;
        }
        items.push_back(std::move(q));
    }
    return true;
}

}  // namespace

SRefusal NotFound() { return {404, "not found", ""}; }

bool PercentDecode(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c == '%') {
            if (i + 2 >= in.size()) return false;
            const int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            c = static_cast<unsigned char>(hi * 16 + lo);
            i += 2;
        }
        if (IsControl(c)) return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

bool SafeRelativePath(const std::string& path) {
    if (path.empty()) return false;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end == start || path[start] == '.') return false;
        for (size_t i = start; i < end; ++i)
            if (IsControl(static_cast<unsigned char>(path[i])) || path[i] == '\\') return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

bool ParseRequest(std::string_view method, std::string_view target, SRequest& out, SRefusal& why) {
    out = SRequest();
    const size_t question = target.find('?');
    const std::string_view rawPath = target.substr(0, question);
    const std::string_view rawQuery = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    if (rawPath.empty() || rawPath[0] != '/') {
        why = BadRequest("the request target is not a path");
        return false;
    }
    const bool get = method == "GET" || method == "HEAD", post = method == "POST";
    struct SFixed {
        const char* path;
        ERoute route;
    };
    static const SFixed kFixed[] = {{"/health", ERoute::Health},   {"/devices", ERoute::Devices},
                                    {"/formats", ERoute::Formats}, {"/methods", ERoute::Methods},
                                    {"/colors", ERoute::Colours},  {"/colours", ERoute::Colours}};
    for (const SFixed& f : kFixed) {
        if (rawPath != f.path) continue;
        if (!get) {
            why = WrongMethod("GET, HEAD");
            return false;
        }
        out.route = f.route;
        return true;
    }
    if (rawPath == "/render") {
        if (!post) {
            why = WrongMethod("POST");
            return false;
        }
        out.route = ERoute::RenderUpload;
    } else {
        static const std::string_view kRender = "/render/", kFrame = "/frame/";
        const bool render = rawPath.substr(0, kRender.size()) == kRender;
        const bool frame = !render && rawPath.substr(0, kFrame.size()) == kFrame;
        if (!render && !frame) {
            why = NotFound();
            return false;
        }
        if (!get) {
            why = WrongMethod("GET, HEAD");
            return false;
        }
        out.route = render ? ERoute::RenderFile : ERoute::Frame;
        // every path that is not a plain one beneath the root is missing, whatever it names
        const std::string_view rest = rawPath.substr(render ? kRender.size() : kFrame.size());
        if (!PercentDecode(rest, out.path) || !SafeRelativePath(out.path)) {
            why = NotFound();
            return false;
        }
    }
    return SplitQuery(rawQuery, out.query, why);
}

int KeyValueKind(const std::string& key) {
    if (key == "module") return 0;  // the tool's own: the module's method, gray rule and palette rule
    // the server's limit, and the engine's options the tool does not offer, stay the server's
    if (key == "max-pixels" || key == "threads") return -1;
    bmpdither_option o;
    for (int i = 0; bmpdither_option_info(i, &o) == BMPDITHER_OK; ++i) {
        const std::string aliases = std::string(" ") + (o.aliases != nullptr ? o.aliases : "") + " ";
        if (key != o.name && aliases.find(" " + key + " ") == std::string::npos) continue;
        if ((o.lacking & BMPDITHER_FRONT_TOOL) != 0) return -1;
        return o.kind == BMPDITHER_OPTION_FLAG ? 0 : o.implied != nullptr ? 2 : 1;
    }
    return -1;
}

bool QueryToOptions(const std::vector<SQueryItem>& query, std::vector<SOption>& options, SRefusal& why) {
    options.clear();
    for (const SQueryItem& q : query) {
        const int kind = KeyValueKind(q.key);
        if (kind < 0) {
            why = BadRequest("unknown option '" + q.key + "'");
            return false;
        }
        if (kind == 1 && !q.hasValue) {
            why = BadRequest("option '" + q.key + "' needs a value");
            return false;
        }
        // "invert=" is "invert": the flag's or the option's implied value
        options.push_back({q.key, q.value, q.hasValue && !(kind != 1 && q.value.empty())});
    }
    return true;
}

}  // namespace bmpdither_serve
