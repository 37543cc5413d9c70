/* The module functions of the OrvaneLogger library, under their plain names: usable from
 * C, from C++ and through foreign-function interfaces (ctypes, P/Invoke).
 *
 * A module is named by two sockets: the command socket returned by AddCmdClient and the
 * data socket returned by AddDataClient. Every function finds its connection by socket;
 * -1 stands for no socket or for failure. A bool result is one byte: 0 false, 1 true.
 */
#ifndef ORVANE_LOGGER_ORVANE_H
#define ORVANE_LOGGER_ORVANE_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "OrvaneLogger/orvane_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Client management: open, find and close connections. */
ORVANE_EXPORT int32_t AddDataClient(char* address, int32_t port);
ORVANE_EXPORT bool RemoveDataClient(int32_t skt);
ORVANE_EXPORT int32_t AddCmdClient(char* address, int32_t port);
ORVANE_EXPORT bool RemoveCmdClient(int32_t skt);

/* Scan configuration. */
ORVANE_EXPORT bool SetScanParam(int32_t skt, int16_t chCnt, int16_t gain, int16_t trigMode,
                                int32_t sampleRate, uint32_t targetCnt, int16_t scanMode,
                                int16_t acqMode);
ORVANE_EXPORT bool GetScanParam(int32_t skt, int16_t* chCnt, int16_t* gain, int16_t* trigMode,
                                int32_t* sampleRate, uint32_t* targetCnt, int16_t* scanMode,
                                int16_t* acqMode);
ORVANE_EXPORT bool SetRMSParam(int32_t skt, int16_t rmsPF, int16_t rmsDT);
ORVANE_EXPORT bool GetRMSParam(int32_t skt, int16_t* rmsPF, int16_t* rmsDT);
ORVANE_EXPORT bool SetMiddleCnt(int32_t skt, uint32_t middleCnt);
ORVANE_EXPORT bool GetMiddleCnt(int32_t skt, uint32_t* middleCnt);
ORVANE_EXPORT bool GetExtDevGain(int32_t skt, int32_t index, float* devGain);
ORVANE_EXPORT bool SetExtDevGain(int32_t skt, int32_t index, float devGain);
ORVANE_EXPORT bool ReadGainOffset(int32_t skt, int32_t index, int16_t* gainCode,
                                  int16_t* offsetCode);

/* I/O and control. */
ORVANE_EXPORT bool ReadAI(int32_t skt, float values[8]);
ORVANE_EXPORT bool ReadDIO(int32_t skt, int16_t* ioA, int16_t* ioB, uint8_t ioABits[4],
                           uint8_t ioBBits[4]);
ORVANE_EXPORT bool WriteDO(int32_t skt, uint32_t outputs);
ORVANE_EXPORT bool WriteDOBit(int32_t skt, int32_t channel, bool on);
ORVANE_EXPORT bool StartQuelmScan(int32_t skt);
ORVANE_EXPORT bool StopQuelmScan(int32_t skt);
ORVANE_EXPORT bool TransmitData(int32_t skt);
ORVANE_EXPORT bool GetTotalReadCnt(int32_t skt, uint32_t* count);
ORVANE_EXPORT bool ResetOrvane(int32_t skt);
ORVANE_EXPORT bool Reboot(int32_t skt);

/* Logger control. */
ORVANE_EXPORT int8_t StartLogger(int32_t cmdSkt, int32_t dataSkt, char* folder,
                                 int32_t fileMinutes);
ORVANE_EXPORT int8_t StopLogger(int32_t cmdSkt, int32_t dataSkt);
ORVANE_EXPORT int32_t GetTCPReceivedCnt(int32_t dataSkt, uint32_t* count);
ORVANE_EXPORT void ClearCnt(int32_t dataSkt);
ORVANE_EXPORT bool SetlogfolderConfig(int32_t cmdSkt, int32_t unused, int32_t folderMode);
ORVANE_EXPORT uint32_t DumpBinary(char* path, char* name, uint32_t start, uint32_t count,
                                  int16_t* samples);

/* Extension: the library's version, e.g. "0.1.0". */
ORVANE_EXPORT const char* GetOrvaneLoggerVersion(void);

#ifdef __cplusplus
}
#endif

#endif
