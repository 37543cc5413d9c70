// The layout of what hosts read in place: the connection entries, the list nodes that hold
// them and the two lists, reached through the exported dataList and cmdList. Hosts built by
// other compilers, and the Python package, find a field at a fixed offset, so these offsets
// are part of the interface: one table, per ABI, that the library's build checks against the
// classes (a field that moves, widens or changes its type stops the build), that the
// entries' field lists are made from, and that the layout tests and the Python package read.
//
// Each table is a list macro: ROW(class, field, type, System V offset, System V size, Win64
// offset, Win64 size) per field, in declaration order, in bytes; "System V" is the x86-64
// System V ABI (Linux), "Win64" the 64-bit Windows ABI (the MinGW-w64 DLL). SIZE(class, System
// V size, Win64 size) gives each class's whole size. A field added to an entry gets its row
// here, at its place, with the offsets of both ABIs (the layout tests check that each column
// lays the rows out one after the other, as the compilers do).
#pragma once

// The tables keep their columns for the reader.
// clang-format off

// OrvaneCmd: a command connection (cmdList).
#define ORVANE_LAYOUT_ORVANECMD(ROW) \
    ROW(OrvaneCmd,             ip,             char[256],                       0,   256,      0,   256) \
    ROW(OrvaneCmd,             port,           int32_t,                       256,     4,    256,     4) \
    ROW(OrvaneCmd,             skt,            int32_t,                       260,     4,    260,     4) \
    ROW(OrvaneCmd,             connected,      bool,                          264,     1,    264,     1) \
    ROW(OrvaneCmd,             gainCode,       int16_t[8],                    266,    16,    266,    16) \
    ROW(OrvaneCmd,             offsetCode,     int16_t[8],                    282,    16,    282,    16) \
    ROW(OrvaneCmd,             sampleRate,     int32_t,                       300,     4,    300,     4) \
    ROW(OrvaneCmd,             trigMode,       int32_t,                       304,     4,    304,     4) \
    ROW(OrvaneCmd,             gain,           int32_t,                       308,     4,    308,     4) \
    ROW(OrvaneCmd,             chCnt,          int32_t,                       312,     4,    312,     4) \
    ROW(OrvaneCmd,             targetCnt,      uint32_t,                      316,     4,    316,     4) \
    ROW(OrvaneCmd,             middleCnt,      uint32_t,                      320,     4,    320,     4) \
    ROW(OrvaneCmd,             scanConfigured, bool,                          324,     1,    324,     1) \
    ROW(OrvaneCmd,             scanMode,       int32_t,                       328,     4,    328,     4) \
    ROW(OrvaneCmd,             acqMode,        int32_t,                       332,     4,    332,     4) \
    ROW(OrvaneCmd,             folderMode,     int32_t,                       336,     4,    336,     4) \
    ROW(OrvaneCmd,             moduleId,       uint16_t,                      340,     2,    340,     2) \
    ROW(OrvaneCmd,             moduleName,     char[26],                      342,    26,    342,    26) \
    ROW(OrvaneCmd,             extGain,        float[8],                      368,    32,    368,    32) \
    ROW(OrvaneCmd,             rmsDT,          int16_t,                       400,     2,    400,     2) \
    ROW(OrvaneCmd,             rmsPF,          int16_t,                       402,     2,    402,     2) \
    ROW(OrvaneCmd,             timer,          Shared<HiResTimer>,            408,     8,    408,     8)

// OrvaneLogger: a data connection and its acquisition (dataList).
#define ORVANE_LAYOUT_ORVANELOGGER(ROW) \
    ROW(OrvaneLogger,          ip,             char[256],                       0,   256,      0,   256) \
    ROW(OrvaneLogger,          port,           int32_t,                       256,     4,    256,     4) \
    ROW(OrvaneLogger,          skt,            int32_t,                       260,     4,    260,     4) \
    ROW(OrvaneLogger,          connected,      bool,                          264,     1,    264,     1) \
    ROW(OrvaneLogger,          fileTag,        char[291],                     265,   291,    265,   291) \
    ROW(OrvaneLogger,          sampleRate,     int32_t,                       556,     4,    556,     4) \
    ROW(OrvaneLogger,          trigMode,       int32_t,                       560,     4,    560,     4) \
    ROW(OrvaneLogger,          gain,           int32_t,                       564,     4,    564,     4) \
    ROW(OrvaneLogger,          chCnt,          int32_t,                       568,     4,    568,     4) \
    ROW(OrvaneLogger,          scanMode,       int32_t,                       572,     4,    572,     4) \
    ROW(OrvaneLogger,          acqMode,        int32_t,                       576,     4,    576,     4) \
    ROW(OrvaneLogger,          fileOpened,     bool,                          580,     1,    580,     1) \
    ROW(OrvaneLogger,          targetCnt,      uint32_t,                      584,     4,    584,     4) \
    ROW(OrvaneLogger,          totalRead,      std::atomic<uint32_t>,         588,     4,    588,     4) \
    ROW(OrvaneLogger,          continuous,     bool,                          592,     1,    592,     1) \
    ROW(OrvaneLogger,          noDataTimeout,  int32_t,                       596,     4,    596,     4) \
    ROW(OrvaneLogger,          hasData,        bool,                          600,     1,    600,     1) \
    ROW(OrvaneLogger,          fileMinutes,    int32_t,                       604,     4,    604,     4) \
    ROW(OrvaneLogger,          fileTimer,      Shared<HiResTimer>,            608,     8,    608,     8) \
    ROW(OrvaneLogger,          rxTimer,        Shared<HiResTimer>,            616,     8,    616,     8) \
    ROW(OrvaneLogger,          dataFile,       Shared<BinaryFile>,            624,     8,    624,     8) \
    ROW(OrvaneLogger,          intervalLog,    Shared<TextFile>,              632,     8,    632,     8) \
    ROW(OrvaneLogger,          folderMode,     int32_t,                       640,     4,    640,     4) \
    ROW(OrvaneLogger,          retryCnt,       int32_t,                       644,     4,    644,     4) \
    ROW(OrvaneLogger,          rxBuf,          uint8_t[58400],                648, 58400,    648, 58400) \
    ROW(OrvaneLogger,          running,        std::atomic<bool>,           59048,     1,  59048,     1) \
    ROW(OrvaneLogger,          hThread,        Shared<AcquisitionThread>,   59056,     8,  59056,     8)

// The list nodes, each holding its own copy of an entry first, and the two lists.
#define ORVANE_LAYOUT_LISTS(ROW) \
    ROW(tcpNode<OrvaneCmd>,    entry,          OrvaneCmd,                       0,   416,      0,   416) \
    ROW(tcpNode<OrvaneCmd>,    next,           tcpNode<OrvaneCmd>*,           416,     8,    416,     8) \
    ROW(tcpNode<OrvaneLogger>, entry,          OrvaneLogger,                    0, 59064,      0, 59064) \
    ROW(tcpNode<OrvaneLogger>, next,           tcpNode<OrvaneLogger>*,      59064,     8,  59064,     8) \
    ROW(SocketList<OrvaneCmd>, head,           tcpNode<OrvaneCmd>*,             0,     8,      0,     8) \
    ROW(SocketList<OrvaneCmd>, tail,           tcpNode<OrvaneCmd>*,             8,     8,      8,     8) \
    ROW(SocketList<OrvaneLogger>, head,           tcpNode<OrvaneLogger>*,          0,     8,      0,     8) \
    ROW(SocketList<OrvaneLogger>, tail,           tcpNode<OrvaneLogger>*,          8,     8,      8,     8)

#define ORVANE_LAYOUT_SIZES(SIZE) \
    SIZE(OrvaneCmd,                 416,   416) \
    SIZE(OrvaneLogger,            59064, 59064) \
    SIZE(tcpNode<OrvaneCmd>,        424,   424) \
    SIZE(tcpNode<OrvaneLogger>,   59072, 59072) \
    SIZE(SocketList<OrvaneCmd>,      16,    16) \
    SIZE(SocketList<OrvaneLogger>,   16,    16)
// clang-format on
