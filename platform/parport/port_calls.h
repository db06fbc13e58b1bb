#pragma once
// The parallel-port driver as the port stack calls it: devices opened as
// files by name, read and written, asked by device-control requests, and
// port handles duplicated from other processes. Every call answers non-zero
// (or a handle) on success and 0 (or kInvalidHandle) on failure, with the
// reason in the thread's last error (win::GetLastError).
//
// Handles are 32-bit values in a table of this process: a value not in it
// answers kErrorInvalidHandle and never reaches another file. Each file
// handle is its own connection to the device. A device whose connection
// closed (its process ended) fails every later call with kErrorGenFailure;
// one that is slow to answer, or stopped a while, is still there: a call
// it does not answer in time fails, and its answer is taken when it comes.
#include <cstdint>

#include "platform/parport/export.h"

namespace par {

using Handle = uint32_t;
inline constexpr Handle kInvalidHandle = 0xFFFFFFFF;
// What GetCurrentProcess answers: this process, in DuplicateHandle.
inline constexpr Handle kCurrentProcess = 0xFFFFFFFF;

// Access and creation values of CreateFile; all are accepted, a device is
// always opened for reading and writing.
inline constexpr uint32_t kGenericRead = 0x80000000, kGenericWrite = 0x40000000;
inline constexpr uint32_t kFileShareRead = 1;
inline constexpr uint32_t kOpenAlways = 4;
inline constexpr uint32_t kFileAttributeNormal = 0x80, kFileFlagSequentialScan = 0x08000000;
inline constexpr uint32_t kProcessDupHandle = 0x40;
inline constexpr uint32_t kDuplicateSameAccess = 2;

// The requests the driver answers.
inline constexpr uint32_t kIoctlQueryDeviceId = 0x16000C;
inline constexpr uint32_t kIoctlSetInputMode = 0x1600C8;
inline constexpr uint32_t kIoctlSetOutputMode = 0x1600CC;
inline constexpr uint32_t kIoctlSetEcpAddress = 0x1600D0;
inline constexpr uint32_t kIoctlGetCapabilities = 0x1600D4;
inline constexpr uint32_t kIoctlGetCurrentModes = 0x1600D8;
inline constexpr uint32_t kIoctlGetDefaultModes = 0x1600DC;
inline constexpr uint32_t kIoctlPing = 0x1600E0;

// Time-outs of a handle, in milliseconds. A read waits at most
// ReadTotalTimeoutConstant + ReadTotalTimeoutMultiplier x count for the
// first bytes (0: it answers what is waiting at once); a write fails with
// kErrorPrinterTimeout, and the count taken so far, once the device has not
// taken everything within WriteTotalTimeoutConstant +
// WriteTotalTimeoutMultiplier x count (0: the platform's wait ceiling),
// counted as win::WaitedTime counts it, so that a stop of the writer's own
// process is not held against the device. Bytes of such a write that the
// device takes afterwards count for the caller's next write of the same
// bytes; nothing new goes to a device still busy with them. A read or a
// device-control request waits up to 5 s for the device's answer.
struct CommTimeouts {
  uint32_t ReadIntervalTimeout = 0;
  uint32_t ReadTotalTimeoutMultiplier = 0;
  uint32_t ReadTotalTimeoutConstant = 0;
  uint32_t WriteTotalTimeoutMultiplier = 0;
  uint32_t WriteTotalTimeoutConstant = 0;
};

// The serial settings of a handle; kept for the caller to read back.
struct Dcb {
  uint32_t DCBlength = sizeof(Dcb);
  uint32_t BaudRate = 9600;
  uint8_t ByteSize = 8;
  uint8_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  uint8_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
  uint8_t fOutX = 0;     // XON/XOFF flow control
  uint8_t fOutxCtsFlow = 0;
  uint8_t reserved[3] = {};
};

struct ComStat {
  uint32_t cbInQue = 0;
  uint32_t cbOutQue = 0;
};

PARPORT_API Handle CreateFileW(const char16_t* name, uint32_t access, uint32_t share, void* security,
                               uint32_t disposition, uint32_t flags, Handle template_file);
PARPORT_API int ReadFile(Handle h, void* buffer, uint32_t count, uint32_t* read, void* overlapped);
PARPORT_API int WriteFile(Handle h, const void* data, uint32_t count, uint32_t* written, void* overlapped);
PARPORT_API int CloseHandle(Handle h);
PARPORT_API int DeviceIoControl(Handle h, uint32_t code, const void* in, uint32_t in_size, void* out,
                                uint32_t out_size, uint32_t* returned, void* overlapped);

PARPORT_API int GetCommTimeouts(Handle h, CommTimeouts* timeouts);
PARPORT_API int SetCommTimeouts(Handle h, const CommTimeouts* timeouts);
PARPORT_API int GetCommState(Handle h, Dcb* dcb);
PARPORT_API int SetCommState(Handle h, const Dcb* dcb);
// Fills the settings from a mode text such as "9600,n,8,1,x" (baud,
// parity, data bits, stop bits, flow control: x XON/XOFF, p hardware).
PARPORT_API int BuildCommDCBW(const char16_t* text, Dcb* dcb);
// The error flags of the handle (0 here: the stand-in keeps none), cleared.
PARPORT_API int ClearCommError(Handle h, uint32_t* errors, ComStat* stat);

PARPORT_API uint32_t GetCurrentProcessId();
PARPORT_API Handle GetCurrentProcess();
// A handle on a running process of this user; 0 with kErrorInvalidParameter
// when no such process runs, kErrorAccessDenied when another user runs it.
PARPORT_API Handle OpenProcess(uint32_t access, int inherit, uint32_t process_id);
// Copies a file handle of the source process into this one: a new handle
// on the same device. Only while the source process runs as this user and
// holds that handle on a device; the target is this process.
PARPORT_API int DuplicateHandle(Handle source_process, Handle source, Handle target_process, Handle* target,
                                uint32_t access, int inherit, uint32_t options);

// Removes the records of handles (in the root's run/parport-handles/) that
// processes killed while they held them left: a process holds a lock on
// each of its own until it closes the handle. Done by each new record too.
PARPORT_API void ReclaimHandleRecords();

}  // namespace par
