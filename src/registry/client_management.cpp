// Client management: open, remove and print the connections of the two lists.
#include <cstdio>

#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "OrvaneLogger/protocol.hpp"
#include "command/cmd_entry.h"
#include "frame/entry_hold.h"
#include "logger/logger_entry.h"
#include "registry/entry_factory.h"
#include "registry/identity_query.h"

namespace {

// Steps shared by both adds. Returns the socket of the stored entry (-1 when nothing is
// stored) and in `opened` whether this call opened it. The lists change under the registry
// lock; the connection is opened outside it, so that a slow connect holds no other call.
template <class T>
int32_t AddClient(char* address, int32_t port, bool* opened) {
    *opened = false;
    SocketList<T>* list = orvane::ListOf<T>();
    if (list == nullptr || address == nullptr) return -1;
    {
        orvane::RegistryLock lock;
        T* found = list->get_Socket_Obj(address, port);
        if (found != nullptr && found->connected) return found->skt;  // nothing new
        if (found != nullptr) {
            // An entry that the host stored itself: connect it in place.
            found->skt = OpenTcp(found->ip, found->port);
            if (found->skt < 0) return found->skt;
            found->connected = true;
            *opened = true;
            return found->skt;
        }
    }
    T* fresh = orvane::MakeEntry<T>(address, port);
    if (fresh == nullptr) return -1;
    fresh->skt = OpenTcp(fresh->ip, fresh->port);
    if (fresh->skt < 0) {
        orvane::DiscardEntry(fresh, [](T& e) { orvane::ReleaseShared(e); });
        return -1;
    }
    fresh->connected = true;
    const int32_t socket = fresh->skt;
    int32_t result = -1;
    {
        orvane::RegistryLock lock;
        T* raced = list->get_Socket_Obj(fresh->ip, fresh->port);
        if (raced != nullptr && raced->connected) {
            // Another thread added the module meanwhile: its entry stands.
            result = raced->skt;
        } else {
            list->add_Socket_Obj(*fresh);
            // The copy is found by its address and port, which no other entry has.
            if (list->get_Socket_Obj(fresh->ip, fresh->port) != nullptr) {
                result = socket;
                *opened = true;
            }
        }
    }
    orvane::DiscardEntry(fresh, [](T& e) { orvane::ReleaseShared(e); });
    // Not stored (no memory for the node, or another add won): close what was opened.
    if (!*opened) CloseTcp(socket);
    return result;
}

}  // namespace

int32_t AddDataClient(char* address, int32_t port) {
    bool opened = false;
    return AddClient<OrvaneLogger>(address, port, &opened);
}

int32_t AddCmdClient(char* address, int32_t port) {
    bool opened = false;
    const int32_t result = AddClient<OrvaneCmd>(address, port, &opened);
    if (!opened) return result;
    // The identity is asked on a second, short connection to the identity port, whatever port
    // the command connection uses. Its outcome does not change the result.
    orvane::CmdHold stored(result);
    if (!stored) return result;
    const int32_t identity = OpenTcp(stored->ip, orvane::protocol::kIdentityPort);
    if (identity >= 0) {
        orvane::QueryIdentity(identity, *stored);
        CloseTcp(identity);
    }
    return result;
}

// A removal waits until no other call holds the entry, then destroys it (which stops its
// acquisition and closes its socket).
bool RemoveDataClient(int32_t skt) {
    return orvane::RemoveEntry<OrvaneLogger>(skt);
}

bool RemoveCmdClient(int32_t skt) {
    return orvane::RemoveEntry<OrvaneCmd>(skt);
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
