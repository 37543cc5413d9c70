// The broker link's parts on their own: the broker's URL, the names that become topic
// levels, and the events found by comparing what the registry lists over time, with real
// files for the digests.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "support/test_support.h"
#include "tools/base/json.h"
#include "tools/fleet/broker_address.h"
#include "tools/fleet/clock_discipline.h"
#include "tools/fleet/clock_exchange.h"
#include "tools/fleet/file_digest.h"
#include "tools/fleet/module_preview.h"
#include "tools/fleet/run_events.h"

namespace fleet = orvane::tools::fleet;
using orvane::tools::Json;

namespace {

Json Parsed(const std::string& text) {
    Json json;
    std::string error;
    EXPECT_TRUE(Json::Parse(text, &json, &error)) << error << "\n" << text;
    return json;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A run's status as the registry lists it: one module "m0" of 2 channels with `files`
// (names below the module's folder), ended or not.
Json Status(const std::string& folder, const std::vector<std::string>& files, bool moduleEnded,
            bool runEnded, const std::string& markers = "[]", const std::string& lost = "null") {
    std::string list;
    for (size_t i = 0; i < files.size(); ++i) list += (i ? ",\"" : "\"") + files[i] + "\"";
    return Parsed("{\"id\":\"7\",\"state\":\"" + std::string(runEnded ? "ended" : "running") +
                  "\",\"folder\":\"" + folder +
                  "\",\"modules\":[{\"name\":\"m0\",\"address\":\"127.0.0.2\",\"channels\":2,"
                  "\"files\":[" +
                  list + "],\"exit_code\":" + (moduleEnded ? "0" : "null") + ",\"samples_lost\":" +
                  lost + ",\"module_acquired\":10}],\"markers\":" + markers + "}");
}

std::string Types(const std::vector<fleet::RunEvent>& events) {
    std::string types;
    for (const auto& event : events) types += (types.empty() ? "" : " ") + event.type;
    return types;
}

}  // namespace

TEST(FleetParts, BrokerUrls) {
    struct Case {
        const char* url;
        bool ok;
        bool tls;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"mqtt://127.0.0.1", true, false, "127.0.0.1", 1883},
        {"mqtt://broker.lab:1884/", true, false, "broker.lab", 1884},
        {"mqtts://broker", true, true, "broker", 8883},
        {"mqtts://[::1]:8884", true, true, "::1", 8884},
        {"mqtt://[::1]", true, false, "::1", 1883},
        {"http://broker", false, false, "", 0},
        {"mqtt://", false, false, "", 0},
        {"mqtt://user:secret@broker", false, false, "", 0},
        {"mqtt://broker:0", false, false, "", 0},
        {"mqtt://broker:65536", false, false, "", 0},
        {"mqtt://broker:12x", false, false, "", 0},
        {"mqtt://broker/topic", false, false, "", 0},
        {"mqtt://bro ker", false, false, "", 0},
        {"mqtt://[::1", false, false, "", 0},
        {"mqtt://-broker", false, false, "", 0},
    };
    for (const Case& c : cases) {
        fleet::BrokerAddress address;
        std::string error;
        EXPECT_EQ(fleet::ParseBrokerUrl(c.url, &address, &error), c.ok) << c.url << ": " << error;
        if (!c.ok) {
            EXPECT_NE(error.find(c.url), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(address.tls, c.tls) << c.url;
        EXPECT_EQ(address.host, c.host) << c.url;
        EXPECT_EQ(address.port, c.port) << c.url;
    }
    fleet::BrokerAddress address;
    std::string error;
    ASSERT_TRUE(fleet::ParseBrokerUrl("mqtts://[::1]:8884", &address, &error));
    EXPECT_EQ(address.Url(), "mqtts://[::1]:8884");
}

TEST(FleetParts, OnlyPlainNamesBecomeTopicLevels) {
    for (const char* name : {"lab", "hall-2", "host_1.a", "A9"}) {
        EXPECT_TRUE(fleet::IsTopicLevel(name)) << name;
    }
    for (const char* name : {"", "a/b", "+", "#", "a b", "x\n", "\xc3\xa9"}) {
        EXPECT_FALSE(fleet::IsTopicLevel(name)) << name;
    }
    EXPECT_FALSE(fleet::IsTopicLevel(std::string(65, 'a')));
}

TEST(FleetParts, Sha256OfAFile) {
    const std::string folder = orvane::test::MakeTempFolder("digest");
    WriteFile(folder + "/abc", "abc");
    std::string hex, error;
    ASSERT_TRUE(fleet::Sha256OfFile(folder + "/abc", &hex, &error)) << error;
    EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(fleet::Sha256OfFile(folder + "/none", &hex, &error));
    EXPECT_NE(error.find("/none"), std::string::npos) << error;
}

// A file is closed when the next one begins, and every file when its module ended; each
// closed file is told once, with its size, digest, first scan and samples.
TEST(FleetParts, EventsOfARunInTheirOrder) {
    const std::string folder = orvane::test::MakeTempFolder("events");
    orvane::test::MakeTempFolder("events/m0");
    WriteFile(folder + "/m0/a.bin", std::string(8, '\0'));  // 4 samples, 2 scans
    WriteFile(folder + "/m0/b.bin", std::string(4, '\1'));
    const auto summary = [](const std::string& id) { return Parsed("{\"of\":\"" + id + "\"}"); };
    fleet::RunEventTracker tracker;

    auto events = tracker.Update({Status(folder, {"m0/a.bin"}, false, false)}, summary);
    EXPECT_EQ(Types(events), "started");
    events = tracker.Update({Status(folder, {"m0/a.bin", "m0/b.bin"}, false, false)}, summary);
    ASSERT_EQ(Types(events), "file");
    EXPECT_EQ(events[0].body["file"].AsString(), "m0/a.bin");
    EXPECT_EQ(events[0].body["bytes"].AsInteger(), 8);
    EXPECT_EQ(events[0].body["samples"].AsInteger(), 4);
    EXPECT_EQ(events[0].body["first_scan"].AsInteger(), 0);
    EXPECT_EQ(events[0].body["sha256"].AsString().size(), 64u);
    EXPECT_EQ(events[0].body["run"].AsString(), "7");

    const std::string marker = "[{\"text\":\"go\",\"positions\":{\"m0\":6}}]";
    events = tracker.Update({Status(folder, {"m0/a.bin", "m0/b.bin"}, true, true, marker, "3")},
                            summary);
    ASSERT_EQ(Types(events), "file loss marker ended");
    EXPECT_EQ(events[0].body["file"].AsString(), "m0/b.bin");
    EXPECT_EQ(events[0].body["first_scan"].AsInteger(), 2);
    EXPECT_EQ(events[1].body["samples_lost"].AsInteger(), 3);
    EXPECT_EQ(events[2].body["text"].AsString(), "go");
    EXPECT_EQ(events[3].body["summary"]["of"].AsString(), "7");
    // Nothing is told twice.
    EXPECT_TRUE(
        tracker.Update({Status(folder, {"m0/a.bin", "m0/b.bin"}, true, true, marker, "3")}, summary)
            .empty());
}

TEST(FleetParts, ARunSeenOnlyOnceOverGivesEveryEvent) {
    const std::string folder = orvane::test::MakeTempFolder("events-once");
    orvane::test::MakeTempFolder("events-once/m0");
    WriteFile(folder + "/m0/a.bin", std::string(8, '\0'));
    fleet::RunEventTracker tracker;
    const auto events = tracker.Update({Status(folder, {"m0/a.bin", "m0/gone.bin"}, true, true)},
                                       [](const std::string&) { return Json::Object(); });
    ASSERT_EQ(Types(events), "started file file ended");
    // A file that cannot be read is told with what is known, and why.
    EXPECT_TRUE(events[2].body["sha256"].IsNull());
    EXPECT_FALSE(events[2].body["error"].AsString().empty());
    // A starting run has no events yet.
    fleet::RunEventTracker fresh;
    EXPECT_TRUE(fresh
                    .Update({Parsed("{\"id\":\"1\",\"state\":\"starting\"}")},
                            [](const std::string&) { return Json(); })
                    .empty());
}

// A service 0.25 s ahead that answers after 1 ms: with 2 ms there and 4 ms back the offset
// is off by 1 ms, within half the round trip; of two exchanges the least round trip wins.
// Each channel's least and greatest code over the scans, channels apart; the extremes of
// int16 kept as they are.
TEST(FleetParts, PreviewMinimumAndMaximumPerChannel) {
    struct Case {
        std::vector<int16_t> samples;
        int channels;
        const char* minMax;
    };
    const Case cases[] = {
        {{}, 2, "{\"min\":[],\"max\":[]}"},
        {{5}, 1, "{\"min\":[5],\"max\":[5]}"},
        {{1, -1, 3, -3, 2, -2}, 2, "{\"min\":[1,-3],\"max\":[3,-1]}"},
        {{-32768, 32767, 32767, -32768}, 2, "{\"min\":[-32768,-32768],\"max\":[32767,32767]}"},
        // A scan cut short is no scan.
        {{4, 9, 6}, 2, "{\"min\":[4,9],\"max\":[4,9]}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fleet::MinMaxOfScans(c.samples, c.channels).Write(), c.minMax);
    }
}

TEST(FleetParts, ClockOffsetFromTheExchangeWithTheLeastRoundTrip) {
    const fleet::ClockExchange slow{100.0, 100.252, 100.253, 100.007};   // 3 ms there, 4 back
    const fleet::ClockExchange quick{200.0, 200.252, 200.253, 200.005};  // 2 ms there, 2 back
    EXPECT_NEAR(quick.Offset(), 0.250, 1e-9);
    EXPECT_NEAR(quick.RoundTrip(), 0.004, 1e-9);
    EXPECT_NEAR(slow.Offset(), 0.249, 1e-9);
    EXPECT_NEAR(slow.RoundTrip(), 0.006, 1e-9);
    EXPECT_LE(std::abs(slow.Offset() - 0.25), slow.RoundTrip() / 2);
    const Json clock = fleet::ClockJson({slow, quick});
    EXPECT_NEAR(clock["offset"].AsNumber(), 0.250, 1e-9);
    EXPECT_NEAR(clock["error"].AsNumber(), 0.002, 1e-9);
    ASSERT_EQ(clock["exchanges"].items().size(), 2u);
    EXPECT_EQ(clock["exchanges"].items()[0]["t4"].AsNumber(), 100.007);
    const Json none = fleet::ClockJson({});
    EXPECT_TRUE(none["offset"].IsNull());
    EXPECT_TRUE(none["error"].IsNull());
}

TEST(FleetParts, ClockDisciplineFromChronysTracking) {
    const Json chrony = fleet::DisciplineOfTracking(
        "A29FC87B,time.lab,3,1609459200.123456789,-0.000012500,-0.000001234,0.000023456,"
        "-12.345,-0.001,0.012,0.002000000,0.000500000,64.5,Normal\n");
    EXPECT_EQ(chrony["discipline"].AsString(), "chrony");
    EXPECT_EQ(chrony["source"].AsString(), "time.lab");
    EXPECT_EQ(chrony["stratum"].AsInteger(), 3);
    EXPECT_NEAR(chrony["offset"].AsNumber(), -0.0000125, 1e-12);
    EXPECT_NEAR(chrony["error"].AsNumber(), 0.0015, 1e-12);
    EXPECT_EQ(chrony["leap"].AsString(), "Normal");
    for (const char* line :
         {"", "506 Cannot talk to daemon", "A,b,x,1,2,3,4,5,6,7,8,9,10,Normal"}) {
        EXPECT_EQ(fleet::DisciplineOfTracking(line)["discipline"].AsString(), "unknown") << line;
    }
    // Whatever this machine has, it is told as one or the other.
    const std::string here = fleet::ClockDiscipline()["discipline"].AsString();
    EXPECT_TRUE(here == "chrony" || here == "unknown") << here;
}
