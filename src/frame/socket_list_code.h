// SocketList<T> and tcpNode<T>: singly linked lists that own their nodes, each node a
// full copy of the entry that was added. The code is generic; each kind of entry's layer
// compiles and exports the instance for its entry (command/command_list.cpp,
// logger/data_list.cpp), so that the list of an entry never calls above that entry's layer.
#pragma once

#include "OrvaneLogger/SocketList.hpp"

#include <cstdio>
#include <cstring>
#include <new>

template <class T>
tcpNode<T>::tcpNode() : entry(), next(nullptr) {}

// Destroying a node is destroying its entry: the entry's destructor logs, stops what it
// runs and closes its socket.
template <class T>
tcpNode<T>::~tcpNode() = default;

template <class T>
tcpNode<T>& tcpNode<T>::operator=(const tcpNode<T>& other) {
    if (this != &other) {
        entry = other.entry;
        next = other.next;
    }
    return *this;
}

template <class T>
SocketList<T>::SocketList() : head(nullptr), tail(nullptr) {
    clearAll();
}

// Copies the two pointers only: both list objects then walk the same nodes (a list assigned
// to itself keeps its own two).
template <class T>
// NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
SocketList<T>& SocketList<T>::operator=(const SocketList<T>& other) {
    head = other.head;
    tail = other.tail;
    return *this;
}

template <class T>
tcpNode<T>* SocketList<T>::getnode() {
    tcpNode<T>* node = new (std::nothrow) tcpNode<T>();
    if (node == nullptr) {
        std::printf("Out Memory \n");
        return nullptr;
    }
    node->next = nullptr;
    return node;
}

// Without memory for a node nothing is added: the list stays as it was and the count
// returned is the unchanged one.
template <class T>
uint32_t SocketList<T>::add_Socket_Obj(T& entry) {
    if (head == nullptr) {
        tcpNode<T>* node = getnode();
        if (node != nullptr) {
            node->entry = entry;
            node->next = nullptr;
            head = node;
            tail = node;
        }
    } else {
        tcpNode<T>* before = tail;
        insert_node(tail, entry);
        if (before->next != nullptr) tail = before->next;
    }
    return length();
}

template <class T>
void SocketList<T>::insert_node(tcpNode<T>* after, T& entry) {
    tcpNode<T>* node = getnode();
    if (node == nullptr) return;
    node->entry = entry;
    node->next = nullptr;
    if (after == nullptr) {
        node->next = head;
        head = node;
    } else {
        node->next = after->next;
        after->next = node;
    }
}

template <class T>
uint32_t SocketList<T>::remove_Socket_Obj(T& entry) {
    tcpNode<T>* node = find_node(entry);
    if (node == nullptr) return 0;
    if (length() == 1) {
        delete_node(node);
        tail = nullptr;
    } else if (node->next != nullptr) {
        delete_node(node);
    } else {
        tcpNode<T>* before = head;
        while (before->next != node) before = before->next;
        delete_node(node);
        tail = before;
    }
    return length();
}

template <class T>
void SocketList<T>::delete_node(tcpNode<T>* node) {
    if (node == head) {
        head = node->next;
    } else {
        tcpNode<T>* before = head;
        while (before != nullptr && before->next != node) before = before->next;
        if (before == nullptr) return;  // not a node of this list: leave it alone
        before->next = node->next;
    }
    freenode(node);
}

template <class T>
tcpNode<T>* SocketList<T>::find_node(T& entry) {
    for (tcpNode<T>* node = head; node != nullptr; node = node->next) {
        if (std::strcmp(node->entry.ip, entry.ip) == 0 && node->entry.port == entry.port) {
            return node;
        }
    }
    return nullptr;
}

template <class T>
T* SocketList<T>::get_Socket_Obj(int32_t socket) {
    for (tcpNode<T>* node = head; node != nullptr; node = node->next) {
        if (node->entry.skt == socket) return &node->entry;
    }
    return nullptr;
}

template <class T>
T* SocketList<T>::get_Socket_Obj(char* const address, int32_t port) {
    if (address == nullptr) return nullptr;
    for (tcpNode<T>* node = head; node != nullptr; node = node->next) {
        if (std::strcmp(node->entry.ip, address) == 0 && node->entry.port == port) {
            return &node->entry;
        }
    }
    return nullptr;
}

template <class T>
uint32_t SocketList<T>::length() {
    uint32_t count = 0;
    for (tcpNode<T>* node = head; node != nullptr; node = node->next) ++count;
    return count;
}

template <class T>
void SocketList<T>::freenode(tcpNode<T>* node) {
    delete node;
}

template <class T>
void SocketList<T>::print() {
    std::printf("list length %lu \n", static_cast<unsigned long>(length()));
    for (tcpNode<T>* node = head; node != nullptr; node = node->next) {
        std::printf("print ip %s, port %d, skt %d \n", node->entry.ip, node->entry.port,
                    node->entry.skt);
    }
}

template <class T>
void SocketList<T>::clearAll() {
    while (head != nullptr) {
        tcpNode<T>* node = head;
        head = node->next;
        freenode(node);
    }
    head = nullptr;
    tail = nullptr;
}
