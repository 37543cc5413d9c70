// The SVG picture of the channels.
#include "tools/records/svg_plot.h"

#include <gtest/gtest.h>

#include <regex>

#include "xml_check.h"

using orvane::tools::PlotOptions;
using orvane::tools::SvgPlot;

namespace {

std::string Plot(const std::vector<int16_t>& samples, const PlotOptions& options) {
    SvgPlot plot(options, samples.size() / options.channels);
    plot.Add(samples.data(), samples.size());
    return plot.Render();
}

// The number of points (M/L commands) of channel `channel`'s path.
int PathPoints(const std::string& svg, int channel) {
    size_t group = svg.find("id=\"ch" + std::to_string(channel) + "\"");
    size_t path = svg.find("<path d=\"", group);
    size_t end = svg.find('"', path + 9);
    std::string d = svg.substr(path + 9, end - path - 9);
    return static_cast<int>(std::count(d.begin(), d.end(), 'M') +
                            std::count(d.begin(), d.end(), 'L'));
}

TEST(SvgPlot, WellFormedWithOnePanelAndPathPerChannel) {
    PlotOptions options;
    options.channels = 3;
    options.title = "run <1> & \"two\"";
    std::vector<int16_t> samples;
    for (int scan = 0; scan < 50; ++scan) {
        for (int channel = 0; channel < 3; ++channel) samples.push_back(scan * (channel - 1));
    }
    std::string svg = Plot(samples, options);
    orvane::test::XmlSummary xml = orvane::test::CheckXml(svg);
    ASSERT_EQ(xml.error, "") << svg;
    EXPECT_EQ(xml.root, "svg");
    EXPECT_EQ(xml.rootAttributes["xmlns"], "http://www.w3.org/2000/svg");
    EXPECT_EQ(xml.elements["g"], 4);  // three channels and the time axis
    EXPECT_EQ(xml.elements["path"], 3);
    EXPECT_NE(svg.find("run &lt;1&gt; &amp; &quot;two&quot;"), std::string::npos);
    // Few scans: every scan is a point. Channel 1 is flat (all zeros) and still drawn.
    for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(PathPoints(svg, channel), 50);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
}

// Many scans: one column per pixel holds their lowest and highest value, so the picture's
// size does not grow with the recording.
TEST(SvgPlot, LongRecordingsBecomeAMinMaxBandPerColumn) {
    PlotOptions options;
    options.channels = 1;
    options.width = 200;
    std::vector<int16_t> samples(100000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2) ? 1000 : -1000;
    std::string svg = Plot(samples, options);
    ASSERT_EQ(orvane::test::CheckXml(svg).error, "");
    EXPECT_EQ(PathPoints(svg, 0), 400);
    EXPECT_LT(svg.size(), 20000u);
    EXPECT_NE(svg.find(">1000<"), std::string::npos);  // the panel's range labels
    EXPECT_NE(svg.find(">-1000<"), std::string::npos);
}

TEST(SvgPlot, TimeAxisInSecondsWithARateAndScansWithout) {
    PlotOptions options;
    options.channels = 1;
    std::vector<int16_t> samples(1000, 5);
    std::string scans = Plot(samples, options);
    EXPECT_NE(scans.find(">scan</text>"), std::string::npos);
    EXPECT_NE(scans.find(">1000</text>"), std::string::npos);
    options.sampleRate = 500.0;  // 1000 scans at 500 per second: two seconds
    std::string seconds = Plot(samples, options);
    EXPECT_NE(seconds.find(">time (s)</text>"), std::string::npos);
    EXPECT_NE(seconds.find(">2.0</text>"), std::string::npos);
    EXPECT_EQ(seconds.find(">2.2</text>"), std::string::npos);
}

// Value ticks sit at round numbers and carry as many decimals as their step needs, under a
// label with the unit: a range of a few millivolts reads 0.001, 0.002, never 0.00015259.
TEST(SvgPlot, ValueTicksAreRoundAndLabelledWithTheirUnit) {
    PlotOptions options;
    options.channels = 1;
    options.scale.volts = true;
    options.scale.low = -10.0f;
    options.scale.high = 10.0f;
    std::vector<int16_t> samples;
    for (int16_t code = 0; code <= 10; ++code) samples.push_back(code);
    const std::string svg = Plot(samples, options);
    ASSERT_EQ(orvane::test::CheckXml(svg).error, "");
    EXPECT_NE(svg.find(">ch0 (V)</text>"), std::string::npos);
    std::vector<std::string> labels;
    const std::regex tick("class=\"tick\"[^>]*>([^<]+)</text>");
    for (std::sregex_iterator it(svg.begin(), svg.end(), tick), end; it != end; ++it) {
        labels.push_back((*it)[1]);
    }
    // Codes 0 to 10 over +-10 V: 0 V to 3.05 mV.
    EXPECT_EQ(labels, (std::vector<std::string>{"0.000", "0.001", "0.002", "0.003"}));

    options.scale = {};
    EXPECT_NE(Plot(samples, options).find(">ch0 (code)</text>"), std::string::npos);
}

TEST(SvgPlot, NoSamplesStillGiveAWellFormedPicture) {
    PlotOptions options;
    options.channels = 2;
    std::string svg = Plot({}, options);
    orvane::test::XmlSummary xml = orvane::test::CheckXml(svg);
    ASSERT_EQ(xml.error, "");
    EXPECT_EQ(xml.elements["path"], 0);
    EXPECT_NE(svg.find("no samples"), std::string::npos);
}

TEST(XmlCheck, RejectsBrokenDocuments) {
    const char* broken[] = {
        "<svg><g></svg>",   "<svg a=\"1\" a=\"2\"/>", "<svg a=1/>",   "<svg>a < b</svg>",
        "<svg>a & b</svg>", "<svg/><svg/>",           "<svg><g></g>", "",
        "<svg a=\"<\"/>",
    };
    for (const char* document : broken) {
        EXPECT_NE(orvane::test::CheckXml(document).error, "") << document;
    }
    EXPECT_EQ(
        orvane::test::CheckXml("<?xml version=\"1.0\"?>\n<svg x='1'><g>&amp;&#38;</g></svg>\n")
            .error,
        "");
}

}  // namespace

namespace {

std::vector<std::string> TimeTicks(const std::string& svg) {
    std::vector<std::string> labels;
    const std::regex tick("class=\"time-tick\"[^>]*>([^<]+)</text>");
    for (std::sregex_iterator it(svg.begin(), svg.end(), tick), end; it != end; ++it) {
        labels.push_back((*it)[1]);
    }
    return labels;
}

}  // namespace

// The time axis ends in a tick of its own, whatever its length, without a round tick
// crowding it; it counts from the first scan drawn.
TEST(SvgPlot, TheTimeAxisHasATickAtItsEnd) {
    struct Case {
        size_t scans;
        uint64_t firstScan;
        std::vector<std::string> ticks;
    };
    const Case cases[] = {
        {1000, 0, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0", "1.2", "1.4", "1.6", "1.8", "2.0"}},
        {685, 0, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0", "1.2", "1.37"}},
        {500, 1500, {"3.0", "3.1", "3.2", "3.3", "3.4", "3.5", "3.6", "3.7", "3.8", "3.9", "4.0"}},
    };
    for (const Case& c : cases) {
        PlotOptions options;
        options.channels = 1;
        options.sampleRate = 500.0;
        options.firstScan = c.firstScan;
        options.streamStart = c.firstScan;
        EXPECT_EQ(TimeTicks(Plot(std::vector<int16_t>(c.scans, 5), options)), c.ticks)
            << c.scans << " scans from " << c.firstScan;
    }
}

// Tick labels are legible at the picture's own size: no text below 11 px.
TEST(SvgPlot, NoTextIsSmallerThanElevenPixels) {
    PlotOptions options;
    options.channels = 2;
    options.sampleRate = 1000.0;
    std::vector<int16_t> samples;
    for (int i = 0; i < 2000; ++i) samples.push_back(static_cast<int16_t>(i % 300));
    const std::string svg = Plot(samples, options);
    const std::regex size("font-size=\"([0-9.]+)\"");
    int sizes = 0;
    for (std::sregex_iterator it(svg.begin(), svg.end(), size), end; it != end; ++it, ++sizes) {
        EXPECT_GE(std::stod((*it)[1]), 11.0) << (*it)[0];
    }
    EXPECT_GT(sizes, 0);
}

// Only the channels asked for are drawn, in the order asked, each under its own name; the
// scans before the first drawn are passed over.
TEST(SvgPlot, ChosenChannelsAndAStartScan) {
    PlotOptions options;
    options.channels = 4;
    options.shown = {3, 1};
    options.firstScan = 10;
    std::vector<int16_t> samples;
    for (int scan = 0; scan < 30; ++scan) {
        for (int channel = 0; channel < 4; ++channel) {
            samples.push_back(static_cast<int16_t>(scan < 10 ? 9999 : channel * 100 + scan));
        }
    }
    SvgPlot plot(options, 20);
    plot.Add(samples.data(), samples.size());
    const std::string svg = plot.Render();
    ASSERT_EQ(orvane::test::CheckXml(svg).error, "");
    EXPECT_LT(svg.find(">ch3 (code)</text>"), svg.find(">ch1 (code)</text>"));
    EXPECT_EQ(svg.find(">ch0 (code)</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">ch2 (code)</text>"), std::string::npos);
    EXPECT_EQ(PathPoints(svg, 3), 20);
    EXPECT_EQ(svg.find(">9999<"), std::string::npos);  // no value tick from a skipped scan
    EXPECT_EQ(TimeTicks(svg).front(), "10");
    EXPECT_EQ(TimeTicks(svg).back(), "30");
}
