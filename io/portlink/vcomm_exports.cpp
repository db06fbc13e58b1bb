/*
 * Opens, reads, writes and closes printer ports for callers that hold a plain 32-bit handle, with
 * 0 meaning failure and the reason in the last error. An open goes one of two ways: parallel ports
 * pass through the shared handle table under the library lock and get a record, other ports are
 * opened directly. That record later tells the close which way to undo, and it keeps an error for
 * the handle. The by-name calls wrap the handle calls in an open and a close of their own. The
 * 8-bit variants that take a name convert it and hand over to the wide ones.
 */
#include "io/portlink/vcomm_exports.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "io/common/trace.h"
#include "io/portlink/library.h"
#include "io/portlink/port_modes.h"
#include "io/portlink/port_names.h"
#include "io/portlink/shared_handles.h"
#include "platform/parport/port_calls.h"
#include "platform/win/ini_file.h"
#include "platform/win/last_error.h"
#include "platform/win/text.h"

using portlink::Library;

namespace {

// Used when WIN.INI has no TransmissionRetryTimeout or its value doesn't begin with a digit; it
// gives 45000 ms.
constexpr uint32_t kDefaultRetrySeconds = 45;

// The Enter and Exit lines of an export.
class ExportTrace {
 public:
  // Exit hands its argument back, so an export can trace and return in one expression. The Exit
  // line is not written by a destructor: a return that bypasses Exit leaves an Enter line without
  // its partner.
  explicit ExportTrace(const char* name) : name_(name) {
    if (io::TraceOn(0x4)) io::DebugTrace("    %s():Enter\r\n", name_);
  }
  template <class T>
  T Exit(T result) {
    if (io::TraceOn(0x10)) io::DebugTrace("    %s():Exit : Ret = %ld\r\n", name_, static_cast<long>(result));
    return result;
  }

 private:
  // The pointer is kept, not the text, so the name has to outlive the object; the exports pass
  // string literals.
  const char* name_;
};

// Sets the last error itself when attaching fails, so callers just return 0 on null.
Library* Lib() {
  Library* lib = portlink::Attach();
  if (!lib) win::SetLastError(win::kErrorDllInitFailed);
  return lib;
}

// The 0 is an int; exports that return a handle cast it, because Exit takes its type from its
// argument.
int Fail(uint32_t error) {
  win::SetLastError(error);
  return 0;
}

// An 8-bit name as UTF-16; nothing for a null name.
std::optional<std::u16string> Wide(const char* port) {
  // Keeps a null name apart from an empty one, so that the 8-bit exports can refuse null before
  // converting.
  if (!port) return std::nullopt;
  return win::FromUtf8(port);
}

uint32_t WriteTimeoutMs() {
  const auto v = win::ProfileGet(win::ProfilePath(u"WIN.INI"), u"windows", u"TransmissionRetryTimeout");
  uint32_t seconds = kDefaultRetrySeconds;
  if (v) {
    const std::string text = win::ToUtf8(*v);
    uint64_t n = 0;
    size_t i = 0;
    // Reads at most nine leading digits and stops at the first other character: "90" gives 90,
    // "30s" gives 30, and "abc" leaves i at 0 and so the default.
    for (; i < text.size() && i < 9 && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
    if (i > 0) seconds = static_cast<uint32_t>(n);
  }
  return seconds * 1000;
}

// Reads the current timeouts first, so that the write constant changes and the other members go
// back as they were. False means they could not be read.
bool SetWriteTimeout(par::Handle h) {
  par::CommTimeouts t;
  if (!par::GetCommTimeouts(h, &t)) return false;
  t.WriteTotalTimeoutConstant = WriteTimeoutMs();
  par::SetCommTimeouts(h, &t);
  return true;
}

// The serial settings of WIN.INI [ports] under the name as written.
bool ApplySerialSettings(par::Handle h, const char16_t* port) {
  par::Dcb dcb;
  // The settings start from the port's current state, so what the WIN.INI text doesn't mention
  // stays as it is. Failing here makes the whole open fail.
  if (!par::GetCommState(h, &dcb)) return false;
  auto value = win::ProfileGet(win::ProfilePath(u"WIN.INI"), u"ports", port);
  if (value) {
    if (value->size() > 40) value->resize(40);
    // A value that can't be parsed is passed over, and the port keeps the state it had.
    if (par::BuildCommDCBW(value->c_str(), &dcb)) par::SetCommState(h, &dcb);
  }
  SetWriteTimeout(h);
  return true;
}

// Runs op on a port opened for this one call. If the open fails, op doesn't run and the result is
// 0, so anything op would clear or fill stays untouched and the last error is the open's.
template <class F>
auto ByName(const char16_t* port, F op) -> decltype(op(par::Handle())) {
  const uint32_t h = VCOMM_OpenCommW(port, -1);
  if (!h) return 0;
  const auto result = op(h);
  // Saved before the close, which may change the last error; the caller should see the one op
  // left.
  const uint32_t error = win::GetLastError();
  VCOMM_CloseComm(h);
  win::SetLastError(error);
  return result;
}

}  // namespace

extern "C" {

// The type comes from the first three letters, so a name such as LPT10 also takes the parallel
// branch and is refused there by OpenSharedPortHandle. The bidirectional value matters in that
// branch alone.
uint32_t VCOMM_OpenCommW(const char16_t* port, int32_t bidirectional) {
  ExportTrace t("VCOMM_OpenCommW");
  Library* lib = Lib();
  if (!lib) return t.Exit(0u);
  if (!port) return t.Exit(static_cast<uint32_t>(Fail(win::kErrorInvalidParameter)));
  const std::u16string name(port);
  const int type = portlink::PortType(name);
  if (type == portlink::kPortTypeLpt) {
    par::Handle h = 0;
    {
      // The lock covers both the table entry and the record, so that another thread taking it
      // finds the two in step. It is released before the tracing and the timeout request.
      portlink::LibraryLock lock(*lib);
      if (!lock.held()) return t.Exit(static_cast<uint32_t>(Fail(win::kErrorWaitTimeout)));
      h = portlink::OpenSharedPortHandle(*lib, name, bidirectional);
      // Without this record VCOMM_CloseComm would treat the handle as an unshared one and leave
      // its table entry behind.
      if (h) portlink::AddRecord(*lib, h, name);
    }
    if (!h) return t.Exit(0u);
    if (io::DataOn(io::kDataBefore)) io::TraceData(">OPEN", h, win::ToUtf8(name).data(), static_cast<uint32_t>(name.size()));
    // The timeout is set in the first operand, so it happens whether or not tracing is on. A
    // failure is traced and the open still succeeds.
    if (!SetWriteTimeout(h) && io::TraceOn(0x1))
      io::DebugTrace("!VCOMM_OpenCommW():   Err: Failed GetCommTimeouts hFile %x\r\n", h);
    return t.Exit(h);
  }
  const std::u16string device = portlink::NonSpooledDeviceName(name);
  const par::Handle h = par::CreateFileW(device.c_str(), par::kGenericRead | par::kGenericWrite, par::kFileShareRead,
                                         nullptr, par::kOpenAlways,
                                         par::kFileAttributeNormal | par::kFileFlagSequentialScan, 0);
  // Callers test for 0, so the invalid-handle value is not passed on.
  if (h == par::kInvalidHandle) {
    if (io::TraceOn(0x1)) io::DebugTrace("!VCOMM_OpenCommW():   Err: CreateFile %s\r\n", win::ToUtf8(device).c_str());
    return t.Exit(0u);
  }
  // Gets port and not device, because the WIN.INI key is the name as the caller wrote it.
  if (type == portlink::kPortTypeSerial && !ApplySerialSettings(h, port)) {
    if (io::TraceOn(0x1)) io::DebugTrace("!VCOMM_OpenCommW():   Err: Failed GetCommState hFile %x\n", h);
    const uint32_t error = win::GetLastError();
    par::CloseHandle(h);
    win::SetLastError(error);
    return t.Exit(0u);
  }
  return t.Exit(h);
}

uint32_t VCOMM_OpenCommA(const char* port, int32_t bidirectional) {
  const auto wide = Wide(port);
  if (!wide) {
    if (io::TraceOn(0x1)) io::DebugTrace("!VCOMM_OpenCommA():   Return err:PortName =%s\r\n", "(null)");
    return static_cast<uint32_t>(Fail(win::kErrorInvalidParameter));
  }
  return VCOMM_OpenCommW(wide->c_str(), bidirectional);
}

int32_t VCOMM_CloseComm(uint32_t handle) {
  ExportTrace t("VCOMM_CloseComm");
  // Both values that stand for a failed open are refused, so a caller can't close one by mistake
  // unnoticed.
  if (handle == 0 || handle == par::kInvalidHandle) return t.Exit(Fail(win::kErrorInvalidParameter));
  Library* lib = Lib();
  if (!lib) return t.Exit(0);
  portlink::VcommPortRecord record;
  // Fills a copy of the record, whose port name selects the table to clean up.
  if (portlink::FindRecord(*lib, handle, &record)) {
    portlink::LibraryLock lock(*lib);
    // On a timeout the entry and the record are both still there, so the same handle can be closed
    // again later.
    if (!lock.held()) return t.Exit(Fail(win::kErrorWaitTimeout));
    portlink::DeleteOwnFileHandle(*lib, record.port, handle);
    portlink::RemoveRecord(*lib, handle);
  } else {
    par::CloseHandle(handle);
  }
  if (io::DataOn(io::kDataBefore)) io::TraceData(">CLOSE", 1, nullptr, 0);
  return t.Exit(1);
}

int32_t VCOMM_ReadComm(uint32_t handle, void* buffer, uint32_t count, uint32_t* read) {
  ExportTrace t("VCOMM_ReadComm");
  if (!read) return t.Exit(Fail(win::kErrorInvalidParameter));
  Library* lib = Lib();
  if (!lib) return t.Exit(0);
  if (io::DataOn(io::kDataBefore)) io::TraceData(">READ", count, nullptr, 0);
  const int ok = par::ReadFile(handle, buffer, count, read, nullptr);
  // Taken right after the read, since storing it in the record and tracing may change the last
  // error; it is set again before returning.
  const uint32_t error = ok ? 0 : win::GetLastError();
  if (!ok) portlink::SetRecordError(*lib, handle, error);
  // The buffer is dumped after a successful read alone, and no further than the bytes received.
  if (io::DataOn(io::kDataAfter)) io::TraceData("<READ", error, buffer, ok ? *read : 0);
  if (!ok) win::SetLastError(error);
  return t.Exit(ok);
}

int32_t VCOMM_WriteComm(uint32_t handle, const void* data, uint32_t count, uint32_t* written) {
  ExportTrace t("VCOMM_WriteComm");
  if (!written) return t.Exit(Fail(win::kErrorInvalidParameter));
  Library* lib = Lib();
  if (!lib) return t.Exit(0);
  if (io::DataOn(io::kDataBefore)) io::TraceData(">WRITE", count, data, count);
  const int ok = par::WriteFile(handle, data, count, written, nullptr);
  const uint32_t error = ok ? 0 : win::GetLastError();
  if (!ok) portlink::SetRecordError(*lib, handle, error);
  // Unlike the read, this traces the count on failure too, because a write that timed out may have
  // sent part of its data.
  if (io::DataOn(io::kDataAfter)) io::TraceData("<WRITE", error, nullptr, *written);
  if (!ok) win::SetLastError(error);
  return t.Exit(ok);
}

uint32_t VCOMM_GetLastError(uint32_t handle) {
  if (!handle) return 0;
  Library* lib = Lib();
  portlink::VcommPortRecord record;
  // A handle without a record, such as a serial port's, gives 0. Asking doesn't clear the stored
  // error.
  if (!lib || !portlink::FindRecord(*lib, handle, &record)) return 0;
  if (io::TraceOn(0x1)) io::DebugTrace("!VCOMM_GetLastError():   Err: The last error is %x\r\n", record.last_error);
  return record.last_error;
}

int32_t VCOMM_ClearCommError(uint32_t handle, void*, uint32_t* errors) {
  par::ClearCommError(handle, errors, nullptr);
  return 0;
}

int32_t VCOMM_GetPortTypeW(const char16_t* port) {
  return port ? portlink::PortType(port) : portlink::kPortTypeOther;
}

int32_t VCOMM_GetPortTypeA(const char* port) {
  const auto wide = Wide(port);
  return wide ? portlink::PortType(*wide) : portlink::kPortTypeLpt;
}

int32_t VCOMM_ReadCommandCommW(const char16_t* port, void* buffer, uint32_t count, uint32_t* read) {
  // Checked before the port is opened. A null buffer is accepted with a count of 0.
  if (!read || (!buffer && count)) return Fail(win::kErrorInvalidParameter);
  return ByName(port, [&](par::Handle h) {
    // Cleared first, so the bytes after a short reply are 0: three bytes received into eight leave
    // five zeros.
    if (buffer) std::memset(buffer, 0, count);
    return VCOMM_ReadComm(h, buffer, count, read);
  });
}

int32_t VCOMM_ReadCommandA(const char* port, void* buffer, uint32_t count, uint32_t* read) {
  const auto wide = Wide(port);
  return wide ? VCOMM_ReadCommandCommW(wide->c_str(), buffer, count, read) : Fail(win::kErrorInvalidParameter);
}

int32_t VCOMM_WriteCommandCommW(const char16_t* port, const void* data, uint32_t count, uint32_t* written) {
  if (!written) return Fail(win::kErrorInvalidParameter);
  return ByName(port, [&](par::Handle h) { return VCOMM_WriteComm(h, data, count, written); });
}

int32_t VCOMM_WriteCommandCommA(const char* port, const void* data, uint32_t count, uint32_t* written) {
  const auto wide = Wide(port);
  return wide ? VCOMM_WriteCommandCommW(wide->c_str(), data, count, written) : Fail(win::kErrorInvalidParameter);
}

int32_t VCOMM_GetDeviceIdW(const char16_t* port, void* buffer, uint32_t length, uint32_t* returned) {
  if (!returned || (!buffer && length)) return Fail(win::kErrorInvalidParameter);
  return ByName(port, [&](par::Handle h) {
    *returned = 0;
    if (buffer) std::memset(buffer, 0, length);
    // The whole length is asked for; the buffer holds one byte more, for
    // the NUL after the bytes returned.
    uint32_t got = 0;
    // A length of 0 asks the device for nothing. That case and a refused request both return 1
    // with *returned at 0.
    if (length && portlink::GetPrinterDataFromPort(h, par::kIoctlQueryDeviceId, nullptr, 0, buffer, length, &got)) {
      got = std::min(got, length);
      *returned = got;
      // With length 255 and 255 bytes returned, the NUL goes to index 255, so the caller must
      // provide length + 1 bytes.
      static_cast<uint8_t*>(buffer)[got] = 0;
    }
    return 1;
  });
}

int32_t VCOMM_GetDeviceIdA(const char* port, void* buffer, uint32_t length, uint32_t* returned) {
  const auto wide = Wide(port);
  return wide ? VCOMM_GetDeviceIdW(wide->c_str(), buffer, length, returned) : Fail(win::kErrorInvalidParameter);
}

int32_t VCOMM_GetPrinterDataW(const char16_t* port, uint32_t code, const void* in, uint32_t in_size, void* out,
                              uint32_t out_size, uint32_t* returned) {
  // The query's own result is returned, so 0 can mean a failed open or a failed query; the last
  // error is kept across the close.
  return ByName(port, [&](par::Handle h) {
    return portlink::GetPrinterDataFromPort(h, code, in, in_size, out, out_size, returned);
  });
}

int32_t VCOMM_GetPrinterDataA(const char* port, uint32_t code, const void* in, uint32_t in_size, void* out,
                              uint32_t out_size, uint32_t* returned) {
  const auto wide = Wide(port);
  return wide ? VCOMM_GetPrinterDataW(wide->c_str(), code, in, in_size, out, out_size, returned)
              : Fail(win::kErrorInvalidParameter);
}

int32_t VCOMM_EscapeCommFunction(uint32_t handle, uint32_t function, void* input, void* output) {
  ExportTrace t("VCOMM_EscapeCommFunction");
  Library* lib = Lib();
  if (!lib) return t.Exit(0);
  return t.Exit(portlink::EscapeCommFunction(*lib, handle, function, input, output));
}

int32_t VCOMM_GetPrinterDataFromPortW(uint32_t handle, uint32_t code, const void* in, uint32_t in_size, void* out,
                                      uint32_t out_size, uint32_t* returned) {
  return portlink::GetPrinterDataFromPort(handle, code, in, in_size, out, out_size, returned);
}

// No text is involved, so this does the same as the W form.
int32_t VCOMM_GetPrinterDataFromPortA(uint32_t handle, uint32_t code, const void* in, uint32_t in_size, void* out,
                                      uint32_t out_size, uint32_t* returned) {
  return portlink::GetPrinterDataFromPort(handle, code, in, in_size, out, out_size, returned);
}

int32_t VCOMM_InitializeRegistryValues(const char16_t* key_path) {
  ExportTrace t("VCOMM_InitializeRegistryValues");
  if (!key_path || !*key_path) return t.Exit(Fail(win::kErrorInvalidParameter));
  Library* lib = Lib();
  if (!lib) return t.Exit(0);
  std::u16string path(key_path);
  if (path.size() > 259) path.resize(259);
  {
    // Held for the store alone. The update below runs without the lock and works from the local
    // path, not from the shared field.
    std::lock_guard<std::mutex> g(lib->registry_lock);
    lib->registry_path = path;
  }
  return t.Exit(portlink::UpdateParametersFromRegistry(*lib, path));
}

}  // extern "C"
