// The list of command entries, cmdList's type: compiled and exported with the entry it holds.
#include "frame/socket_list_code.h"

template class tcpNode<OrvaneCmd>;
template class SocketList<OrvaneCmd>;
