/*
 * Checks two folder functions against the real file system and their printed output. MKDIR takes
 * narrow paths with either separator and is expected to create each missing level in silence;
 * WMKDIR takes a wide path, creates one level and prints a line with error codes when it fails.
 * Drive paths are looked for below DriveRoot, where D: becomes the folder d.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "OrvaneLogger/util.hpp"
#include "support/test_support.h"

namespace fs = std::filesystem;
using orvane::test::CaptureStdout;
using orvane::test::DriveRoot;
using orvane::test::MakeTempFolder;

TEST(MKDIR, CreatesEveryMissingLevelAndLeavesExistingOnesAlone) {
    const std::string base = MakeTempFolder("mkdir_levels");
    const std::string path = base + "/one/two/three";
    MKDIR(path.c_str());
    ASSERT_TRUE(fs::is_directory(path));

    // A second call finds the folder and does nothing: what it holds survives.
    std::ofstream(path + "/kept.txt") << "kept";
    MKDIR(path.c_str());
    EXPECT_EQ(orvane::test::ReadFile(path + "/kept.txt"), "kept");
}

TEST(MKDIR, TakesWindowsPathsWithDrivesBlanksAndEitherSeparator) {
    const std::string& root = DriveRoot();
    struct Case {
        std::string path;
        std::string created;  // native
    } cases[] = {
        {"D:\\mk test\\folder with blanks\\sub dir",
         root + "/d/mk test/folder with blanks/sub dir"},
        {"D:\\mixed/separators\\here/", root + "/d/mixed/separators/here"},
        {"D:\\doubled\\\\separators", root + "/d/doubled/separators"},
        {"D:\\" + std::string(120, 'x') + "\\" + std::string(200, 'y'),
         root + "/d/" + std::string(120, 'x') + "/" + std::string(200, 'y')},
        {MakeTempFolder("mkdir_native") + "/a b/c", root + "/tmp/mkdir_native/a b/c"},
    };
    // The last case is a native path without a drive: it must come out unchanged, which relies on
    // MakeTempFolder placing its folder in tmp below the same root.
    for (const auto& c : cases) {
        MKDIR(c.path.c_str());
        EXPECT_TRUE(fs::is_directory(c.created)) << c.path;
    }
}

TEST(MKDIR, HandlesAPathOfManyLevels) {
    // 60 levels and 1200 characters, far beyond the 119 that must work.
    std::string path = MakeTempFolder("mkdir_deep");
    // Adding to 100 keeps the numbers at three digits, so each level adds 20 characters: 60 * 20 =
    // 1200.
    for (int level = 0; level < 60; ++level)
        path += "\\level_" + std::to_string(100 + level) + "_xxxxxxxxx";
    MKDIR(path.c_str());
    std::string native = path;
    // A backslash is not a separator for std::filesystem on every platform, so the check uses
    // slashes.
    for (char& c : native)
        if (c == '\\') c = '/';
    EXPECT_TRUE(fs::is_directory(native));
}

TEST(MKDIR, ANameTakenByAFileStaysAFileAndNothingIsPrinted) {
    const std::string base = MakeTempFolder("mkdir_file");
    std::ofstream(base + "/taken") << "file";
    const std::string out = CaptureStdout([&] {
        MKDIR((base + "/taken").c_str());
        MKDIR((base + "/taken/below").c_str());
        MKDIR("");
        MKDIR(nullptr);
    });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(fs::is_regular_file(base + "/taken"));
    EXPECT_EQ(orvane::test::ReadFile(base + "/taken"), "file");
}

TEST(WMKDIR, CreatesOneFolderAndPrintsNothing) {
    const std::string base = MakeTempFolder("wmkdir_ok");
    // Widening char by char is right only while the temporary folder's path is plain ASCII.
    const std::wstring path =
        std::wstring(base.begin(), base.end()) + L"/Gr\u00FC\u00DFe \u65E5\u672C";
    const std::string out = CaptureStdout([&] { WMKDIR(path.c_str()); });
    EXPECT_EQ(out, "");
    // Looked for by its UTF-8 name, which names the same folder on every platform: the
    // characters outside the ANSI code page survived.
    EXPECT_TRUE(fs::is_directory(fs::u8path(base + "/Gr\xC3\xBC\xC3\x9F"
                                                   "e \xE6\x97\xA5\xE6\x9C\xAC")));
}

TEST(WMKDIR, PrintsTheFailureLineWithTheErrorAndBothReferenceCodes) {
    const std::string base = MakeTempFolder("wmkdir_fail");
    const std::wstring wideBase(base.begin(), base.end());
    struct Case {
        std::wstring path;
        const char* line;
    } cases[] = {
        {wideBase + L"/missing/child", "false  3 , 3, 183\n"},
        {wideBase, "false  183 , 3, 183\n"},
        {L"D:\\Debug", "false  183 , 3, 183\n"},
        {L"", "false  3 , 3, 183\n"},
    };
    // The first number is the error of this call: 3 for a path not found, 183 for one that already
    // exists. The 3 and 183 after it are the same in each case. The D:\Debug case needs that
    // folder to exist beforehand.
    for (const auto& c : cases) {
        EXPECT_EQ(CaptureStdout([&] { WMKDIR(c.path.c_str()); }), c.line);
    }
    // Unlike with MKDIR, the missing parent must not be created on the way to the child.
    EXPECT_FALSE(fs::exists(base + "/missing"));
    EXPECT_EQ(CaptureStdout([] { WMKDIR(nullptr); }), "false  3 , 3, 183\n");
}
