// StartLogger refuses a root folder that cannot take the sample files, instead of
// reporting a start whose samples would all be thrown away.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "control/control_fixture.h"

namespace fs = std::filesystem;
using namespace orvane::test;

namespace {

// A folder mounted read-only (or, for a user other than root, without write permission);
// empty when neither can be had here.
std::string ReadOnlyFolder(std::string* why) {
    std::string folder = MakeTempFolder("read-only");
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0) return folder;
    if (::geteuid() != 0) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        return folder;
    }
    *why = "root may write anywhere and no read-only file system could be mounted";
    return "";
}

struct BadFolder {
    const char* name;
    std::string (*make)(std::string* why);
    const char* reason;  // in the log line
};

std::ostream& operator<<(std::ostream& out, const BadFolder& b) {
    return out << b.name;
}

std::string Missing(std::string*) {
    return MakeTempFolder("parent") + "/missing";
}
std::string AFile(std::string*) {
    std::string path = MakeTempFolder("parent") + "/plain-file";
    std::ofstream(path) << "x";
    return path;
}
// Short enough for the folder field (254), too long for the paths of the files in it.
std::string TooDeep(std::string*) {
    std::string path = MakeTempFolder("deep");
    while (path.size() < 240)
        path += "/" + std::string(std::min<size_t>(60, 240 - path.size()), 'd');
    fs::create_directories(path);
    return path;
}

class StartFolder : public LoggerControl, public ::testing::WithParamInterface<BadFolder> {};

}  // namespace

TEST_P(StartFolder, IsRefusedWithALogLineAndNothingStarts) {
    std::string why;
    const std::string folder = GetParam().make(&why);
    if (folder.empty()) GTEST_SKIP() << why;
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }  // nothing mounted: no effect
    } unmount{folder};
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 4, 0, 0, 1000, 0, 0, 0));
    EXPECT_EQ(StartLogger(a_.cmd, a_.data, Text(folder), 1), -1);
    EXPECT_EQ(Received(a_.data).state, 0);
    const auto lines = LogMessages("StartLogger");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(GetParam().reason), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(folder), std::string::npos) << lines[0];
    // The host learns the same, and for a folder that cannot be written, the system's why.
    char reason[512];
    EXPECT_EQ(GetOrvaneLastError(reason, sizeof reason), ORVANE_ERROR_FOLDER);
    const std::string text = reason;
    EXPECT_EQ(text.rfind("folder " + folder + " ", 0), 0u) << text;
    EXPECT_NE(text.find(GetParam().reason), std::string::npos) << text;
    if (std::string(GetParam().name) == "NotWritable") {
        const bool readOnly =
            text == "folder " + folder + " cannot be written: read-only file system";
        const bool denied = text == "folder " + folder + " cannot be written: access denied";
        EXPECT_TRUE(readOnly || denied) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StartFolder,
    ::testing::Values(BadFolder{"Missing", &Missing, "does not exist"},
                      BadFolder{"NotAFolder", &AFile, "is not a folder"},
                      BadFolder{"NotWritable", &ReadOnlyFolder, "cannot be written"},
                      BadFolder{"PathsTooLong", &TooDeep, "too long"}),
    [](const ::testing::TestParamInfo<BadFolder>& info) { return info.param.name; });

// The sub-folders are still made by the file change: a root folder that exists is enough.
TEST_F(LoggerControl, AWritableRootFolderStartsAndItsSubFolderIsMadeLater) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 4, 0, 0, 1000, 400, 0, 0));
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    EXPECT_TRUE(LogMessages("StartLogger").empty());
    EXPECT_TRUE(ListFiles(folder_).size() == 1u);  // the interval log only
    ASSERT_TRUE(StartQuelmScan(a_.cmd));
    ASSERT_TRUE(WaitEnded(a_.data));
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    EXPECT_EQ(SampleFiles(folder_).size(), 1u);
}

// The folder text holds at most 254 characters (the sample-file record adds a backslash
// to it): 254 passes that limit and meets the folder checks, 255 is refused before them.
TEST_F(LoggerControl, FolderTextOf255CharactersIsRefusedAnd254IsChecked) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 4, 0, 0, 1000, 0, 0, 0));
    std::string folder = folder_ + "/";
    folder += std::string(254 - folder.size(), 'f');
    ASSERT_EQ(folder.size(), 254u);
    EXPECT_EQ(StartLogger(a_.cmd, a_.data, Text(folder), 1), -1);
    folder += 'f';
    EXPECT_EQ(StartLogger(a_.cmd, a_.data, Text(folder), 1), -1);
    const auto lines = LogMessages("StartLogger");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("does not exist"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("255 characters is longer than 254"), std::string::npos) << lines[1];
    char why[512];
    EXPECT_EQ(GetOrvaneLastError(why, sizeof why), ORVANE_ERROR_ARGUMENT);
    EXPECT_STREQ(why, "folder of 255 characters is longer than 254: not started");
}

struct TagCase {
    const char* name;
    const char* ip;
    const char* tag;
};

std::ostream& operator<<(std::ostream& out, const TagCase& t) {
    return out << t.name;
}

class FileTag : public LoggerControl, public ::testing::WithParamInterface<TagCase> {};

// The tag takes the address's first four dotted parts; missing ones are empty. The entry's
// address stays as it was.
TEST_P(FileTag, JoinsTheFirstFourParts) {
    Connect(a_, LoopbackAddress(0));
    ASSERT_TRUE(SetScanParam(a_.cmd, 4, 0, 0, 1000, 0, 0, 0));
    OrvaneLogger* entry = dataList->get_Socket_Obj(a_.data);
    ASSERT_NE(entry, nullptr);
    std::snprintf(entry->ip, sizeof entry->ip, "%s", GetParam().ip);
    ASSERT_EQ(StartLogger(a_.cmd, a_.data, Text(folder_), 1), 1);
    EXPECT_STREQ(entry->fileTag, GetParam().tag);
    EXPECT_STREQ(entry->ip, GetParam().ip);
    ASSERT_EQ(StopLogger(a_.cmd, a_.data), 1);
    EXPECT_TRUE(fs::exists(folder_ + "/" + GetParam().tag));  // the interval log
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, FileTag,
    ::testing::Values(TagCase{"TwoParts", "10.7", "10_7__"}, TagCase{"OnePart", "host", "host___"},
                      TagCase{"Empty", "", "___"}, TagCase{"FiveParts", "1.2.3.4.5", "1_2_3_4"}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return info.param.name; });
