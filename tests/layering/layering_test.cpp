// The source tree keeps its layers: include edges run one way, and conditional compilation
// stays in platform/. The rules themselves are tried on one-file fixtures first, so that a
// checker that lets everything pass cannot hold the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include_rules.h"

using orvane::test::CheckFile;
using orvane::test::CheckTree;

namespace {

struct Case {
    const char* path;
    const char* content;
    bool breaks;  // whether the file breaks a rule
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace

TEST(LayeringRules, EachRuleCatchesItsBreakAndLetsTheAllowedEdgeThrough) {
    const Case cases[] = {
        // platform/ includes nothing of ours; only its programs/ part uses the programs' interface.
        {"platform/posix/entry.cpp", "#include \"registry/library.h\"\n", true},
        {"platform/posix/sockets.cpp", "#include \"platform/programs.h\"\n", true},
        {"platform/posix/programs/sockets.cpp", "#include \"platform/programs.h\"\n", false},
        {"platform/posix/sockets.cpp", "#include \"platform/posix/socket_errors.h\"\n", false},
        {"platform/posix/files.cpp", "#include <sys/stat.h>\n#ifdef X\n#endif\n", false},
        // util/ only platform/.
        {"util/hex.cpp", "#include \"frame/log.h\"\n", true},
        {"util/hex.cpp", "#include \"platform/platform.h\"\n#include \"split.h\"\n", false},
        // The order: earlier folders never include later ones.
        {"frame/log.cpp", "#include \"command/reply_parsing.h\"\n", true},
        {"command/send_rec.cpp", "#include \"logger/binary_file.h\"\n", true},
        {"command/send_rec.cpp", "#include \"registry/identity_query.h\"\n", true},
        {"logger/run_thread.cpp", "#include \"registry/lookup.h\"\n", true},
        {"logger/run_thread.cpp", "#include \"command/reply_parsing.h\"\n", false},
        {"registry/add.cpp", "#include \"logger/logger_entry.h\"\n", false},
        // The library never uses the programs' interface or the programs beside it.
        {"frame/log.cpp", "#include \"platform/programs.h\"\n", true},
        {"logger/run_thread.cpp", "#include \"sim/sim.h\"\n", true},
        // Public headers include only public headers.
        {"include/OrvaneLogger/frame.hpp", "#include \"frame/log.h\"\n", true},
        {"include/OrvaneLogger/frame.hpp", "#include \"OrvaneLogger/SocketList.hpp\"\n", false},
        // The peers.
        {"sim/module.cpp", "#include \"OrvaneLogger/orvane.h\"\n", true},
        {"sim/module.cpp", "#include \"platform/programs.h\"\n#include \"line_reader.h\"\n", false},
        {"tools/cli/run_command.cpp", "#include \"frame/log.h\"\n", true},
        {"tools/cli/run_command.cpp", "#include \"platform/platform.h\"\n", true},
        {"tools/cli/run_command.cpp", "#include \"sim/module_impl.h\"\n", true},
        {"tools/cli/run_command.cpp",
         "#include \"OrvaneLogger/orvane.h\"\n#include \"platform/programs.h\"\n"
         "#include \"sim/sim.h\"\n#include \"tools/base/messages.h\"\n#include <CLI/CLI.hpp>\n",
         false},
        // The tool's layers: base < records < acquisition < http < views < fleet < catalog <
        // cli < main.cpp.
        {"tools/base/json.cpp", "#include \"tools/records/run_metadata.h\"\n", true},
        {"tools/base/json.cpp", "#include \"json.h\"\n#include \"tools/base/messages.h\"\n", false},
        {"tools/records/input_files.h", "#include \"tools/acquisition/run_options.h\"\n", true},
        {"tools/records/input_files.h", "#include \"tools/cli/dump_command.h\"\n", true},
        {"tools/records/input_files.cpp", "#include \"tools/base/json.h\"\n", false},
        {"tools/acquisition/run_watch.cpp", "#include \"tools/views/live_view.h\"\n", true},
        {"tools/acquisition/run_watch.cpp", "#include \"tools/http/http_server.h\"\n", true},
        {"tools/acquisition/run_watch.cpp", "#include \"tools/records/sample_files.h\"\n", false},
        {"tools/http/http_server.cpp", "#include \"tools/views/live_server.h\"\n", true},
        {"tools/views/live_server.cpp", "#include \"tools/cli/command_line.h\"\n", true},
        {"tools/views/live_server.cpp",
         "#include \"tools/http/http_server.h\"\n#include \"tools/acquisition/run_state.h\"\n",
         false},
        {"tools/cli/run_command.cpp", "#include \"tools/views/run_live_view.h\"\n", false},
        {"tools/views/serve_runs.cpp", "#include \"tools/fleet/service_broker.h\"\n", true},
        {"tools/fleet/service_broker.cpp", "#include \"tools/cli/serve_command.h\"\n", true},
        {"tools/fleet/service_broker.cpp", "#include \"tools/views/run_registry.h\"\n", false},
        {"tools/cli/serve_command.cpp", "#include \"tools/fleet/broker_attachment.h\"\n", false},
        {"tools/views/service_server.cpp", "#include \"tools/catalog/catalog_store.h\"\n", true},
        {"tools/catalog/catalog_store.cpp", "#include \"tools/cli/command_line.h\"\n", true},
        {"tools/catalog/catalog_collect.cpp", "#include \"tools/views/run_index.h\"\n", false},
        {"tools/cli/catalog_command.cpp", "#include \"tools/catalog/catalog_jobs.h\"\n", false},
        {"tools/main.cpp", "#include \"tools/cli/command_line.h\"\n", false},
        // Nothing includes main.cpp's level, and every file is in a layer.
        {"tools/cli/run_command.cpp", "#include \"tools/main.h\"\n", true},
        {"tools/shared/commands.h", "#include \"tools/base/messages.h\"\n", true},
        {"tools/base/json.cpp", "#include \"tools/shared/commands.h\"\n", true},
        // Operating-system headers stay in platform/ and the per-platform entry files.
        {"frame/log.cpp", "#include <unistd.h>\n", true},
        {"logger/run_thread.cpp", "#include <sys/socket.h>\n", true},
        {"registry/entry/win32_entry.cpp", "#include <windows.h>\n", false},
        {"logger/run_thread.cpp", "#include <cstdio>\n#include <atomic>\n", false},
        // Conditional compilation: include guards and the C header's __cplusplus blocks.
        {"logger/run_thread.cpp", "#ifdef _WIN32\nint a;\n#endif\n", true},
        {"logger/run_thread.cpp", "#if 0\n#endif\n", true},
        {"sim/module.cpp", "#ifndef NDEBUG\n#endif\n", true},
        {"logger/x.h", "#ifndef X_H\n#define X_H\nint a;\n#endif\n", false},
        {"logger/x.h", "#ifndef X_H\n#define Y_H\n#endif\n", true},
        {"logger/x.h", "#ifndef X_H\n#define X_H\n#ifndef Y\n#endif\n#endif\n", true},
        {"include/OrvaneLogger/orvane.h",
         "#ifndef H\n#define H\n#ifdef __cplusplus\nextern \"C\" {\n#else\n#endif\n#endif\n",
         false},
        {"include/OrvaneLogger/util.hpp", "#ifdef __cplusplus\n#endif\n", true},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> breaks = CheckFile(c.path, c.content);
        EXPECT_EQ(!breaks.empty(), c.breaks) << c.path << ":\n" << c.content << Joined(breaks);
    }
}

TEST(LayeringRules, AnUpwardIncludeOfTheToolNamesBothLayers) {
    const std::vector<std::string> breaks =
        CheckFile("tools/records/x.cpp", "#include \"tools/acquisition/run_state.h\"\n");
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_NE(breaks[0].find("tools/acquisition/ is above tools/records/"), std::string::npos)
        << breaks[0];
}

TEST(LayeringRules, ABreakNamesTheFileAndTheLine) {
    const std::vector<std::string> breaks =
        CheckFile("command/x.cpp", "#include <cstdio>\n\n#include \"logger/binary_file.h\"\n");
    ASSERT_EQ(breaks.size(), 1u);
    EXPECT_EQ(breaks[0].rfind("command/x.cpp:3: includes \"logger/binary_file.h\"", 0), 0u)
        << breaks[0];
}

TEST(Layering, TheSourceTreeKeepsItsLayers) {
    const std::vector<std::string> breaks = CheckTree(ORVANE_SOURCE_DIR);
    EXPECT_TRUE(breaks.empty()) << Joined(breaks);
}
