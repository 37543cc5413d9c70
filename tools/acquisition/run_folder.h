// The run's output folder, made and tried before anything is sent to the module, so a
// folder that cannot take the files is found at the start and not after a whole run.
#pragma once

#include <string>

namespace orvane::tools {

// The folder as a native absolute path, made if missing, and shown to take a file (one is
// written and removed). Windows-style folders ("D:\data") are taken the way the library
// takes them. False with a message when it cannot be used.
// `*made` is the outermost folder it made (empty when the folder was there).
bool PrepareFolder(const std::string& folder, std::string* native, std::string* error,
                   std::string* made = nullptr);

// After a start that did not happen (refused, or interrupted before logging began): takes
// away what the tool put into `folder` (the library's log folder, the interval log named
// `tag`) and the folders from `folder` up to `made` that are then empty. Nothing when
// `made` is empty: a folder that was there stays as it is.
void RemoveUnusedFolder(const std::string& folder, const std::string& made, const std::string& tag);

}  // namespace orvane::tools
