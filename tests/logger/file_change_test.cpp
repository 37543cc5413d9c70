// ChangeTimeStamp on an entry without a thread: folder layout, names and free names.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "frame/hires_timer.h"
#include "logger/binary_file.h"
#include "logger_support.h"
#include "platform/platform.h"
#include "support/test_support.h"

using namespace orvane::test;

namespace {

// The entry is never connected: Prepare only copies the settings and installs closed records on
// the folder. The first ChangeTimeStamp of a test therefore finds no open file, and the caller
// closes the last file itself.
std::unique_ptr<OrvaneLogger> EntryFor(const std::string& folder, int32_t folderMode,
                                       int32_t trigMode) {
    auto entry = std::make_unique<OrvaneLogger>(Text("127.0.0.1"), 10000);
    EntrySettings settings;
    settings.folderMode = folderMode;
    settings.trigMode = trigMode;
    Prepare(*entry, settings, folder);
    return entry;
}

// The sub-folders the mode may give for the local times read just before and just after
// the file change (the clock may pass a boundary in between).
std::set<std::string> SubFolders(const char* format, int fields) {
    // Holds one name as a rule, and two when the clock passes a boundary between the two reads.
    // The set removes the duplicate.
    std::set<std::string> names;
    for (int i = 0; i < 2; ++i) {
        const orvane::platform::LocalTime t = orvane::platform::GetLocalTime();
        const int values[5] = {t.year, t.month, t.day, t.hour, t.minute};
        char text[64];
        // The weekday layout needs its own call because its third value is the weekday, not the
        // day: year 2018, month 8 and weekday 1 give "2018_08_w1".
        if (fields == -1) {
            std::snprintf(text, sizeof text, format, t.year, t.month, t.dayOfWeek);
        } else {
            // All five values are passed whatever the format takes; printf ignores surplus
            // arguments, so "%04d_%02d" uses the year and month alone. An empty format gives "",
            // which stands for the root itself.
            std::snprintf(text, sizeof text, format, values[0], values[1], values[2], values[3],
                          values[4]);
        }
        names.insert(text);
    }
    return names;
}

}  // namespace

struct FolderModeCase {
    const char* name;
    int32_t folderMode;
    const char* format;  // "" = files in the root; fields -1 = year, month, weekday
    int fields;
    // True for the modes outside 0 to 6, which must fall back to the minute layout and log exactly
    // one line labelled ChangeTimeStamp.
    bool logsChoice;
    friend void PrintTo(const FolderModeCase& c, std::ostream* out) { *out << c.name; }
};

class FolderModes : public ::testing::TestWithParam<FolderModeCase> {};

TEST_P(FolderModes, GroupsTheFileInItsSubFolder) {
    const FolderModeCase& c = GetParam();
    const std::string root = MakeTempFolder("modes");
    auto entry = EntryFor(root, c.folderMode, 0);
    // Cleared after the entry is built, so that the log checks at the end see only what the file
    // change wrote.
    ClearLog();
    std::set<std::string> expected = SubFolders(c.format, c.fields);
    entry->ChangeTimeStamp();
    // Read again after the change and merged, because the file's own time lies between the two
    // readings. Without this a run across midnight could fail the day layout.
    const std::set<std::string> after = SubFolders(c.format, c.fields);
    expected.insert(after.begin(), after.end());
    ASSERT_TRUE(entry->dataFile->isOpen);
    entry->dataFile->Close();

    const std::vector<std::string> files = ListFiles(root);
    ASSERT_EQ(files.size(), 1u);
    // The extra 1 skips the separator after the root. A file at root/2018_08/x.bin leaves
    // "2018_08/x.bin", which splits into the sub-folder "2018_08" and the name "x.bin".
    const std::string relative = files[0].substr(root.size() + 1);
    const size_t slash = relative.find_last_of("/\\");
    // With no separator left the file lies in the root, and the empty sub-folder matches the one
    // name that mode 0 expects.
    const std::string sub = slash == std::string::npos ? "" : relative.substr(0, slash);
    const std::string name = relative.substr(slash == std::string::npos ? 0 : slash + 1);
    EXPECT_EQ(expected.count(sub), 1u) << sub;
    EXPECT_TRUE(
        std::regex_match(name, std::regex(R"(127_0_0_1_\d{4}_\d{2}_\d{2}_\d{2}_\d{2}_\d{2}\.bin)")))
        << name;
    // The "Opened" log line carries the bare file name, without the sub-folder, in every mode.
    EXPECT_EQ(OpenedFiles(), std::vector<std::string>{name});
    EXPECT_EQ(LogMessages("ChangeTimeStamp").size(), c.logsChoice ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FolderModes,
    ::testing::Values(FolderModeCase{"Root", 0, "", 0, false},
                      FolderModeCase{"Minute", 1, "%04d_%02d_%02d_%02d_%02d", 5, false},
                      FolderModeCase{"Hour", 2, "%04d_%02d_%02d_%02d", 4, false},
                      FolderModeCase{"Day", 3, "%04d_%02d_%02d", 3, false},
                      FolderModeCase{"Month", 4, "%04d_%02d", 2, false},
                      FolderModeCase{"ModeFiveGroupsByYear", 5, "%04d", 1, false},
                      FolderModeCase{"WeekdayOfMonth", 6, "%04d_%02d_w%d", -1, false},
                      FolderModeCase{"UnknownSevenAsMinute", 7, "%04d_%02d_%02d_%02d_%02d", 5,
                                     true},
                      FolderModeCase{"NegativeAsMinute", -1, "%04d_%02d_%02d_%02d_%02d", 5, true}),
    [](const ::testing::TestParamInfo<FolderModeCase>& info) {
        return std::string(info.param.name);
    });

TEST(ChangeTimeStamp, ClosesTheCurrentFileAndNeverEmptiesAnEarlierOne) {
    const std::string root = MakeTempFolder("changes");
    // Mode 0 puts the three files in one folder, so names taken in the same second do collide.
    auto entry = EntryFor(root, 0, 0);
    ClearLog();
    // Both bytes of a sample are equal, so the expected file contents do not depend on the byte
    // order.
    const int16_t first[2] = {0x1111, 0x2222};
    const int16_t second[1] = {0x3333};
    entry->ChangeTimeStamp();
    entry->dataFile->WriteShort(first, 2);
    // This change must close the first file and write its two samples out before the next file
    // takes over.
    entry->ChangeTimeStamp();
    entry->dataFile->WriteShort(second, 1);
    entry->ChangeTimeStamp();
    entry->dataFile->Close();

    // Three distinct files in the order opened; a name taken within the same second gets
    // a suffix, and nothing written earlier is lost.
    const std::vector<std::string> names = OpenedFiles();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 3u);
    EXPECT_EQ(ReadFile(root + "/" + names[0]), std::string("\x11\x11\x22\x22", 4));
    EXPECT_EQ(ReadFile(root + "/" + names[1]), std::string("\x33\x33", 2));
    EXPECT_EQ(ReadFile(root + "/" + names[2]), "");
    EXPECT_EQ(ListFiles(root).size(), 3u);
    // The file's name is the label of its log lines. One "Opened" followed by one "Close" shows
    // that the next change closed it, and only once.
    EXPECT_EQ(LogMessages(names[0]), std::vector<std::string>({"Opened", "Close"}));
    EXPECT_EQ(LogMessages(names[1]), std::vector<std::string>({"Opened", "Close"}));
    // At most two earlier files can hold the name, so three changes within one second give no
    // suffix, then _1, then _2.
    const std::regex name(R"(127_0_0_1_\d{4}_\d{2}_\d{2}_\d{2}_\d{2}_\d{2}(_[12])?\.bin)");
    for (const std::string& n : names) EXPECT_TRUE(std::regex_match(n, name)) << n;
}

TEST(ChangeTimeStamp, PacketModeNamesTextFiles) {
    const std::string root = MakeTempFolder("changes");
    // Trigger mode 8 is the packet mode here; the layout of the name stays the same and only the
    // extension changes.
    auto entry = EntryFor(root, 0, 8);
    entry->ChangeTimeStamp();
    entry->dataFile->Close();
    const std::vector<std::string> files = ListFiles(root);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_search(files[0], std::regex(R"([/\\]127_0_0_1_\d{4}(_\d{2}){5}\.txt$)")))
        << files[0];
}

TEST(ChangeTimeStamp, MissingRootFolderLogsOpenedButMakesNoFile) {
    const std::string parent = MakeTempFolder("changes");
    // Mode 1 needs a sub-folder as well, so this also shows that no chain of folders is built
    // under a root that does not exist.
    auto entry = EntryFor(parent + "/missing", 1, 0);
    ClearLog();
    entry->ChangeTimeStamp();
    EXPECT_FALSE(entry->dataFile->isOpen);
    // A second change after a failed open must work the same way. The "Opened" line is logged for
    // each attempt, so it is no proof of a file; the folder listing is.
    entry->ChangeTimeStamp();
    EXPECT_EQ(OpenedFiles().size(), 2u);
    EXPECT_TRUE(ListFiles(parent).empty());
    EXPECT_FALSE(orvane::platform::IsDirectory((parent + "/missing").c_str()));
}

TEST(ChangeTimeStamp, ResetsTheFileAgeAndKeepsTheRootFolder) {
    const std::string root = MakeTempFolder("changes");
    auto entry = EntryFor(root, 3, 0);
    // Started after the entry was built, so a file timer that was not restarted would show at
    // least this timer's age.
    const HiResTimer before;
    orvane::platform::SleepMs(30);
    entry->ChangeTimeStamp();
    const double age = entry->fileTimer->ElapsedMs();
    // The change came at least 30 ms after `before` started: if that timer reads 31 ms, the file
    // may be 1 ms old at most. The file's age is read first, so a delay between the two reads only
    // widens the margin.
    EXPECT_LE(age, before.ElapsedMs() - 30.0);
    // The day sub-folder of mode 3 must not end up in this field, which keeps the root with its
    // closing backslash.
    EXPECT_STREQ(entry->dataFile->folder, (root + "\\").c_str());
    entry->dataFile->Close();
}
