/*
 * Turns the paths a user gave into one checked list of files with a common shape: channels, rate,
 * and whether they are packet text. ResolveInputs has Collect expand the inputs into files, then
 * asks RunFinder which recorded run each file belongs to. Files with a run must agree with the
 * options and with the first run found; files without one need an explicit channel count or a
 * packet file name. RunFinder keeps the runs it reads and hands out pointers to them, so it has to
 * outlive their use.
 */
#include "tools/records/input_files.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include "tools/records/run_inputs.h"
#include "tools/records/run_metadata.h"
#include "tools/records/sample_files.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// The runs whose metadata lies in a folder, each with the files it lists.
struct Run {
    std::string metadataPath;
    RunMetadata metadata;
    std::vector<std::string> files;  // canonical paths
    std::string tag;                 // the tag of the module's files
};

// How a file was found to belong to a run.
struct RunOfFile {
    // Points into RunFinder's lists; null when no run fits, or when several fit equally.
    const Run* run = nullptr;
    bool listed = false;    // the run's metadata lists it
    std::string malformed;  // why a metadata file beside it could not be read
};

// Gives a path one spelling, so that files named in metadata and files named by the user can be
// compared as strings. weakly_canonical accepts a path whose end does not exist, such as a listed
// file since removed; when it fails, the path is used as given.
std::string Canonical(const fs::path& path) {
    std::error_code ignored;
    fs::path canonical = fs::weakly_canonical(path, ignored);
    return (canonical.empty() ? path : canonical).string();
}

class RunFinder {
public:
    // The run of the file, looked for in the file's folder and the two above it (the
    // run's folder, and sub-folders by minute, hour, day or month): the run that lists it,
    // else the one run of its module found there (a host killed before its metadata caught
    // up leaves files it does not list yet).
    RunOfFile RunOf(const std::string& path) {
        RunOfFile found;
        const std::string canonical = Canonical(path);
        std::vector<std::string> folders;
        fs::path folder = fs::path(canonical).parent_path();
        // For /data/run/05/12/x this reads /data/run/05/12, /data/run/05 and /data/run. A root is
        // its own parent, which ends the walk early.
        for (int level = 0; level < 3 && !folder.empty(); ++level) {
            folders.push_back(folder.string());
            ReadRunsIn(folder.string());
            if (folder == folder.parent_path()) break;
            folder = folder.parent_path();
        }
        // A listing decides at once, whichever folder it came from; tags are compared only for
        // files that no run read so far lists.
        auto owner = owners_.find(canonical);
        if (owner != owners_.end()) {
            found.run = owner->second;
            found.listed = true;
            return found;
        }
        const std::optional<SampleFileName> name =
            ParseSampleFileName(fs::path(canonical).filename().string());
        // Counted over the folders together: a single matching run is taken, while two runs of the
        // same module cannot be told apart and give none. A name that does not parse matches
        // nothing.
        int candidates = 0;
        for (const std::string& f : folders) {
            for (const Run& run : runs_[f]) {
                if (name && run.tag == name->tag) {
                    found.run = &run;
                    ++candidates;
                }
            }
            // The folders go from the nearest outwards, so the fault reported is the one closest
            // to the file.
            if (found.malformed.empty() && !malformed_[f].empty()) found.malformed = malformed_[f];
        }
        if (candidates != 1) found.run = nullptr;
        return found;
    }

private:
    void ReadRunsIn(const std::string& folder) {
        // A folder without runs has an entry too, so each folder is read once and the addresses of
        // its runs do not change later.
        if (runs_.count(folder)) return;
        // This reference, and pointers to the runs, survive the adding of other folders, since
        // std::map does not move its values.
        std::vector<Run>& runs = runs_[folder];
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            if (!IsMetadataFileName(it->path().filename().string())) continue;
            Run run;
            run.metadataPath = it->path().string();
            std::string error;
            if (!ReadMetadataFile(run.metadataPath, &run.metadata, &error)) {
                // A bad metadata file does not end the search. The folder's first fault is kept
                // for ResolveInputs to name if the file turns out to have no run.
                if (malformed_[folder].empty()) malformed_[folder] = error;
                continue;
            }
            for (const std::string& file : run.metadata.files) {
                // Listed names count from the metadata's folder; an absolute one replaces the
                // folder, as the path operator / does.
                run.files.push_back(Canonical(fs::path(folder) / file));
            }
            run.tag = FileTagForAddress(run.metadata.address);
            runs.push_back(std::move(run));
        }
        // The list is complete: its runs stay where they are from here on.
        for (const Run& run : runs) {
            // emplace keeps an existing entry, so a file listed by two runs stays with the one
            // read first.
            for (const std::string& file : run.files) owners_.emplace(file, &run);
        }
    }

    std::map<std::string, std::vector<Run>> runs_;  // by folder
    std::map<std::string, std::string> malformed_;  // by folder: a metadata file's fault
    std::map<std::string, const Run*> owners_;      // by canonical file path
};

bool Collect(const FileInputOptions& options, InputFiles* files, std::string* error) {
    std::vector<std::string> inputs;
    if (!ExpandRunInputs(options.inputs, options.run, &inputs, error)) return false;
    for (const std::string& input : inputs) {
        std::error_code ignored;
        // What is not a folder is taken as named, without looking at its tag.
        if (!fs::is_directory(input, ignored)) {
            files->paths.push_back(input);
            files->bytes += fs::file_size(input, ignored);
            continue;
        }
        std::vector<SampleFile> found = FindSampleFiles(input, options.tag);
        if (found.empty()) {
            *error = "no sample files" + (options.tag.empty() ? "" : " of " + options.tag) +
                     " in " + input;
            return false;
        }
        std::vector<std::string> tags = TagsOf(found);
        // Two modules can have the same channels and rate, so the comparison of shapes in
        // ResolveInputs would not catch this mix.
        if (tags.size() > 1) {
            std::string list;
            for (const std::string& t : tags) list += (list.empty() ? "" : ", ") + t;
            *error =
                input + " holds the files of several modules (" + list + "); choose one with --tag";
            return false;
        }
        for (const SampleFile& file : found) {
            files->paths.push_back(file.path);
            files->bytes += file.bytes;
        }
    }
    return true;
}

std::string ShapeText(const RunMetadata& m) {
    if (m.packetMode) return "packet mode";
    char text[96];
    std::snprintf(text, sizeof text, "%d channels at %g scans/s", m.channels, m.rate);
    return text;
}

// An option that contradicts what the run recorded is refused, naming both: the run's file
// describes its samples, and a reader told otherwise would show them wrongly.
std::string ConflictWithRun(const FileInputOptions& options, const Run& run) {
    const RunMetadata& m = run.metadata;
    const std::string where = " (" + run.metadataPath + ")";
    // 0 means the option was not given. The channel counts are not compared for a packet-mode run.
    if (options.channels > 0 && !m.packetMode && options.channels != m.channels) {
        return "--channels " + std::to_string(options.channels) + " contradicts the run's " +
               std::to_string(m.channels) + " channel" + (m.channels == 1 ? "" : "s") + where +
               "; leave --channels out, the run gives them";
    }
    // Compared exactly: --rate 1000 is refused for a run at 1000.5. A run without a rate leaves
    // the option to stand.
    if (options.rate > 0 && m.rate > 0 && options.rate != m.rate) {
        char text[160];
        std::snprintf(text, sizeof text, "--rate %g contradicts the run's %g scans/s", options.rate,
                      m.rate);
        return text + where + "; leave --rate out, the run gives it";
    }
    return "";
}

// Decides the mode when no run tells it; a name that does not parse counts as samples.
bool IsPacketFileName(const std::string& path) {
    std::optional<SampleFileName> name = ParseSampleFileName(fs::path(path).filename().string());
    return name && name->packetMode;
}

}  // namespace

// On false, *files may already hold paths and warnings from the work done so far; only *error is
// meant to be read then.
bool ResolveInputs(const FileInputOptions& options, InputFiles* files, std::string* error) {
    *files = InputFiles{};
    if (!Collect(options, files, error)) return false;
    RunFinder finder;
    const Run* shape = nullptr;  // the run whose shape the others must have
    bool packets = false, samples = false, oneRun = !files->paths.empty();
    for (const std::string& path : files->paths) {
        const RunOfFile of = finder.RunOf(path);
        const Run* run = of.run;
        if (run != nullptr && !of.listed) {
            files->warnings.push_back("warning: " + path + " is not listed by " +
                                      run->metadataPath + "; read as a file of that run");
        }
        // Tested before `shape` is set below, so the first file passes against a null shape. Files
        // of one run get the same pointer, so comparing addresses is enough. One file without a
        // run clears this for good.
        oneRun = oneRun && run != nullptr && (shape == nullptr || run == shape);
        // What the run recorded outranks what the file's name suggests.
        const bool packet = run ? run->metadata.packetMode : IsPacketFileName(path);
        (packet ? packets : samples) = true;
        if (run == nullptr) {
            // Without a run, a channel count from the user or a packet file name is enough to go
            // on; the file then has no part in the comparison of shapes.
            if (options.channels > 0 || packet) continue;
            if (!of.malformed.empty()) {
                *error = "the run metadata " + of.malformed +
                         "; give --channels to read the files all the same";
                return false;
            }
            *error = path +
                     " is not a sample file of a known run (no orvane-run-*.json beside it "
                     "lists it); give --channels to read it as samples all the same";
            return false;
        }
        const std::string conflict = ConflictWithRun(options, *run);
        if (!conflict.empty()) {
            *error = conflict;
            return false;
        }
        // The first run found sets the shape. Later runs need the same mode and, for samples,
        // equal channels and rate; another run of that shape is accepted and only clears oneRun.
        if (shape == nullptr) {
            shape = run;
        } else if (run->metadata.packetMode != shape->metadata.packetMode ||
                   (!packet && (run->metadata.channels != shape->metadata.channels ||
                                run->metadata.rate != shape->metadata.rate))) {
            *error = "the files mix runs of different shapes: " + shape->metadataPath + " (" +
                     ShapeText(shape->metadata) + ") and " + run->metadataPath + " (" +
                     ShapeText(run->metadata) + "); read them one run at a time";
            return false;
        }
    }
    // Files with a run were compared above, so what this catches is a mix in which at least one
    // file has none.
    if (packets && samples) {
        *error = "the files mix packet-mode text files (.txt) and sample files; read them apart";
        return false;
    }
    files->packetMode = packets;
    // oneRun means there is at least one file and each has a run, so `shape` is not null. The
    // metadata is copied because the finder that owns it goes when this returns.
    if (oneRun) {
        files->oneRun = true;
        files->metadata = shape->metadata;
        files->metadataPath = shape->metadataPath;
        files->runFolder = fs::path(shape->metadataPath).parent_path().string();
    }
    // The option comes first, then the run, then 0 for unknown. With --rate 500 and a run that has
    // no rate, the rate is 500; a packet file with neither run nor option gives 0 channels.
    files->channels = options.channels > 0 ? options.channels
                      : shape != nullptr   ? shape->metadata.channels
                                           : 0;
    files->rate = options.rate > 0 ? options.rate : shape != nullptr ? shape->metadata.rate : 0.0;
    return true;
}

}  // namespace orvane::tools
