// Media types as a request's Content-Type names them: the type and subtype compared whole
// and without regard to case, parameters (such as a charset) after a ";" set aside.
#pragma once

#include <string>

namespace orvane::tools::live {

// True when `contentType` names exactly `type` ("application/json"), with or without
// parameters: "application/json; charset=utf-8" does, "application/jsonfoo" and
// "application/json-seq" do not.
bool IsMediaType(const std::string& contentType, const std::string& type);

}  // namespace orvane::tools::live
