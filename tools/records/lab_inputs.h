// A run of several modules as the files it left: its orvane-lab-*.json names every module
// and its own run metadata, below the run's folder. A reader that takes the whole run (the
// HDF5 export, one group a module) finds it here.
#pragma once

#include <string>
#include <vector>

namespace orvane::tools {

constexpr const char* kLabFormat = "orvane-lab/1";

// One module of the run that started: its name and its run metadata's path.
struct LabRunModule {
    std::string name;
    std::string metadataPath;
};

// The run's metadata file when `input` is one (orvane-lab-*.json) or a folder that holds
// exactly one; empty otherwise.
std::string LabRunOf(const std::string& input);

// The modules of the run that started, in the run's order, and a line for each that did
// not (`skipped`). False with a message when the file is not a run of several modules.
bool ReadLabModules(const std::string& labPath, std::vector<LabRunModule>* modules,
                    std::vector<std::string>* skipped, std::string* error);

}  // namespace orvane::tools
