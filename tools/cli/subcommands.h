// Every subcommand of orvane-log, in the order of --help: the parser, main's dispatch and
// the tests are made from this table.
#pragma once

#include <vector>

#include "tools/cli/subcommand.h"

namespace orvane::tools {

extern const std::vector<Subcommand> kSubcommands;

}  // namespace orvane::tools
