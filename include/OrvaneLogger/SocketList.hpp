// SocketList<T> and tcpNode<T>: the singly linked lists of connection entries. A node holds
// its own copy of the entry, first in the node, so the address of a node's entry is the
// address of the node. Both instances (OrvaneLogger and OrvaneCmd entries) are exported.
//
// The lists take no lock: the host adds and removes connections only while no other
// exported function runs on another thread.
#pragma once

#include <cstdint>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/orvane_export.h"

template <class T>
class tcpNode {
public:
    T entry;           // the node's own copy of the entry
    tcpNode<T>* next;  // the following node, or none

    tcpNode();
    ~tcpNode();
    tcpNode<T>& operator=(const tcpNode<T>& other);
};

template <class T>
class SocketList {
public:
    tcpNode<T>* head;  // first node, none when the list is empty
    tcpNode<T>* tail;  // last node, none when the list is empty

    SocketList();
    // Copies the two pointers: safe for a list assigned to itself.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
    SocketList<T>& operator=(const SocketList<T>& other);

    // Appends a copy of the entry; returns the number of nodes afterwards.
    uint32_t add_Socket_Obj(T& entry);
    // Removes the first node with the entry's ip and port; returns the nodes left (0 when
    // none matched).
    uint32_t remove_Socket_Obj(T& entry);
    // The entry of the first node with this socket, or none.
    T* get_Socket_Obj(int32_t socket);
    // The entry of the first node with this address text and port, or none.
    T* get_Socket_Obj(char* const address, int32_t port);
    void print();
    void clearAll();

private:
    tcpNode<T>* getnode();
    void insert_node(tcpNode<T>* after, T& entry);
    void delete_node(tcpNode<T>* node);
    tcpNode<T>* find_node(T& entry);
    uint32_t length();
    void freenode(tcpNode<T>* node);
};

extern template class ORVANE_EXPORT tcpNode<OrvaneLogger>;
extern template class ORVANE_EXPORT tcpNode<OrvaneCmd>;
extern template class ORVANE_EXPORT SocketList<OrvaneLogger>;
extern template class ORVANE_EXPORT SocketList<OrvaneCmd>;
