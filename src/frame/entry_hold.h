// Calls on the connection entries from any number of host threads. Every module function
// holds the entry it works on for the length of the call:
//
// * The entry is found by socket under the registry lock, the one lock of the two lists,
//   and counted as held. A removal makes the entry unfindable first and then waits until
//   nobody holds it before it destroys it, so no call works on an entry that another call
//   frees.
// * A serialized hold also takes the entry's call lock: calls on one entry run one after
//   the other (two StopLogger, a StartLogger during a StopLogger, two commands on one
//   connection), while calls on different entries run at once. A call may hold a data
//   entry and then its command entry (StartLogger, StopLogger), never the other way round,
//   and the registry lock is only ever held for a lookup or a change of a list, never while
//   a call lock is awaited: holds cannot wait on each other in a circle. The call lock may
//   be taken again by the thread that holds it (StartLogger runs SetScanParam on the
//   command entry it holds).
// * A shared hold only keeps the entry alive: reading the received count never waits for
//   a StopLogger or a command.
//
// The lists' own exported members take no lock: a host that walks or changes the lists
// itself does so while no module function runs.
#pragma once

#include <cstdint>
#include <memory>

#include "OrvaneLogger/frame.hpp"

namespace orvane {

struct EntryGate;

enum class HoldKind { kSerialized, kShared };

// The registry lock for the scope of the object. It may be taken again by the thread that
// holds it.
class RegistryLock {
public:
    RegistryLock();
    ~RegistryLock();
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
};

// The part of a hold that does not depend on the entry's type.
class GateHold {
public:
    GateHold() = default;
    ~GateHold() { Leave(); }
    GateHold(const GateHold&) = delete;
    GateHold& operator=(const GateHold&) = delete;

protected:
    // Called under the registry lock with `entry` found in its list: counts the hold.
    // False when the entry is being removed.
    bool Enter(const void* entry);
    // Takes the call lock, outside the registry lock. False (and the hold given up) when
    // the entry began to be removed meanwhile.
    bool Serialize();
    void Leave();

private:
    std::shared_ptr<EntryGate> gate_;
    bool serialized_ = false;
};

template <class T>
SocketList<T>* ListOf();
template <>
inline SocketList<OrvaneCmd>* ListOf<OrvaneCmd>() {
    return cmdList;
}
template <>
inline SocketList<OrvaneLogger>* ListOf<OrvaneLogger>() {
    return dataList;
}

// The entry of its list with this socket (the first from the head), held for the scope of
// the object; empty when there is none.
template <class T>
class EntryHold : public GateHold {
public:
    explicit EntryHold(int32_t socket, HoldKind kind = HoldKind::kSerialized) {
        T* found = nullptr;
        {
            RegistryLock lock;
            SocketList<T>* list = ListOf<T>();
            found = list != nullptr ? list->get_Socket_Obj(socket) : nullptr;
            if (found == nullptr || !Enter(found)) return;
        }
        if (kind == HoldKind::kSerialized && !Serialize()) return;
        entry_ = found;
    }

    T* get() const { return entry_; }
    T* operator->() const { return entry_; }
    T& operator*() const { return *entry_; }
    explicit operator bool() const { return entry_ != nullptr; }

private:
    T* entry_ = nullptr;
};

using CmdHold = EntryHold<OrvaneCmd>;
using DataHold = EntryHold<OrvaneLogger>;

// Called under the registry lock (held once) for an entry found in its list: makes it
// unfindable for new holds and waits until every hold on it has ended. False when another
// removal of it is already under way.
bool RetireEntry(const void* entry, RegistryLock& lock);

// Takes the node that holds `entry` out of the list without destroying it; nullptr when
// the entry is in no node of the list. Called under the registry lock.
template <class T>
tcpNode<T>* UnlinkNode(SocketList<T>& list, const T& entry) {
    tcpNode<T>* before = nullptr;
    for (tcpNode<T>* node = list.head; node != nullptr; before = node, node = node->next) {
        if (&node->entry != &entry) continue;
        if (before != nullptr) {
            before->next = node->next;
        } else {
            list.head = node->next;
        }
        if (list.tail == node) list.tail = before;
        node->next = nullptr;
        return node;
    }
    return nullptr;
}

// Removes the first entry with this socket from its list once nobody holds it, and
// destroys it. The entry is unfindable and out of the list before the registry lock is let
// go; it is destroyed (its acquisition thread joined, its files and socket closed) outside
// the lock, so a removal that waits for a slow disk holds no call on another entry. False
// when there is none.
template <class T>
bool RemoveEntry(int32_t socket) {
    tcpNode<T>* node = nullptr;
    {
        RegistryLock lock;
        SocketList<T>* list = ListOf<T>();
        T* found = list != nullptr ? list->get_Socket_Obj(socket) : nullptr;
        if (found == nullptr || !RetireEntry(found, lock)) return false;
        node = UnlinkNode(*list, *found);
    }
    delete node;
    return node != nullptr;
}

}  // namespace orvane
