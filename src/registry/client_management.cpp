// Client management: open, remove and print the connections of the two lists.
#include <cstdio>
#include <cstring>

#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "OrvaneLogger/protocol.hpp"
#include "command/cmd_entry.h"
#include "frame/connect_timeout.h"
#include "frame/entry_hold.h"
#include "frame/entry_lookup.h"
#include "frame/hires_timer.h"
#include "frame/last_error.h"
#include "logger/logger_entry.h"
#include "registry/entry_factory.h"
#include "registry/identity_query.h"

namespace {

// Steps shared by both adds. Returns the stored entry (nullptr when nothing is stored)
// and the result for the caller in `result`.
// An entry's address field holds 255 characters and a terminator.
constexpr size_t kAddressSize = sizeof(OrvaneCmd::ip);
static_assert(sizeof(OrvaneLogger::ip) == kAddressSize, "both entries hold the same address");

// The host's address in a buffer of the entries' size, since the list and the entries take
// modifiable text; false (with the reason recorded) when there is none or it is too long.
bool CopyAddress(const char* address, char (&copy)[kAddressSize]) {
    if (address == nullptr) {
        orvane::RecordFailure(ORVANE_ERROR_ARGUMENT, "the address is NULL");
        return false;
    }
    const size_t length = strnlen(address, kAddressSize);
    if (length == kAddressSize) {
        orvane::RecordFailure(ORVANE_ERROR_ARGUMENT,
                              "the address is longer than %zu characters: \"%.32s...\"",
                              kAddressSize - 1, address);
        return false;
    }
    std::memcpy(copy, address, length + 1);
    return true;
}

// `connectMs` is the connect limit of the connection (less than 0: the process-wide one).
template <class T>
T* AddClient(SocketList<T>* list, const char* hostAddress, int32_t port, int32_t connectMs,
             int32_t* result) {
    *result = -1;
    char address[kAddressSize];
    if (!CopyAddress(hostAddress, address)) return nullptr;
    if (list == nullptr) {
        orvane::RecordFailure(ORVANE_ERROR_RESOURCE, "the library's connection lists are missing");
        return nullptr;
    }
    {
        // The lists change under the registry lock; a new connection is opened outside it,
        // so that a slow connect holds no other call.
        orvane::RegistryLock lock;
        T* found = list->get_Socket_Obj(address, port);
        if (found != nullptr && found->connected) {
            *result = found->skt;
            return nullptr;  // nothing new: no connection opened, no identity query
        }
        if (found != nullptr) {
            // An entry that the host stored itself: connect it in place.
            found->skt = orvane::OpenTcpWithin(found->ip, found->port, connectMs);
            *result = found->skt;
            if (found->skt < 0) return nullptr;
            found->connected = true;
            return found;
        }
    }
    T* fresh = orvane::MakeEntry<T>(address, port);
    if (fresh == nullptr) {
        orvane::RecordFailure(ORVANE_ERROR_RESOURCE, "no memory for the connection to %s:%ld",
                              address, static_cast<long>(port));
        return nullptr;
    }
    fresh->skt = orvane::OpenTcpWithin(fresh->ip, fresh->port, connectMs);
    if (fresh->skt < 0) {
        orvane::DiscardEntry(fresh, [](T& e) { orvane::ReleaseShared(e); });
        return nullptr;
    }
    fresh->connected = true;
    const int32_t socket = fresh->skt;
    T* stored = nullptr;
    {
        orvane::RegistryLock lock;
        T* raced = list->get_Socket_Obj(fresh->ip, fresh->port);
        if (raced != nullptr && raced->connected) {
            // Another thread added the module meanwhile: its entry stands.
            orvane::DiscardEntry(fresh, [](T& e) { orvane::ReleaseShared(e); });
            CloseTcp(socket);
            *result = raced->skt;
            return nullptr;
        }
        list->add_Socket_Obj(*fresh);
        // The copy is found by its address and port, which no other entry has.
        stored = list->get_Socket_Obj(fresh->ip, fresh->port);
    }
    orvane::DiscardEntry(fresh, [](T& e) { orvane::ReleaseShared(e); });
    if (stored == nullptr) {
        // No memory for the node: close what was opened; the list is unchanged.
        CloseTcp(socket);
        orvane::RecordFailure(ORVANE_ERROR_RESOURCE, "no memory for the connection to %s:%ld",
                              address, static_cast<long>(port));
        return nullptr;
    }
    *result = socket;
    return stored;
}

// A removal waits until no other call holds the entry, then destroys it (which stops its
// acquisition and closes its socket).
template <class T>
bool RemoveClient(int32_t socket, const char* kind) {
    if (orvane::RemoveEntry<T>(socket)) return true;
    orvane::RecordFailure(ORVANE_ERROR_NO_CONNECTION, "no %s connection has socket %ld", kind,
                          static_cast<long>(socket));
    return false;
}

// A connect limit given with the connection: 0 to the longest the process-wide one takes.
bool ConnectLimitValid(const char* function, int32_t connectTimeoutMs) {
    if (connectTimeoutMs >= 0 && connectTimeoutMs <= orvane::kMaxConnectTimeoutMs) return true;
    orvane::RecordFailure(
        ORVANE_ERROR_ARGUMENT, "%s: connect time-out %ld ms is outside 0 to %ld ms", function,
        static_cast<long>(connectTimeoutMs), static_cast<long>(orvane::kMaxConnectTimeoutMs));
    return false;
}

int32_t AddData(const char* address, int32_t port, int32_t connectMs) {
    int32_t result = -1;
    AddClient(dataList, address, port, connectMs, &result);
    return result;
}

int32_t AddCmd(const char* address, int32_t port, int32_t connectMs) {
    int32_t result = -1;
    if (AddClient(cmdList, address, port, connectMs, &result) == nullptr) return result;
    // The new entry, held while its identity is read: another thread may remove it.
    orvane::CmdHold stored(result);
    if (!stored) return result;
    // Its reopens connect within the same limit.
    if (stored->timer) stored->timer->connectTimeoutMs = connectMs;
    // The identity is asked on a second, short connection to the identity port, whatever port
    // the command connection uses. Its outcome does not change the result, nor the record
    // of the last failure: a module without an identity is no failure of the add.
    char kept[orvane::kFailureTextSize];
    const int32_t keptCode = orvane::CopyLastFailure(kept, sizeof kept);
    const int32_t identity =
        orvane::OpenTcpWithin(stored->ip, orvane::protocol::kIdentityPort, connectMs);
    if (identity >= 0) {
        orvane::QueryIdentity(identity, *stored);
        CloseTcp(identity);
    } else {
        orvane::RecordFailure(keptCode, "%s", kept);
    }
    return result;
}

}  // namespace

int32_t AddDataClient(const char* address, int32_t port) {
    return AddData(address, port, -1);
}

int32_t AddCmdClient(const char* address, int32_t port) {
    return AddCmd(address, port, -1);
}

int32_t AddDataClientWithin(const char* address, int32_t port, int32_t connectTimeoutMs) {
    if (!ConnectLimitValid("AddDataClientWithin", connectTimeoutMs)) return -1;
    return AddData(address, port, connectTimeoutMs);
}

int32_t AddCmdClientWithin(const char* address, int32_t port, int32_t connectTimeoutMs) {
    if (!ConnectLimitValid("AddCmdClientWithin", connectTimeoutMs)) return -1;
    return AddCmd(address, port, connectTimeoutMs);
}

bool RemoveDataClient(int32_t skt) {
    return RemoveClient<OrvaneLogger>(skt, "data");
}

bool RemoveCmdClient(int32_t skt) {
    return RemoveClient<OrvaneCmd>(skt, "command");
}

void Show() {
    orvane::RegistryLock lock;
    if (cmdList != nullptr) cmdList->print();
    if (dataList != nullptr) dataList->print();
}

void Test(int32_t list, int32_t socket) {
    if (list == orvane::protocol::kCommandPort) {
        const orvane::CmdHold entry(socket, orvane::HoldKind::kShared);
        if (!entry) {
            std::printf("not cmd Logger found\n");
        } else {
            std::printf("cmd Logger ip %s, port %d, skt %d \n", entry->ip, entry->port, entry->skt);
        }
        return;
    }
    const orvane::DataHold entry(socket, orvane::HoldKind::kShared);
    if (!entry) {
        std::printf("not orvaneData Logger found\n");
    } else {
        std::printf("data Logger ip %s, port %d, skt %d \n", entry->ip, entry->port, entry->skt);
    }
}
