/*
 * Draws channels as stacked SVG panels without keeping the samples. The constructor settles the
 * options and the number of bins, Add folds each drawn value into the range of its bin and of its
 * channel, and Render turns those ranges into text. Render therefore belongs after the last Add,
 * as it shows only what has been added by then. Bins and channel ranges are indexed by panel row,
 * not by channel number; row_of_channel_ translates between the two.
 */
#include "tools/records/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane::tools {

namespace {

// Margins in pixels around the panels: the left one holds the channel names and value labels, the
// top one the title, the bottom one the time axis with its labels. kGap separates neighbouring
// panels.
constexpr int kLeft = 80;
constexpr int kRight = 20;
constexpr int kTop = 40;
constexpr int kGap = 10;
constexpr int kBottom = 50;
constexpr int kPad =
    4;  // vertical room inside a panel above the highest and below the lowest value

// Picked by channel number modulo 10, not by panel, so a channel keeps its colour whichever others
// are shown.
const char* const kColours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// One decimal, a tenth of a pixel, keeps the path text short.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A tick step of 1, 2 or 5 times a power of ten that gives about `ticks` ticks over `span`.
double NiceStep(double span, int ticks) {
    // Also catches NaN, so that log10 below gets a number above 0.
    if (!(span > 0.0)) return 1.0;
    double raw = span / ticks;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double normal = raw / magnitude;
    // A span of 7 with 3 ticks has a raw step of 2.33 and gives 2; a span of 0.05 with 8 ticks has
    // a raw step of 0.00625, which is 6.25 times 0.001, and gives 0.005.
    double step = normal < 1.5 ? 1.0 : normal < 3.0 ? 2.0 : normal < 7.0 ? 5.0 : 10.0;
    return step * magnitude;
}

// A tick label with as many decimals as the step between ticks needs: 0.0002 steps give
// "0.0004", 5 steps "15", never "0.00015259".
std::string Label(double value, double step) {
    // A step of 0.005 has a logarithm of about -2.3, whose floor is -3, hence 3 decimals. The 1e-9
    // keeps an exact power of ten from landing just below its whole logarithm and gaining a
    // decimal too many.
    const int decimals =
        step > 0 ? std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9))) : 0;
    char text[48];
    // A value that is tiny beside the step is the rounding left over from adding steps up to zero;
    // it is printed as plain 0, which also avoids "-0".
    std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 12),
                  std::fabs(value) < step * 1e-6 ? 0.0 : value);
    return text;
}

}  // namespace

// The first value sets both ends, so the initial 0 never stretches the range of a channel that
// stays away from 0.
void SvgPlot::Range::Take(double value) {
    if (!set) {
        min = max = value;
        set = true;
    } else {
        min = std::min(min, value);
        max = std::max(max, value);
    }
}

SvgPlot::SvgPlot(const PlotOptions& options, uint64_t totalScans)
    : options_(options), totalScans_(totalScans) {
    // The minimums keep the later divisions by the channel count from hitting 0 and leave each
    // panel some height after its padding.
    options_.channels = std::max(1, options_.channels);
    options_.width = std::max(100, options_.width);
    options_.panelHeight = std::max(40, options_.panelHeight);
    std::vector<int> shown;
    for (int channel : options_.shown) {
        if (channel >= 0 && channel < options_.channels) shown.push_back(channel);
    }
    // Reached when no channels were asked for, and also when none of those asked for exists in the
    // stream.
    if (shown.empty()) {
        for (int channel = 0; channel < options_.channels; ++channel) shown.push_back(channel);
    }
    options_.shown = shown;
    row_of_channel_.assign(options_.channels, -1);
    for (size_t row = 0; row < shown.size(); ++row)
        row_of_channel_[shown[row]] = static_cast<int>(row);
    // There are never more bins than scans, so each bin gets at least one: 300 scans on 1000
    // pixels make 300 bins, 5000 scans make 1000. With no scans there are no bins, and Add returns
    // at once.
    bins_ = std::min<uint64_t>(totalScans_, static_cast<uint64_t>(options_.width));
    bins_by_channel_.resize(bins_ * shown.size());
    channel_range_.resize(shown.size());
}

// The running sample_ gives each sample its scan and channel, so a call may begin or end in the
// middle of a scan. Once a shown channel's sample lies past the last drawn scan, the return leaves
// sample_ standing there and later calls stop at the same place.
void SvgPlot::Add(const int16_t* samples, size_t count) {
    if (bins_ == 0) return;
    const uint64_t channels = static_cast<uint64_t>(options_.channels);
    for (size_t i = 0; i < count; ++i, ++sample_) {
        const uint64_t runScan = options_.streamStart + sample_ / channels;
        const int row = row_of_channel_[sample_ % channels];
        if (runScan < options_.firstScan || row < 0) continue;
        const uint64_t scan = runScan - options_.firstScan;
        // Only whole scans are drawn: the samples of a partial last scan are left out.
        if (scan >= totalScans_) return;
        // As scan is below totalScans_, the bin stays below bins_: with 5000 scans and 1000 bins,
        // scan 12 goes to bin 2 and scan 4999 to bin 999.
        uint64_t bin = scan * bins_ / totalScans_;
        double value = options_.scale.ValueOf(samples[i], static_cast<int>(sample_ % channels));
        bins_by_channel_[row * bins_ + bin].Take(value);
        channel_range_[row].Take(value);
    }
}

std::string SvgPlot::RenderChannel(int row) const {
    const int width = options_.width;
    const int panel = options_.panelHeight;
    const int channel = options_.shown[row];
    std::string svg;
    const int top = kTop + row * (panel + kGap);
    const Range& range = channel_range_[row];
    // A channel without samples has 0 for both ends and is widened below like a flat line, so y()
    // does not divide by 0.
    double low = range.min, high = range.max;
    if (!(high > low)) {  // a flat line sits in the middle of its panel
        low -= 1.0;
        high += 1.0;
    }
    // SVG's y grows downwards, so the highest value maps to the top. In a 100 pixel panel with a
    // range of -1..1, the value 1 lies at top + 4, 0 at top + 50 and -1 at top + 96.
    auto y = [&](double value) {
        return top + kPad + (high - value) / (high - low) * (panel - 2 * kPad);
    };
    svg += "<g class=\"channel\" id=\"ch" + std::to_string(channel) + "\">\n";
    svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(panel) +
           "\" fill=\"#fafafa\" stroke=\"#cccccc\"/>\n";
    svg += "<text x=\"" + std::to_string(kLeft - 60) + "\" y=\"" +
           std::to_string(top + panel / 2 + 4) +
           "\" text-anchor=\"middle\" font-weight=\"bold\" transform=\"rotate(-90 " +
           std::to_string(kLeft - 60) + " " + std::to_string(top + panel / 2) + ")\">" +
           XmlEscape(options_.scale.NameOf(channel)) + " (" +
           XmlEscape(options_.scale.UnitOf(channel)) + ")</text>\n";
    if (range.set) {
        // Value ticks at round numbers within the panel's range, in the panel's unit.
        const double valueStep = NiceStep(high - low, 3);
        // Starts at the first multiple of the step that is not below the range. For -7..12 the
        // step is 5 and the ticks are -5, 0, 5 and 10. The small margin keeps a tick on the upper
        // end from being lost to rounding.
        for (double v = std::ceil(low / valueStep) * valueStep; v <= high + valueStep * 1e-9;
             v += valueStep) {
            const double at = y(v);
            svg += "<line class=\"tick\" x1=\"" + std::to_string(kLeft - 3) + "\" y1=\"" +
                   Number(at) + "\" x2=\"" + std::to_string(kLeft) + "\" y2=\"" + Number(at) +
                   "\" stroke=\"#555555\"/>\n";
            svg += "<text class=\"tick\" x=\"" + std::to_string(kLeft - 5) + "\" y=\"" +
                   Number(at + 4) + "\" text-anchor=\"end\" fill=\"#555555\" font-size=\"12\">" +
                   Label(v, valueStep) + "</text>\n";
        }
        std::string path;
        // Each bin adds its highest point and, when it differs, its lowest. The joined lines form
        // the min/max band, and a single-scan bin gives one point.
        for (uint64_t bin = 0; bin < bins_; ++bin) {
            const Range& r = bins_by_channel_[row * bins_ + bin];
            if (!r.set) continue;
            // The half puts the point in the middle of its bin: with 1000 bins on 1000 pixels, bin
            // 0 is drawn at x = 80.5.
            double x = kLeft + (bin + 0.5) * width / static_cast<double>(bins_);
            path += path.empty() ? "M" : " L";
            path += Number(x) + "," + Number(y(r.max));
            if (r.min != r.max) path += " L" + Number(x) + "," + Number(y(r.min));
        }
        if (bins_ == 1) path += " h0.1";  // a single point still shows with round caps
        svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + kColours[channel % 10] +
               "\" stroke-width=\"1.2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n";
    } else {
        svg += "<text x=\"" + std::to_string(kLeft + width / 2) + "\" y=\"" +
               std::to_string(top + panel / 2 + 4) +
               "\" text-anchor=\"middle\" fill=\"#999999\">no samples</text>\n";
    }
    svg += "</g>\n";
    return svg;
}

std::string SvgPlot::RenderTimeAxis(int plotBottom) const {
    const int width = options_.width;
    std::string svg;
    // The time axis: seconds when the sample rate is known, else scan numbers, from the
    // run's start; ticks at round times, and one at the axis's end.
    const bool seconds = options_.sampleRate > 0.0;
    const double perScan = seconds ? 1.0 / options_.sampleRate : 1.0;
    const double from = static_cast<double>(options_.firstScan) * perScan;
    const double span = static_cast<double>(totalScans_) * perScan;
    double step = NiceStep(span, 8);
    // Scan numbers are whole, so the step is too: 4 scans would give a step of 0.5, which becomes
    // 1.
    if (!seconds) step = std::max(1.0, std::round(step));
    svg += "<g class=\"time-axis\" stroke=\"#555555\" font-size=\"12\">\n";
    svg += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(plotBottom) +
           "\" x2=\"" + std::to_string(kLeft + width) + "\" y2=\"" + std::to_string(plotBottom) +
           "\"/>\n";
    const auto tick = [&](double t, const std::string& label) {
        const double x = kLeft + (t - from) / span * width;
        svg += "<line x1=\"" + Number(x) + "\" y1=\"" + std::to_string(plotBottom) + "\" x2=\"" +
               Number(x) + "\" y2=\"" + std::to_string(plotBottom + 5) + "\"/>\n";
        svg += "<text class=\"time-tick\" x=\"" + Number(x) + "\" y=\"" +
               std::to_string(plotBottom + 19) +
               "\" text-anchor=\"middle\" stroke=\"none\" fill=\"#333333\">" + label + "</text>\n";
    };
    if (span > 0.0) {
        const double end = from + span;
        // Round ticks up to half a step before the end, whose own tick has the last word.
        for (int i = static_cast<int>(std::ceil(from / step - 1e-9)); i <= 100000; ++i) {
            const double t = i * step;
            if (t > end - step * 0.5) break;
            tick(t, Label(t, step));
        }
        // The end is a round time when it falls on a step; else it gets a decimal more.
        const bool round = std::fabs(end / step - std::round(end / step)) < 1e-6;
        // In that example 12.3 is not a multiple of 1, so it is labelled with the decimals of a
        // 0.1 step, "12.3" and not "12".
        tick(end, Label(end, round || !seconds ? step : step / 10.0));
    }
    svg += "<text x=\"" + std::to_string(kLeft + width / 2) + "\" y=\"" +
           std::to_string(plotBottom + 40) +
           "\" text-anchor=\"middle\" stroke=\"none\" fill=\"#333333\">" +
           (seconds ? "time (s)" : "scan") + "</text>\n";
    svg += "</g>\n";
    return svg;
}

std::string SvgPlot::Render() const {
    const int channels = static_cast<int>(options_.shown.size());
    const int width = options_.width;
    const int panel = options_.panelHeight;
    const int totalWidth = kLeft + width + kRight;
    // The last panel has no gap below it. Two panels of 100 pixels end at 40 + 2 * 110 - 10 = 250,
    // which makes the picture 300 high. RenderChannel computes its tops from the same constants,
    // so the two must change together.
    const int plotBottom = kTop + channels * (panel + kGap) - kGap;
    const int totalHeight = plotBottom + kBottom;

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(totalWidth) +
           "\" height=\"" + std::to_string(totalHeight) + "\" viewBox=\"0 0 " +
           std::to_string(totalWidth) + " " + std::to_string(totalHeight) +
           "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(totalWidth) + "\" height=\"" +
           std::to_string(totalHeight) + "\" fill=\"white\"/>\n";
    svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"24\" font-size=\"14\">" +
           XmlEscape(options_.title) + "</text>\n";

    for (int row = 0; row < channels; ++row) svg += RenderChannel(row);
    svg += RenderTimeAxis(plotBottom);
    svg += "</svg>\n";
    return svg;
}

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again.
std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            // The cast to unsigned char lets the bytes of multi-byte UTF-8 characters through
            // where char is signed. Tabs are kept, but a line break becomes a question mark.
            default:
                // Control characters are not allowed in XML 1.0 text.
                out += (static_cast<unsigned char>(c) < 0x20 && c != '\t') ? '?' : c;
        }
    }
    return out;
}

}  // namespace orvane::tools
