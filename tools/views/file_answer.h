// A sample file sent to a client whole or from a byte on ("Range: bytes=N-" or "bytes=N-M",
// one range), so that a copy cut short goes on where it stopped: 206 with Content-Range for
// a range, 416 for one past the file's end, the file's bytes read as the client takes them.
#pragma once

#include "tools/http/http_routes.h"
#include "tools/views/served_files.h"

namespace orvane::tools {

void AnswerFileRequest(const live::HttpRequest& req, const ServedFile& file,
                       live::HttpResponse& res);

}  // namespace orvane::tools
