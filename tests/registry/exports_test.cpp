// The library's dynamic symbol table holds exactly its exported surface: the module
// functions under plain names, everything else under decorated C++ names.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

struct Symbol {
    std::string raw;        // as in the table
    std::string demangled;  // as c++filt gives it
};

std::vector<std::string> RunLines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

// Defined symbols of the library: "<value> <type> <name>" lines of nm.
std::vector<Symbol> DefinedSymbols() {
    const std::string library = ORVANE_LIBRARY_PATH;
    const auto raw = RunLines("nm -D --defined-only '" + library + "'");
    const auto demangled = RunLines("nm -D --defined-only -C '" + library + "'");
    std::vector<Symbol> symbols;
    for (size_t i = 0; i < raw.size() && i < demangled.size(); ++i) {
        const size_t a = raw[i].find(' ', raw[i].find(' ') + 1);
        const size_t b = demangled[i].find(' ', demangled[i].find(' ') + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        symbols.push_back({raw[i].substr(a + 1), demangled[i].substr(b + 1)});
    }
    return symbols;
}

// The three data items: the Itanium C++ ABI gives global variables no decoration, so
// they appear under their own names.
const std::vector<std::string> kData = {"dataList", "cmdList", "nLinkedList"};

const std::vector<std::string> kPlain = {"AddDataClient",
                                         "RemoveDataClient",
                                         "AddCmdClient",
                                         "RemoveCmdClient",
                                         "SetScanParam",
                                         "GetScanParam",
                                         "SetRMSParam",
                                         "GetRMSParam",
                                         "SetMiddleCnt",
                                         "GetMiddleCnt",
                                         "GetExtDevGain",
                                         "SetExtDevGain",
                                         "ReadGainOffset",
                                         "ReadAI",
                                         "ReadDIO",
                                         "WriteDO",
                                         "WriteDOBit",
                                         "StartQuelmScan",
                                         "StopQuelmScan",
                                         "TransmitData",
                                         "GetTotalReadCnt",
                                         "ResetOrvane",
                                         "Reboot",
                                         "StartLogger",
                                         "StopLogger",
                                         "GetTCPReceivedCnt",
                                         "ClearCnt",
                                         "DumpBinary",
                                         "SetlogfolderConfig"};

// Extensions of the surface, also under plain names.
const std::vector<std::string> kExtensions = {"GetOrvaneLoggerVersion", "SetDataPollWait",
                                              "GetOrvaneLastError", "SetConnectTimeout",
                                              "CancelConnect"};

// Decorated functions and data, by their demangled names without parameters.
std::vector<std::string> DecoratedNames() {
    std::vector<std::string> names = {"Show",
                                      "Test",
                                      "Log",
                                      "OpenTcp",
                                      "CloseTcp",
                                      "IsDataAvailable",
                                      "IsConnected",
                                      "ReadChar",
                                      "ReadShort",
                                      "ReadLong",
                                      "ReadFloat",
                                      "WriteChar",
                                      "WriteShort",
                                      "WriteLong",
                                      "WriteFloat",
                                      "GetFullPathNameW",
                                      "GetHostIPByName",
                                      "GetHostNameByIP",
                                      "GetServiceNameByPort",
                                      "GetServicePortByName",
                                      "Ipconfig",
                                      "toBinary",
                                      "WideToChar",
                                      "CharToWide",
                                      "WStrlen",
                                      "Mid",
                                      "Split",
                                      "toByteArr",
                                      "HexStrToByte",
                                      "HexStrToLong",
                                      "LongtoHexStr",
                                      "toScale",
                                      "FloatToHex",
                                      "HexToFloat",
                                      "GetPath",
                                      "FileExist",
                                      "SetIni",
                                      "GetIni",
                                      "MKDIR",
                                      "WMKDIR",
                                      "OrvaneCmd::OrvaneCmd(char*, int)",
                                      "OrvaneCmd::OrvaneCmd()",
                                      "OrvaneCmd::~OrvaneCmd",
                                      "OrvaneCmd::operator=",
                                      "OrvaneCmd::SendRec",
                                      "OrvaneCmd::Close",
                                      "OrvaneLogger::OrvaneLogger(char*, int)",
                                      "OrvaneLogger::OrvaneLogger()",
                                      "OrvaneLogger::~OrvaneLogger",
                                      "OrvaneLogger::operator=",
                                      "OrvaneLogger::static_entry",
                                      "OrvaneLogger::Start",
                                      "OrvaneLogger::Stop",
                                      "OrvaneLogger::Close",
                                      "OrvaneLogger::Show",
                                      "OrvaneLogger::RunThread",
                                      "OrvaneLogger::ChangeTimeStamp"};
    for (const std::string t : {"OrvaneLogger", "OrvaneCmd"}) {
        const std::string list = "SocketList<" + t + ">::";
        for (const char* member :
             {"SocketList()", "operator=", "add_Socket_Obj", "remove_Socket_Obj",
              "get_Socket_Obj(int)", "get_Socket_Obj(char*, int)", "print", "clearAll", "getnode",
              "insert_node", "delete_node", "find_node", "length", "freenode"}) {
            names.push_back(list + member);
        }
        const std::string node = "tcpNode<" + t + ">::";
        names.push_back(node + "tcpNode()");
        names.push_back(node + "~tcpNode");
        names.push_back(node + "operator=");
    }
    return names;
}

// The name part of a demangled symbol: up to the parameter list, or the whole name when
// the expected name itself carries parameters.
bool Matches(const std::string& demangled, const std::string& expected) {
    if (expected.find('(') != std::string::npos) return demangled.rfind(expected, 0) == 0;
    return demangled == expected || demangled.rfind(expected + "(", 0) == 0;
}

}  // namespace

TEST(Exports, EveryNameOfTheSurfaceIsExported) {
    const std::vector<Symbol> symbols = DefinedSymbols();
    ASSERT_FALSE(symbols.empty()) << "nm gave no symbols for " << ORVANE_LIBRARY_PATH;
    std::set<std::string> raw;
    for (const Symbol& s : symbols) raw.insert(s.raw);
    for (const std::string& name : kPlain) EXPECT_EQ(raw.count(name), 1u) << name;
    for (const std::string& name : kData) EXPECT_EQ(raw.count(name), 1u) << name;
    for (const std::string& name : kExtensions) EXPECT_EQ(raw.count(name), 1u) << name;
    for (const std::string& name : DecoratedNames()) {
        bool found = false;
        for (const Symbol& s : symbols) {
            // Plain (extern "C") names are not decorated: a decorated name starts with _Z.
            if (s.raw.rfind("_Z", 0) == 0 && Matches(s.demangled, name)) found = true;
        }
        EXPECT_TRUE(found) << name;
    }
}

// Not even the standard library's template instances: they would bind hosts to this
// library's copy of them.
TEST(Exports, NothingElseIsExported) {
    const std::vector<std::string> decorated = DecoratedNames();
    for (const Symbol& s : DefinedSymbols()) {
        bool known = false;
        for (const std::string& name : kPlain) known = known || s.raw == name;
        for (const std::string& name : kData) known = known || s.raw == name;
        for (const std::string& name : kExtensions) known = known || s.raw == name;
        for (const std::string& name : decorated)
            known = known || (s.raw.rfind("_Z", 0) == 0 && Matches(s.demangled, name));
        EXPECT_TRUE(known) << s.demangled << " (" << s.raw << ")";
    }
}

// A GNU "unique" symbol makes glibc keep the library mapped after dlclose, so that its
// unload steps would run only at process exit. None may be defined, exported or local.
TEST(Exports, NoSymbolIsGnuUnique) {
    const auto lines =
        RunLines(std::string("readelf -W --syms --dyn-syms '") + ORVANE_LIBRARY_PATH + "'");
    ASSERT_GT(lines.size(), 100u) << "readelf gave no symbol tables";
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(" UNIQUE "), std::string::npos) << line;
}
