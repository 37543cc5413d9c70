// The module's own codes, read from it at the start of a run for its metadata: the gain and
// offset code of each channel and the gain of each external device. They are kept as the
// module gave them; what they mean is the module's, and no scale is made from them.
#pragma once

#include "tools/acquisition/module_session.h"
#include "tools/base/json.h"

namespace orvane::tools {

// {"gain_codes": [...], "offset_codes": [...] (one per channel), "external_gains": [8
// numbers], "source": text}, null for each value after the first query it did not answer
// (the rest are not asked, each would wait as long); null when it answered none.
Json ReadModuleCodes(const ModuleSession& session, int channels);

}  // namespace orvane::tools
