/*
 * Settles which scales a reading, an export or a live view shows values by. ScaleForReading and
 * ScaleForLiveView each gather the scales the run recorded and those asked for on the command
 * line, then pass both to ChooseScales, which refuses a conflict or a scale that does not fit the
 * channels. The result goes into the caller's SampleScale. Failure is told by false and a message
 * in `*error`, and `*scale` may already have been written by then.
 */
#include "tools/records/run_scales.h"

#include <cstdio>
#include <filesystem>

namespace orvane::tools {

namespace {

// Needs at least one value: any size other than 1 reads both volts[0] and volts[1]. One value 5
// gives "--volts 5"; -1 and 4 give "--volts -1,4".
std::string VoltsText(const std::vector<float>& volts) {
    char text[64];
    if (volts.size() == 1) {
        std::snprintf(text, sizeof text, "--volts %g", static_cast<double>(volts[0]));
    } else {
        std::snprintf(text, sizeof text, "--volts %g,%g", static_cast<double>(volts[0]),
                      static_cast<double>(volts[1]));
    }
    return text;
}

// The scale per channel that --volts stands for.
ChannelScales QuickVolts(const std::vector<float>& volts, bool unsignedCodes, int channels,
                         const std::string& what) {
    // The range is taken from ScaleOf, so the per-channel form has the same low and high as the
    // quick form.
    const SampleScale quick = ScaleOf(volts, unsignedCodes);
    return VoltsForEveryChannel(channels, quick.low, quick.high, unsignedCodes, what);
}

// The scales the reading asks for besides the run's own: a calibration file or --volts.
bool AskedScales(const FileInputOptions& options, int channels, ChannelScales* asked,
                 std::string* what, std::string* error) {
    if (!options.calibration.empty() && !options.volts.empty()) {
        *error = "--calibration and --volts both give the channels' scales; give one of them";
        return false;
    }
    if (!options.calibration.empty()) {
        *what = "the calibration file " + options.calibration;
        return ReadCalibrationFile(options.calibration, asked, error);
    }
    // With neither option, `asked` stays as empty as the caller made it, which ChooseScales takes
    // as nothing asked.
    if (!options.volts.empty()) {
        *what = VoltsText(options.volts);
        *asked = QuickVolts(options.volts, options.unsignedCodes, channels, *what);
    }
    return true;
}

}  // namespace

bool ChooseScales(const ChannelScales& recorded, const std::string& recordedIn,
                  const ChannelScales& asked, const std::string& what, int channels,
                  ChannelScales* chosen, std::string* error) {
    // Asking again for the scales the run already has is no conflict; only a difference is
    // refused.
    if (!recorded.empty() && !asked.empty() && !asked.SameAs(recorded)) {
        *error = what + " contradicts the scales the run recorded (" + recordedIn + ": " +
                 recorded.scales.front().Describe() + "); leave it out, the run gives them";
        return false;
    }
    *chosen = recorded.empty() ? asked : recorded;
    *error = chosen->BeyondChannels(channels, what);
    // An empty message means success, so `*error` is overwritten even when all is well.
    return error->empty();
}

bool ScaleForLiveView(const ChannelScales& recorded, const std::string& recordedIn,
                      const std::vector<float>& volts, bool unsignedCodes, int channels,
                      SampleScale* scale, std::string* error) {
    ChannelScales asked;
    std::string what;
    if (!volts.empty()) {
        what = VoltsText(volts);
        asked = QuickVolts(volts, unsignedCodes, channels, what);
    }
    *scale = ScaleOf({}, unsignedCodes);
    if (!ChooseScales(recorded, recordedIn, asked, what, channels, &scale->channels, error)) {
        return false;
    }
    // --volts alone keeps its own form, as in dump and plot.
    if (recorded.empty() && !volts.empty()) *scale = ScaleOf(volts, unsignedCodes);
    return true;
}

bool ScaleForReading(const FileInputOptions& options, const InputFiles& files, bool forExport,
                     SampleScale* scale, std::string* error) {
    *scale = ScaleOf(options.volts, options.unsignedCodes);
    // Only when the inputs are one run does its metadata speak for them; otherwise nothing counts
    // as recorded and the asked scales stand alone.
    const ChannelScales recorded = files.oneRun ? files.metadata.channelScales : ChannelScales{};
    ChannelScales asked;
    std::string what;
    if (!AskedScales(options, files.channels, &asked, &what, error)) return false;
    ChannelScales chosen;
    const std::string recordedIn = std::filesystem::path(files.metadataPath).filename().string();
    if (!ChooseScales(recorded, recordedIn, asked, what, files.channels, &chosen, error)) {
        return false;
    }
    // Tested after the choice, so a scale from either source satisfies --scaled.
    if (options.scaled && chosen.empty()) {
        *error =
            "--scaled: the run records no scales for its channels; give them with "
            "--calibration FILE (or --volts RANGE for volts on every channel)";
        return false;
    }
    if (forExport) {
        // An export keeps the codes, so each scale must read them with the same sign as the
        // export: the bits of unsigned 40000 are -25536 when read as signed.
        for (const ChannelScale& s : chosen.scales) {
            if (s.unsignedCodes != options.unsignedCodes) {
                *error = "the scale of " + s.Describe() + " reads codes as " +
                         (s.unsignedCodes ? "unsigned; export with --unsigned"
                                          : "signed; export without --unsigned");
                return false;
            }
        }
    }
    // --volts alone keeps its own form in dump and plot; every other scale is per channel.
    const bool quickVolts = !options.volts.empty() && recorded.empty() && !forExport;
    // Recorded scales are not applied in dump and plot unless --scaled or a calibration file asks
    // for them; until then `*scale` stays as ScaleOf made it. An export takes the chosen scales
    // regardless.
    if (!quickVolts && (forExport || options.scaled || !options.calibration.empty())) {
        scale->volts = false;
        scale->channels = chosen;
    }
    return true;
}

}  // namespace orvane::tools
