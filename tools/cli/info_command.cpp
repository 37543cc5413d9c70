// orvane-log info: what a module says about itself, as text or as one JSON object.
#include "tools/cli/info_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "OrvaneLogger/orvane.h"
#include "OrvaneLogger/protocol.hpp"
#include "tools/acquisition/command_guard.h"
#include "tools/acquisition/module_session.h"
#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/cli/module_flags.h"

namespace orvane::tools {

namespace {

// Asks the module; false (after printing which query went unanswered) when it does not
// answer.
bool Query(const ModuleSession& session, Json* info) {
    // Three queries go out in turn, and the first one without a reply ends the function. What was
    // set in info before that stays there, so info is complete only when this returns true.
    int16_t chCnt = 0, gain = 0, trigMode = 0, scanMode = 0, acqMode = 0;
    int32_t sampleRate = 0;
    uint32_t targetCnt = 0;
    if (!GetScanParam(session.command(), &chCnt, &gain, &trigMode, &sampleRate, &targetCnt,
                      &scanMode, &acqMode)) {
        if (Interrupted()) return false;  // cut short: said by the caller
        PrintError(session.Description() +
                   " does not answer (the scan-settings query got no reply: " + LibraryReason() +
                   ")");
        return false;
    }
    Json scan = Json::Object();
    scan.Set("channels", chCnt);
    scan.Set("gain", gain);
    scan.Set("trigger", trigMode);
    scan.Set("packet_mode", trigMode == protocol::kPacketMode);
    scan.Set("scan_mode", scanMode);
    scan.Set("acq_mode", acqMode);
    scan.Set("rate", sampleRate);
    // The count is unsigned 32-bit, and the wider signed type keeps large values positive:
    // 3000000000 would not fit in an int32_t.
    scan.Set("target", static_cast<int64_t>(targetCnt));
    info->Set("scan", scan);

    float values[8] = {0};
    if (!ReadAI(session.command(), values)) {
        if (Interrupted()) return false;  // cut short: said by the caller
        PrintError(session.Description() +
                   " does not answer (the analog-input query got no reply: " + LibraryReason() +
                   ")");
        return false;
    }
    Json analog = Json::Array();
    for (float value : values) analog.Push(static_cast<double>(value));
    info->Set("analog_inputs", analog);

    int16_t ioA = 0, ioB = 0;
    uint8_t bitsA[4] = {0}, bitsB[4] = {0};
    if (!ReadDIO(session.command(), &ioA, &ioB, bitsA, bitsB)) {
        if (Interrupted()) return false;  // cut short: said by the caller
        PrintError(session.Description() +
                   " does not answer (the digital-input query got no reply: " + LibraryReason() +
                   ")");
        return false;
    }
    Json digital = Json::Object();
    // Port 0 is written as "A" and port 1 as "B", the keys PrintText looks up. The bits are cast
    // to int so that they are stored as numbers and not taken for characters.
    for (int port = 0; port < 2; ++port) {
        Json entry = Json::Object();
        entry.Set("value", port == 0 ? ioA : ioB);
        Json bits = Json::Array();
        for (int i = 0; i < 4; ++i) bits.Push(static_cast<int>((port == 0 ? bitsA : bitsB)[i]));
        entry.Set("bits", bits);
        digital.Set(port == 0 ? "A" : "B", entry);
    }
    info->Set("digital_inputs", digital);
    return true;
}

// Prints from the same JSON object that --json writes, so both forms show the same values. It
// relies on the keys that Ask and Query set, and indexes four bits per port without checking, so
// it may run only after Ask has returned kExitOk.
void PrintText(const Json& info) {
    std::printf("Module:  %s, command port %lld, data port %lld\n",
                info["description"].AsString().c_str(),
                static_cast<long long>(info["command_port"].AsInteger()),
                static_cast<long long>(info["data_port"].AsInteger()));
    const Json& identity = info["identity"];
    // A missing identity is not a failure: Ask stores whatever the session has, and a null value
    // ends up as this line while the rest of the report still prints.
    if (identity.IsNull()) {
        std::printf("  identity   (no answer to the identity query)\n");
    } else {
        std::printf("  identity   id 0x%04llX, name \"%s\"\n",
                    static_cast<unsigned long long>(identity["id"].AsInteger()),
                    identity["name"].AsString().c_str());
    }
    const Json& scan = info["scan"];
    // The cast is needed because %lld expects long long, which on some platforms is a different
    // type from a 64-bit integer typedef.
    auto n = [&](const char* key) { return static_cast<long long>(scan[key].AsInteger()); };
    std::printf("Scan settings:\n");
    std::printf("  channels   %lld\n  gain       %lld\n  trigger    %lld%s\n  scan mode  %lld\n",
                n("channels"), n("gain"), n("trigger"),
                scan["packet_mode"].AsBool() ? " (packet mode)" : "", n("scan_mode"));
    std::printf("  acq. mode  %lld\n  rate       %lld scans/s\n", n("acq_mode"), n("rate"));
    if (n("target") == 0) {
        std::printf("  target     none (continuous)\n");
    } else {
        std::printf("  target     %lld samples\n", n("target"));
    }
    std::printf("Analog inputs:\n");
    const auto& analog = info["analog_inputs"].items();
    for (size_t i = 0; i < analog.size(); ++i) {
        // The line breaks after every fourth value, so the eight inputs that Query stores fill two
        // lines, AI0 to AI3 and AI4 to AI7. A number of inputs not divisible by four would leave
        // the next heading on the same line.
        std::printf("  AI%zu %10.4f%s", i, analog[i].AsNumber(), i % 4 == 3 ? "\n" : "");
    }
    std::printf("Digital inputs (bits 0 to 3):\n");
    for (const char* port : {"A", "B"}) {
        const Json& entry = info["digital_inputs"][port];
        const auto& bits = entry["bits"].items();
        std::printf("  port %s  %2lld  %lld %lld %lld %lld\n", port,
                    static_cast<long long>(entry["value"].AsInteger()),
                    static_cast<long long>(bits[0].AsInteger()),
                    static_cast<long long>(bits[1].AsInteger()),
                    static_cast<long long>(bits[2].AsInteger()),
                    static_cast<long long>(bits[3].AsInteger()));
    }
}

}  // namespace

namespace {

// Asks the module; kExitOk, or the exit code after printing why not.
int Ask(const InfoOptions& options, Json* info) {
    // Declared before the guard that is built from it, so on every return path the guard is
    // destroyed first, while the session still exists.
    ModuleSession session;
    // Ctrl-C during a query cuts the wait short.
    CommandGuard guard(session);
    int code = session.Open(options.module, false);
    if (code != kExitOk) return code;
    // The address comes from the session, not from the options, because the options may name none
    // when the simulated module is used.
    info->Set("address", session.address());
    info->Set("description", session.Description());
    info->Set("command_port", options.module.commandPort);
    info->Set("data_port", options.module.dataPort);
    info->Set("identity", session.Identity());
    // Query prints nothing when Ctrl-C cut it short, so the interruption is reported here and its
    // exit code returned. In the other case Query has already said which reply was missing.
    if (!Query(session, info)) {
        return Interrupted() ? ReportInterrupted("asking " + session.Description())
                             : kExitUnreachable;
    }
    return kExitOk;
}

}  // namespace

void AddInfoOptions(CLI::App* command, InfoOptions* info) {
    command->footer(ExitCodeHelp());
    AddModuleOptions(command, &info->module);
    command->add_flag("--json", info->json, "All of it as one JSON object");
}

// The report is printed only after Ask has gathered all of it, so a query that fails partway never
// leaves half a report. With --json the output is one object either way: the report, or the error
// with its exit code.
int ShowInfo(const InfoOptions& options) {
    CatchInterrupts();  // Ctrl-C gives up a connect that waits
    Json info = Json::Object();
    const int code = Ask(options, &info);
    if (code != kExitOk) {
        // A script that asked for JSON gets one object all the same.
        if (options.json) {
            Json failure = Json::Object();
            failure.Set("error", LastError());
            // The same code is returned below, so a script can take it from the object or from the
            // process.
            failure.Set("exit_code", code);
            std::printf("%s\n", failure.Write(2).c_str());
        }
        return code;
    }
    if (options.json) {
        std::printf("%s\n", info.Write(2).c_str());
    } else {
        PrintText(info);
    }
    return kExitOk;
}

}  // namespace orvane::tools
