#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OrvaneLogger/util.hpp"
#include "support/test_support.h"

namespace fs = std::filesystem;
using orvane::test::MakeTempFolder;

namespace {

std::string FolderOf(const std::string& path) {
    std::string copy = path;
    std::vector<char> folder(path.size() + 8, '#');
    GetPath(&copy[0], folder.data());
    EXPECT_EQ(copy, path) << "the path itself must stay unchanged";
    return folder.data();
}

std::string Repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

}  // namespace

TEST(GetPath, GivesThePathWithoutItsLastComponent) {
    struct Case {
        std::string path;
        std::string folder;
    } cases[] = {
        {"C:\\data\\run1\\file.bin", "C:\\data\\run1\\"},
        {"file.bin", ""},
        {"C:\\dir\\sub\\", "C:\\dir\\s"},  // the last component is sub, ending or not
        {"C:\\dir\\sub\\\\", "C:\\dir\\su"},
        {"\\file", "\\"},
        {"a/b\\c/d", "a/b\\"},  // a slash is an ordinary character
        {"\\\\server\\share\\x.ini", "\\\\server\\share\\"},
        // No component at all: the whole path is folder.
        {"", ""},
        {"\\\\\\", "\\\\\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
}

TEST(GetPath, PathsBeyondTheComponentTableStillGiveTheirFolder) {
    // 200 components, more than the 128 rows of the table.
    const std::string deep = Repeat("d\\", 199);
    EXPECT_EQ(FolderOf(deep + "last.bin"), deep);
    // Components longer than a row's 255 characters, in the middle and at the end.
    const std::string longName(300, 'n');
    EXPECT_EQ(FolderOf("C:\\" + longName + "\\f.bin"), "C:\\" + longName + "\\");
    EXPECT_EQ(FolderOf("C:\\x\\" + longName), "C:\\x\\");
    EXPECT_EQ(FolderOf("C:\\x\\" + std::string(255, 'm')), "C:\\x\\");
    // Ending in a backslash, the length of the last component is still what is taken off.
    EXPECT_EQ(FolderOf(Repeat("d\\", 300) + longName + "\\"), Repeat("d\\", 300) + "n");
}

TEST(FileExist, OnlyAFileThatOpensForReadingExists) {
    const std::string folder = MakeTempFolder("file_exist");
    const std::string file = folder + "/present.txt";
    std::ofstream(file) << "x";
    fs::create_directories(orvane::test::DriveRoot() + "/d/fe");
    std::ofstream(orvane::test::DriveRoot() + "/d/fe/x.txt") << "x";

    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {file, true},
        {"D:\\fe\\x.txt", true},  // a Windows-style path on the drive root
        {folder + "/missing.txt", false},
        {folder, false},  // a folder is not a file
        {"D:\\fe", false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::string path = c.path;
        EXPECT_EQ(FileExist(&path[0]), c.exists) << c.path;
    }
    EXPECT_FALSE(FileExist(nullptr));
}
