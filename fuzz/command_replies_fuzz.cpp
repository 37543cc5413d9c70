// Every command export that reads a reply, against scripted replies: a peer thread plays
// the module and answers each command line with the next reply of the script (any bytes
// up to 255, ended with a carriage return).
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "OrvaneLogger/SocketList.hpp"
#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "fuzz/fuzz_support.h"

namespace {

class ScriptedModule {
public:
    explicit ScriptedModule(int socket) : socket_(socket), thread_([this] { Serve(); }) {
        thread_.detach();
    }

    void Script(std::deque<std::string> replies) {
        std::lock_guard<std::mutex> lock(mutex_);
        replies_ = std::move(replies);
    }

private:
    // Reads one command line, then answers it with the next reply ("?01" when the script
    // is used up).
    void Serve() {
        char c = 0;
        for (;;) {
            std::string line;
            while (::read(socket_, &c, 1) == 1 && c != '\r') line += c;
            if (c != '\r') return;
            std::string reply = "?01";
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!replies_.empty()) {
                    reply = replies_.front();
                    replies_.pop_front();
                }
            }
            if (reply.size() > 255) reply.resize(255);
            reply += '\r';
            if (::send(socket_, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return;
        }
    }

    int socket_;
    std::mutex mutex_;
    std::deque<std::string> replies_;
    std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Made once and never destroyed: the peer thread serves until the process ends.
    static orvane::fuzz::SocketPair pair;
    static ScriptedModule& module = *new ScriptedModule(pair.ends[1]);
    static const int32_t skt = [] {
        char address[] = "127.0.0.1";
        OrvaneCmd entry(address, 9999);
        entry.skt = pair.ends[0];
        entry.connected = true;
        cmdList->add_Socket_Obj(entry);
        entry.skt = -1;  // the list's copy owns the connection
        return pair.ends[0];
    }();

    // The first byte picks the export, the second an index for the indexed ones; the
    // replies are the lines of the rest.
    orvane::fuzz::Input input(data, size);
    const uint8_t command = input.Byte();
    const int32_t index = static_cast<int8_t>(input.Byte()) % 10;
    std::deque<std::string> replies;
    std::string rest = input.Rest();
    for (size_t at = 0; at <= rest.size();) {
        const size_t end = rest.find('\n', at);
        replies.push_back(rest.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    module.Script(replies);

    int16_t a = 0, b = 0, c = 0, d = 0, e = 0;
    int32_t rate = 0;
    uint32_t count = 0;
    float gain = 0.0f, values[8] = {};
    uint8_t bitsA[4] = {}, bitsB[4] = {};
    // One export per input: some pause between their commands, as the module needs.
    switch (command % 16) {
        case 0:
            GetScanParam(skt, &a, &b, &c, &rate, &count, &d, &e);
            break;
        case 1:
            GetRMSParam(skt, &a, &b);
            break;
        case 2:
            GetMiddleCnt(skt, &count);
            break;
        case 3:
            GetExtDevGain(skt, index, &gain);
            break;
        case 4:
            ReadGainOffset(skt, index, &a, &b);
            break;
        case 5:
            ReadAI(skt, values);
            break;
        case 6:
            ReadDIO(skt, &a, &b, bitsA, bitsB);
            break;
        case 7:
            GetTotalReadCnt(skt, &count);
            break;
        case 8:
            SetScanParam(skt, 8, 0, 0, 1000, 0, 0, 0);
            break;
        case 9:
            SetRMSParam(skt, 1, 2);
            break;
        case 10:
            SetMiddleCnt(skt, 42);
            break;
        case 11:
            SetExtDevGain(skt, index, 1.5f);
            break;
        case 12:
            WriteDO(skt, 0x5A);
            break;
        case 13:
            WriteDOBit(skt, index, true);
            break;
        case 14:
            StartQuelmScan(skt);
            break;
        default:
            StopQuelmScan(skt);
            break;
    }
    return 0;
}
