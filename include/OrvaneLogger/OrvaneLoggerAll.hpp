// Everything the library exports, for C++ hosts.
#pragma once

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/SocketList.hpp"
#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "OrvaneLogger/protocol.hpp"
#include "OrvaneLogger/util.hpp"
