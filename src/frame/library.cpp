// The two global connection lists, as every module function finds them. They are made and
// emptied at load and unload by the registry (registry/library.cpp), the layer that knows
// both kinds of entry; here they are only pointers, so that the command and logger layers
// can look their entries up without calling upward.
#include "OrvaneLogger/frame.hpp"

SocketList<OrvaneLogger>* dataList = nullptr;
SocketList<OrvaneCmd>* cmdList = nullptr;
int32_t nLinkedList = 0;
