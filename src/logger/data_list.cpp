// The list of data entries, dataList's type: compiled and exported with the entry it holds.
#include "frame/socket_list_code.h"

template class tcpNode<OrvaneLogger>;
template class SocketList<OrvaneLogger>;
