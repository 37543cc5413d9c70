// Client management: open, remove and print the connections of the two lists.
#include <cstdio>

#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "OrvaneLogger/protocol.hpp"
#include "command/cmd_entry.h"
#include "frame/entry_lookup.h"
#include "logger/logger_entry.h"
#include "registry/entry_factory.h"
#include "registry/identity_query.h"

namespace {

// Steps shared by both adds. Returns the stored entry (nullptr when nothing is stored)
// and the result for the caller in `result`.
template <class T>
T* AddClient(SocketList<T>* list, char* address, int32_t port, int32_t* result) {
    *result = -1;
    if (list == nullptr || address == nullptr) return nullptr;
    T* found = list->get_Socket_Obj(address, port);
    if (found != nullptr && found->connected) {
        *result = found->skt;
        return nullptr;  // nothing new: no connection opened, no identity query
    }
    if (found != nullptr) {
        // An entry that the host stored itself: connect it in place.
        found->skt = OpenTcp(found->ip, found->port);
        *result = found->skt;
        if (found->skt < 0) return nullptr;
        found->connected = true;
        return found;
    }
    T* fresh = orvane::MakeEntry<T>(address, port);
    if (fresh == nullptr) return nullptr;
    fresh->skt = OpenTcp(fresh->ip, fresh->port);
    if (fresh->skt < 0) {
        orvane::DiscardEntry(fresh, [](T& e) { orvane::ReleaseShared(e); });
        return nullptr;
    }
    fresh->connected = true;
    const int32_t socket = fresh->skt;
    list->add_Socket_Obj(*fresh);
    // The copy is found by its address and port, which no other entry has (checked above).
    T* stored = list->get_Socket_Obj(fresh->ip, fresh->port);
    orvane::DiscardEntry(fresh, [](T& e) { orvane::ReleaseShared(e); });
    if (stored == nullptr) {
        // No memory for the node: close what was opened; the list is unchanged.
        CloseTcp(socket);
        return nullptr;
    }
    *result = socket;
    return stored;
}

template <class T>
bool RemoveClient(SocketList<T>* list, int32_t socket) {
    T* entry = list != nullptr ? list->get_Socket_Obj(socket) : nullptr;
    if (entry == nullptr) return false;
    list->remove_Socket_Obj(*entry);
    return true;
}

}  // namespace

int32_t AddDataClient(char* address, int32_t port) {
    int32_t result = -1;
    AddClient(dataList, address, port, &result);
    return result;
}

int32_t AddCmdClient(char* address, int32_t port) {
    int32_t result = -1;
    OrvaneCmd* stored = AddClient(cmdList, address, port, &result);
    if (stored == nullptr) return result;
    // The identity is asked on a second, short connection to the identity port, whatever port
    // the command connection uses. Its outcome does not change the result.
    const int32_t identity = OpenTcp(stored->ip, orvane::protocol::kIdentityPort);
    if (identity >= 0) {
        orvane::QueryIdentity(identity, *stored);
        CloseTcp(identity);
    }
    return result;
}

bool RemoveDataClient(int32_t skt) {
    return RemoveClient(dataList, skt);
}

bool RemoveCmdClient(int32_t skt) {
    return RemoveClient(cmdList, skt);
}

void Show() {
    if (cmdList != nullptr) cmdList->print();
    if (dataList != nullptr) dataList->print();
}

void Test(int32_t list, int32_t socket) {
    if (list == orvane::protocol::kCommandPort) {
        const OrvaneCmd* entry = orvane::FindCmd(socket);
        if (entry == nullptr) {
            std::printf("not cmd Logger found\n");
        } else {
            std::printf("cmd Logger ip %s, port %d, skt %d \n", entry->ip, entry->port, entry->skt);
        }
        return;
    }
    const OrvaneLogger* entry = orvane::FindData(socket);
    if (entry == nullptr) {
        std::printf("not orvaneData Logger found\n");
    } else {
        std::printf("data Logger ip %s, port %d, skt %d \n", entry->ip, entry->port, entry->skt);
    }
}
