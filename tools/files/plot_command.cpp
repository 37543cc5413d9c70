// orvane-log plot: sample files as an SVG picture.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/shared/commands.h"
#include "tools/shared/exit_codes.h"
#include "tools/files/input_files.h"
#include "tools/files/sample_reader.h"
#include "tools/files/svg_plot.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// Next to the first input: its name with the extension .svg, or plot.svg inside a folder.
std::string DefaultOutput(const std::string& input) {
    // With an error code is_directory does not throw: a path that cannot be examined counts as a
    // file. So "runs/a.bin" gives "runs/a.svg", and the folder "runs" gives "runs/plot.svg".
    std::error_code ignored;
    if (fs::is_directory(input, ignored)) return (fs::path(input) / "plot.svg").string();
    return fs::path(input).replace_extension(".svg").string();
}

}  // namespace

// Resolves the inputs, counts the scans, feeds the samples to the picture and only then opens the
// output, so a failure while reading leaves an earlier picture of that name as it was.
int PlotSvg(const PlotCommandOptions& options) {
    InputFiles files;
    std::string error;
    if (!ResolveInputs(options.files, &files, &error)) {
        PrintError(error);
        return kExitFailure;
    }
    // Warnings do not stop the plot; they are printed and the work goes on.
    for (const std::string& warning : files.warnings) PrintError(warning);
    if (files.packetMode) {
        PrintError(
            "packet-mode files (.txt) hold the module's text packets, not samples to "
            "plot; 'orvane-log dump' shows them");
        return kExitFailure;
    }
    // Whole scans only, counted file by file: each file begins with a whole scan.
    const uint64_t scans = WholeScans(files.paths, static_cast<uint32_t>(files.channels));

    PlotOptions plot;
    plot.channels = files.channels;
    plot.sampleRate = files.rate;
    plot.scale = options.files.Scale();
    plot.width = options.width;
    std::string name = fs::path(options.files.inputs.front()).filename().string();
    // A path that ends in a slash, such as "runs/", has an empty last part, so the input is shown
    // as it was typed.
    if (name.empty()) name = options.files.inputs.front();
    char details[160];
    std::snprintf(details, sizeof details, "  (%llu scans of %d channels, values in %s)",
                  static_cast<unsigned long long>(scans), plot.channels,
                  plot.scale.volts ? "volts" : "codes");
    plot.title = name + (options.files.inputs.size() > 1 ? " and more" : "") + details;
    // The picture is told the number of scans before the first sample arrives, which is why they
    // are counted in a separate step above.
    SvgPlot picture(plot, scans);
    std::vector<FileRest> rests;
    if (!ReadSamples(
            files.paths, static_cast<uint32_t>(files.channels),
            [&](const int16_t* samples, size_t count) { picture.Add(samples, count); }, &rests,
            &error)) {
        PrintError(error);
        return kExitFailure;
    }
    // Leftovers in the files are reported, but the picture is still written and the exit code
    // stays 0.
    if (!rests.empty()) PrintError(DescribeRests(rests, static_cast<uint32_t>(files.channels)));
    const std::string output =
        options.output.empty() ? DefaultOutput(options.files.inputs.front()) : options.output;
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << picture.Render();
    // Closed before the test: closing flushes what is still buffered, so a full disk shows in the
    // stream's state here and not after success was reported.
    out.close();
    if (!out) {
        PrintError("cannot write " + output);
        return kExitFailure;
    }
    std::printf("wrote %s (%llu scans of %d channels from %zu file%s)\n", output.c_str(),
                static_cast<unsigned long long>(scans), plot.channels, files.paths.size(),
                files.paths.size() == 1 ? "" : "s");
    return kExitOk;
}

}  // namespace orvane::tools
