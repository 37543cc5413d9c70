// The library's exported building blocks with C++ (decorated) names: the global connection
// lists, the registry printers, the diagnostic log and the TCP socket helpers.
#pragma once

#include <cstdint>

#include "OrvaneLogger/SocketList.hpp"
#include "OrvaneLogger/orvane_export.h"

// The data and command connections. Made once when the library is loaded, emptied (never
// freed) when it is unloaded.
ORVANE_EXPORT extern SocketList<OrvaneLogger>* dataList;
ORVANE_EXPORT extern SocketList<OrvaneCmd>* cmdList;
// Offered to the host; the library itself never reads or writes it.
ORVANE_EXPORT extern int32_t nLinkedList;

// Prints cmdList, then dataList, to standard output.
ORVANE_EXPORT void Show();
// Prints the entry with this socket: of cmdList when `list` is 9999, else of dataList.
ORVANE_EXPORT void Test(int32_t list, int32_t socket);

// Appends one time-stamped line "<time>:: <label> ==> <message>" to the diagnostic log
// "D:\Debug\execption.txt". A missing folder drops the line silently.
ORVANE_EXPORT void Log(char* const label, char* const message);

// TCP socket helpers. A socket is an int32; -1 stands for no socket or failure.
ORVANE_EXPORT int32_t OpenTcp(char* address, int32_t port);
ORVANE_EXPORT void CloseTcp(int32_t socket);
ORVANE_EXPORT bool IsDataAvailable(int32_t socket);
ORVANE_EXPORT bool IsConnected(int32_t socket);
ORVANE_EXPORT int32_t ReadChar(int32_t socket, char* const buffer, int32_t size);
ORVANE_EXPORT int32_t ReadShort(int32_t socket, int16_t* const buffer, int32_t count);
ORVANE_EXPORT int32_t ReadLong(int32_t socket, int32_t* const buffer, int32_t count);
ORVANE_EXPORT int32_t ReadFloat(int32_t socket, char* const buffer, int32_t count);
ORVANE_EXPORT int32_t WriteChar(int32_t socket, char* const data, int32_t length);
ORVANE_EXPORT int32_t WriteShort(int32_t socket, int16_t* const data, int32_t count);
ORVANE_EXPORT int32_t WriteLong(int32_t socket, int32_t* const data, int32_t count);
ORVANE_EXPORT int32_t WriteFloat(int32_t socket, char* const data, int32_t count);

// Name-service exports: they do nothing and leave their out-parameters as they are.
ORVANE_EXPORT void GetFullPathNameW(char* const path);
ORVANE_EXPORT void GetHostIPByName(char* name, char* address);
ORVANE_EXPORT void GetHostNameByIP(char* address, char* name);
ORVANE_EXPORT void GetServiceNameByPort(int32_t port, char* protocol, char* name);
ORVANE_EXPORT void GetServicePortByName(char* name, char* protocol, uint16_t* port);
ORVANE_EXPORT void Ipconfig(char* address, char* mask);
