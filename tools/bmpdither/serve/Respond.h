// What the server answers with, apart from the pictures: JSON bodies (errors, the engine's
// lists), the content type of a written format, and the ETag of a render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Request.h"

namespace bmpdither_serve {

// {"code": 404, "reason": "not found"}
std::string ErrorJson(int status, const std::string& reason);

// The engine's lists as JSON arrays, the names those the tool lists: /devices, /formats,
// /methods, /colors. "" for any other route.
std::string ListJson(ERoute route);

// The content type of a picture the engine wrote in `format` (BMPDITHER_FORMAT_*); the netpbm
// kind is told by the picture's first bytes.
const char* ContentType(int format, const void* picture, size_t size);

// A strong ETag from what the picture is made of: the input's identity (device, inode, size,
// modification time, or a hash of an upload) and the options as given.
std::string ETag(const std::string& identity, const std::vector<std::string>& args);

// Whether an If-None-Match header names this ETag (or is "*").
bool MatchesETag(const std::string& ifNoneMatch, const std::string& etag);

}  // namespace bmpdither_serve
