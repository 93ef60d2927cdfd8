// `bmpdither serve`, the tool's way in to the server (ServeMain.cpp; where libmicrohttpd was
// missing at build time, a message that serve is not built in).
#pragma once

namespace bmpdither_serve {

// `bmpdither serve ARGS...` (argv[0] is "serve"): the exit status.
int RunServe(int argc, char** argv);

}  // namespace bmpdither_serve
