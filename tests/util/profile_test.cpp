/*
 * Exercises reading and writing of INI-style settings files, both through GetIni and SetIni and
 * through the platform's GetProfileString and WriteProfileString beneath the same file format.
 * Apart from the last test, each one owns a ProfileFile in a temp folder, acts on it by its wide
 * path, and then compares the text read or the exact bytes on disk. Tests whose expectations
 * depend on Wine or on the ANSI code page skip before they touch a file. The last test changes the
 * current directory of the whole process, so it has to restore it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "OrvaneLogger/util.hpp"
#include "platform/platform.h"
#include "support/platform_facts.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace platform = orvane::platform;
using orvane::test::MakeTempFolder;
using orvane::test::ReadFile;

namespace {

// Widens byte by byte without decoding, so it is right for ASCII only: a UTF-8 path would turn
// into other characters and name a different file.
std::wstring Wide(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// Binary mode keeps "\n" and "\r\n" as given, which the line-ending tests depend on. The stream is
// a temporary, so it is closed at the end of the statement and the bytes are there for the next
// read.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A profile file of the test's own, with the path in both forms.
struct ProfileFile {
    // wide is built from path, which works because path is declared first and members are
    // initialised in declaration order.
    explicit ProfileFile(const std::string& name, const std::string& bytes = "")
        : path(MakeTempFolder(name) + "/settings.ini"), wide(Wide(path)) {
        // Without seed bytes no file is made, so such a test starts from a path where the first
        // write has to create it.
        if (!bytes.empty()) WriteBytes(path, bytes);
    }
    // size must not exceed the 256 characters of out. The result ends at the first NUL, so lists
    // of names, which hold NULs, are read with a direct call instead.
    std::wstring Read(const wchar_t* section, const wchar_t* key, const wchar_t* fallback = L"",
                      uint32_t size = 256) const {
        wchar_t out[256];
        platform::GetProfileString(section, key, fallback, out, size, wide.c_str());
        return out;
    }
    // Null arguments go through unchanged, so tests can ask for a removal (null value or key) or
    // provoke a refusal (null section).
    bool Write(const wchar_t* section, const wchar_t* key, const wchar_t* value) const {
        return platform::WriteProfileString(section, key, value, wide.c_str());
    }
    std::string Bytes() const { return ReadFile(path); }

    std::string path;
    std::wstring wide;
};

}  // namespace

// GetIni takes no buffer size. Its limit is fixed: "abcdef" comes back as "abc", three characters
// and a terminator, even though out has room for eight.
TEST(GetIni, ReadsAtMostThreeCharactersWhateverTheBuffer) {
    ProfileFile file("getini");
    std::wstring path = file.wide;
    std::wstring section = L"Scan", key = L"Name", value = L"abcdef", other = L"Other",
                 shortValue = L"r";
    SetIni(&path[0], &section[0], &key[0], &value[0]);
    SetIni(&path[0], &section[0], &other[0], &shortValue[0]);

    struct Case {
        std::wstring file, section, key, value;
    } cases[] = {
        {file.wide, L"Scan", L"Name", L"abc"},
        {file.wide, L"Scan", L"Other", L"r"},
        {file.wide, L"Scan", L"Missing", L""},
        {file.wide, L"Nowhere", L"Name", L""},
        {file.wide + L".missing", L"Scan", L"Name", L""},
    };
    for (auto& c : cases) {
        wchar_t out[8];
        std::fill(std::begin(out), std::end(out), L'#');
        GetIni(&c.file[0], &c.section[0], &c.key[0], out);
        EXPECT_EQ(std::wstring(out), c.value) << std::string(c.key.begin(), c.key.end());
        // Places 0 to 3 may be written, so the markers from 4 on must survive. A short value such
        // as "r" is held to the same limit, not to its own length.
        for (int i = 4; i < 8; ++i) EXPECT_EQ(out[i], L'#') << "written past 4 characters";
    }
}

TEST(SetIni, CreatesTheFileAndSectionsWithWindowsLineEndings) {
    ProfileFile file("setini_new");
    std::wstring path = file.wide;
    std::wstring scan = L"Scan", rate = L"SampleRate", thousand = L"1000", gain = L"Gain",
                 one = L"1", net = L"Net", ip = L"Address", address = L"192.168.0.10";
    SetIni(&path[0], &scan[0], &rate[0], &thousand[0]);
    SetIni(&path[0], &net[0], &ip[0], &address[0]);
    // Gain is written after [Net] exists, which shows that a new key joins its own section and is
    // not appended to the file.
    SetIni(&path[0], &scan[0], &gain[0], &one[0]);
    EXPECT_EQ(file.Bytes(),
              "[Scan]\r\nSampleRate=1000\r\nGain=1\r\n[Net]\r\nAddress=192.168.0.10\r\n");

    // A null value removes the key, a null key the section.
    SetIni(&path[0], &scan[0], &rate[0], nullptr);
    EXPECT_EQ(file.Bytes(), "[Scan]\r\nGain=1\r\n[Net]\r\nAddress=192.168.0.10\r\n");
    SetIni(&path[0], &scan[0], nullptr, nullptr);
    EXPECT_EQ(file.Bytes(), "[Net]\r\nAddress=192.168.0.10\r\n");
}

TEST(ProfileWrite, ChangesOnlyTheLinesItMustAndKeepsTheRest) {
    if (orvane::test::UnderWine()) {
        GTEST_SKIP() << "Wine's WritePrivateProfileStringW writes the whole file anew from what "
                        "it parsed and drops the blank line that parts two sections";
    }
    // The seed mixes "\n" and "\r\n" endings. The first write that changes the file brings every
    // line to "\r\n", while comments, odd lines and the Latin-1 bytes stay as they are.
    ProfileFile file("profile_keep",
                     "; settings of the rig\n"
                     "[First]\n"
                     "a=1\n"
                     "b = two \n"
                     "odd line\n"
                     "\n"
                     "[Second]\r\n"
                     "c=3\r\n"
                     "# \xE9t\xE9 (Latin-1, not UTF-8)\n");
    // The line is replaced as a whole: "b = two " becomes "b=2", without the old spaces.
    EXPECT_TRUE(file.Write(L"First", L"b", L"2"));
    // A new key goes behind the section's last line that is not blank, here "odd line", so the
    // blank line still parts the two sections.
    EXPECT_TRUE(file.Write(L"First", L"new", L"x"));
    EXPECT_TRUE(file.Write(L"First", L"a", nullptr));
    EXPECT_EQ(file.Bytes(),
              "; settings of the rig\r\n"
              "[First]\r\n"
              "b=2\r\n"
              "odd line\r\n"
              "new=x\r\n"
              "\r\n"
              "[Second]\r\n"
              "c=3\r\n"
              "# \xE9t\xE9 (Latin-1, not UTF-8)\r\n");
    // A section reaches to the next header or the end of the file, so the comment below c=3 goes
    // with it. The blank line above [Second] belongs to [First] and stays.
    EXPECT_TRUE(file.Write(L"Second", nullptr, nullptr));
    EXPECT_EQ(file.Bytes(), "; settings of the rig\r\n[First]\r\nb=2\r\nodd line\r\nnew=x\r\n\r\n");
    // Removing what is not there changes nothing and is no failure.
    EXPECT_TRUE(file.Write(L"Second", nullptr, nullptr));
    EXPECT_TRUE(file.Write(L"First", L"gone", nullptr));
    EXPECT_EQ(file.Bytes(), "; settings of the rig\r\n[First]\r\nb=2\r\nodd line\r\nnew=x\r\n\r\n");
}

TEST(ProfileRead, FollowsTheWindowsRules) {
    if (orvane::test::UnderWine()) {
        GTEST_SKIP() << "Wine's GetPrivateProfileStringW takes a line without '=' for no key, "
                        "matches names without case in ASCII only and keeps a default's "
                        "trailing tab";
    }
    // The literal is broken before "e]" because a hex escape takes every hex digit that follows:
    // "\x9Fe" would be read as one escape. The last section repeats the first in another case, so
    // 2000 must stay hidden behind 1000.
    ProfileFile file("profile_read",
                     "\xEF\xBB\xBF"
                     "[Scan Settings]\n"
                     "  SampleRate =  1000  \n"
                     "Quoted=\"  padded  \"\n"
                     "Single='x'\n"
                     "Half=\"open\n"
                     "Empty=\n"
                     "NoValue\n"
                     "[gr\xC3\xB6\xC3\x9F"
                     "e]\r\n"
                     "\xC3\x84rger=ja\r\n"
                     "[scan settings]\n"
                     "SampleRate=2000\n");
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        std::wstring value;
    } cases[] = {
        {L"scan settings", L"SAMPLERATE", L"1000"},  // names match without case; first wins
        {L"  Scan Settings ", L" SampleRate", L"1000"},
        {L"Scan Settings", L"Quoted", L"  padded  "},
        {L"Scan Settings", L"Single", L"x"},
        {L"Scan Settings", L"Half", L"\"open"},
        {L"Scan Settings", L"Empty", L""},
        {L"Scan Settings", L"NoValue", L""},
        {L"GR\u00D6\u00DFE", L"\u00E4RGER", L"ja"},
        {L"Scan Settings", L"Missing", L"default"},
    };
    // The default is given in each case, which tells a key that is present but empty (Empty,
    // NoValue give "") from one that is absent (Missing gives "default").
    for (const auto& c : cases) {
        EXPECT_EQ(file.Read(c.section, c.key, L"default"), c.value) << c.key;
    }
    // Trailing blanks and tabs are cut from the default as well, and a null default counts as an
    // empty one.
    EXPECT_EQ(file.Read(L"Nowhere", L"Key", L"fallback  \t"), L"fallback");
    EXPECT_EQ(file.Read(L"Nowhere", L"Key", nullptr), L"");

    // A write through other spelling keeps the file's names, and the byte order mark.
    EXPECT_TRUE(file.Write(L"SCAN SETTINGS", L"samplerate", L"3000"));
    // 37 bytes are the mark (3), "[Scan Settings]" with its line ending (17) and "SampleRate=3000"
    // with its own (17).
    EXPECT_EQ(file.Bytes().substr(0, 37), "\xEF\xBB\xBF[Scan Settings]\r\nSampleRate=3000\r\n");
}

TEST(ProfileRead, CutsToTheSizeAndCountsWhatItCopied) {
    ProfileFile file("profile_size", "[S]\r\nk=abcdef\r\n");
    wchar_t out[8];
    const struct {
        uint32_t size;
        uint32_t copied;
        std::wstring value;
    } cases[] = {{8, 6, L"abcdef"}, {4, 3, L"abc"}, {1, 0, L""}};
    // The size includes the terminator but the returned count does not: size 4 gives "abc" and 3,
    // and size 1 leaves room for the terminator alone.
    for (const auto& c : cases) {
        std::fill(std::begin(out), std::end(out), L'#');
        EXPECT_EQ(platform::GetProfileString(L"S", L"k", L"", out, c.size, file.wide.c_str()),
                  c.copied);
        EXPECT_EQ(std::wstring(out), c.value);
    }
    std::fill(std::begin(out), std::end(out), L'#');
    // With size 0 there is no room even for a terminator, so the buffer must stay untouched.
    EXPECT_EQ(platform::GetProfileString(L"S", L"k", L"", out, 0, file.wide.c_str()), 0u);
    EXPECT_EQ(out[0], L'#');
}

TEST(ProfileRead, ListsSectionsAndKeysWhenTheNameIsNull) {
    if (orvane::test::UnderWine()) {
        GTEST_SKIP() << "Wine's GetPrivateProfileStringW lists a section named twice (in "
                        "another case) twice and counts a cut list differently";
    }
    ProfileFile file("profile_lists", "[One]\r\na=1\r\nb=2\r\n[Two]\r\n[one]\r\nc=3\r\n");
    wchar_t out[32];
    const wchar_t* path = file.wide.c_str();
    // The count includes the NUL behind each name but not the final one: "One" and "Two" take 4
    // each, 8 in all. [one] is the same name as [One] and is not listed again.
    EXPECT_EQ(platform::GetProfileString(nullptr, L"x", L"", out, 32, path), 8u);
    EXPECT_EQ(std::wstring(out, 9), std::wstring(L"One\0Two\0\0", 9));
    // Only the first of the two matching sections is listed, so c from [one] is missing.
    EXPECT_EQ(platform::GetProfileString(L"ONE", nullptr, L"", out, 32, path), 4u);
    EXPECT_EQ(std::wstring(out, 5), std::wstring(L"a\0b\0\0", 5));
    // A list that does not fit ends its cut name with two terminators.
    EXPECT_EQ(platform::GetProfileString(nullptr, nullptr, L"", out, 7, path), 5u);
    // Two of the 7 places are kept for the terminators, which leaves 5: "One" with its NUL takes
    // four and the T of "Two" the fifth.
    EXPECT_EQ(std::wstring(out, 7), std::wstring(L"One\0T\0\0", 7));
    EXPECT_EQ(platform::GetProfileString(L"Missing", nullptr, L"", out, 32, path), 0u);
    // An empty list still gets both terminators, so a caller walking the names stops at once.
    EXPECT_EQ(std::wstring(out, 2), std::wstring(L"\0\0", 2));
}

TEST(ProfileWrite, KeepsNonAsciiTextAsUtf8) {
    // Windows writes a new profile file in the ANSI code page (1252 here), where these
    // characters have no place.
    if (orvane::test::AnsiCodePage() != 65001) {
        GTEST_SKIP() << "UTF-8 expectations; the ANSI code page here is "
                     << orvane::test::AnsiCodePage();
    }
    ProfileFile file("profile_utf8");
    // The emoji is two wchar_t units on Windows and one where wchar_t has 32 bits. Either way it
    // must reach the file as a single four-byte sequence.
    EXPECT_TRUE(file.Write(L"Gr\u00FC\u00DFe", L"\u65E5\u672C", L"\U0001F600 \u20AC"));
    EXPECT_EQ(file.Bytes(),
              "[Gr\xC3\xBC\xC3\x9F"
              "e]\r\n\xE6\x97\xA5\xE6\x9C\xAC=\xF0\x9F\x98\x80 \xE2\x82\xAC\r\n");
    EXPECT_EQ(file.Read(L"GR\u00DC\u00DFE", L"\u65E5\u672C"), L"\U0001F600 \u20AC");
}

TEST(ProfileWrite, RefusesWhatWouldBreakTheFile) {
    ProfileFile file("profile_refuse", "[S]\r\nk=v\r\n");
    const std::string before = file.Bytes();
    // A line break in the value would start a new line in the file, and the rest would be read
    // back as a section and key of its own. The same holds for a break in a key or section name.
    EXPECT_FALSE(file.Write(L"S", L"k", L"x\r\n[Injected]\r\nk=evil"));
    EXPECT_FALSE(file.Write(L"S", L"k\nz", L"x"));
    EXPECT_FALSE(file.Write(L"S\n", L"k", L"x"));
    EXPECT_FALSE(file.Write(nullptr, L"k", L"x"));
    // One comparison covers the four refusals: none may have changed a byte.
    EXPECT_EQ(file.Bytes(), before);

    // A missing folder is not created; a folder in place of the file is not replaced.
    const std::wstring missing = Wide(MakeTempFolder("profile_nofolder") + "/no/such.ini");
    EXPECT_FALSE(platform::WriteProfileString(L"S", L"k", L"v", missing.c_str()));
    const std::string folder = MakeTempFolder("profile_isfolder");
    EXPECT_FALSE(platform::WriteProfileString(L"S", L"k", L"v", Wide(folder).c_str()));
    EXPECT_TRUE(fs::is_directory(folder));
    // The refused write must leave nothing behind inside the folder either.
    EXPECT_TRUE(fs::is_empty(fs::path(folder).parent_path() / "profile_isfolder"));
}

TEST(ProfileFiles, ANameWithoutAFolderIsInTheCurrentDirectoryAndDrivesMap) {
    const std::string folder = MakeTempFolder("profile_cwd");
    const fs::path saved = fs::current_path();
    fs::current_path(folder);
    std::wstring name = L"relative.ini", section = L"S", key = L"k", value = L"v";
    SetIni(&name[0], &section[0], &key[0], &value[0]);
    // Four places are exactly what GetIni may fill: three characters and the terminator.
    wchar_t out[4] = {};
    GetIni(&name[0], &section[0], &key[0], out);
    // The relative name is resolved at each call, so the directory is restored only after both
    // calls, and before later tests can run in it.
    fs::current_path(saved);
    EXPECT_EQ(ReadFile(folder + "/relative.ini"), "[S]\r\nk=v\r\n");
    EXPECT_EQ(std::wstring(out), L"v");

    std::wstring windows = L"D:\\Debug\\orvane settings.ini";
    SetIni(&windows[0], &section[0], &key[0], &value[0]);
    // The drive letter becomes a lower-case folder under the drive root, and the backslashes
    // become separators.
    EXPECT_EQ(ReadFile(orvane::test::DriveRoot() + "/d/Debug/orvane settings.ini"),
              "[S]\r\nk=v\r\n");
}
