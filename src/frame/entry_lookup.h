// Finding entries by socket: the first entry of the list, counted from its head, whose
// socket equals the argument. Every module function finds its connection this way.
#pragma once

#include "OrvaneLogger/frame.hpp"

namespace orvane {

inline OrvaneCmd* FindCmd(int32_t socket) {
    return cmdList != nullptr ? cmdList->get_Socket_Obj(socket) : nullptr;
}

inline OrvaneLogger* FindData(int32_t socket) {
    return dataList != nullptr ? dataList->get_Socket_Obj(socket) : nullptr;
}

}  // namespace orvane
